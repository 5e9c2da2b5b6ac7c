// The CAN section of the module interface page: filled from the module's
// settings without writing anything back, then one write per user change.
#include <QtTest>

#include "pageharness.h"
#include "pageview.h"

namespace {

// Each case starts a fake module, loads the page against it and checks two ends: the controls as
// the page shows them, and the requests and device state as the fake module holds them. The
// module's values have to be set before the page is loaded, because the page reads them shortly
// after loading, and a control may only be used once its read has enabled it. Writes run in the
// background, so the cases poll for an effect they expect, and wait for the service to be idle
// before they count requests or claim that nothing was sent.
constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
// Upper limit for each wait, not a fixed delay: the QTRY macros return as soon as their condition
// holds. It has to stay well above the page's own timers, whose CAN reads start at 1000 and 1500
// ms and whose connection box comes after two seconds.
constexpr int kWaitMs = 8000;

// RES_CODE (0x2), WEEK_TOW (0xC), POS_LLH (0x380), LATENCY (bit 46), and the
// unused bits 0 and 60 which a write must keep.
constexpr quint64 kMask = 0x2ull | 0xCull | 0x380ull | (1ull << 46) | 0x1ull | (1ull << 60);

// Pads to sixteen digits with zeros, so that all 64 bits are spelled out: kMask becomes
// 0x100040000000038f.
QString hex16(quint64 v)
{
    return QStringLiteral("0x%1").arg(v, 16, 16, QLatin1Char('0'));
}

// Picks the recorded requests that set a CAN value, in the order they were recorded. Each request
// carries one key, so a change that writes a group of settings appears here once per key. With the
// default empty key, writes of every key are returned, which is what the "nothing was written"
// checks need.
std::vector<fake::Request> canWrites(PageHarness& h, const std::string& key = std::string())
{
    std::vector<fake::Request> writes;
    for (const fake::Request& r : h.module()->service.requests())
        if (r.operation() == "CAN.config.solution" && r.hasOption("-set") && (key.empty() || r.option("-set") == key))
            writes.push_back(r);
    return writes;
}

// Base 16 accepts an optional 0x and digits of either case, so texts that differ only in padding
// or case compare equal. A text that does not parse gives 0, which no expected value in these
// cases equals. It is used for the address offset as well as for the mask.
quint64 maskOf(const std::string& text)
{
    return QString::fromStdString(text).toULongLong(nullptr, 16);
}

}  // namespace

class TestCanSection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    // Qt Test calls this before every test function and again before every data row, so no row
    // starts with the data folder of the row before it.
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    // The slots run in the order of declaration. One that ends in _data is not run as a test of
    // its own: it fills the table for the slot of the same name, which then runs once per row.
    void readFillsControlsWithoutWriting();
    void messageSwitchWritesOneMaskKeepingTheOthers_data();
    void messageSwitchWritesOneMaskKeepingTheOthers();
    void busChangesAreWrittenWhole();
    void offsetAndRate();
    void offsetIsCheckedWhole_data();
    void offsetIsCheckedWhole();
    void refusedWriteIsSaidAndShowsTheModule_data();
    void refusedWriteIsSaidAndShowsTheModule();
    void oddModuleValuesAreNotWrittenBack();
    void maskThatIsNoNumberTurnsTheMessagesOff();
    void canTextsStayInTheirPlace();
    void canOverviewSaysWhatIsNotShown_data();
    void canOverviewSaysWhatIsNotShown();
    void unreachableModuleKeepsControlsDisabled();

private:
    // The helpers report through bool because QVERIFY leaves the enclosing function with a plain
    // return, which does not compile in a function that returns a value. The caller must check the
    // result.
    static bool startFilledModule(PageHarness& h);
    static bool loadRead(PageHarness& h);
};

// Leaves the module running with known values but does not load the page, so a case can still
// change single values before the first read. The module has to be started before its address can
// be entered in the table.
bool TestCanSection::startFilledModule(PageHarness& h)
{
    if (!h.startModule() || !PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")))
        return false;
    h.module()->device.modify([](fake::DeviceState& s) {
        s.can["solutionMask"] = hex16(kMask).toStdString();
        s.can["busSpeed"] = "95000";
        s.can["termination"] = "on";
        s.can["operatingMode"] = "1";
        s.can["outputEnable"] = "on";
        s.can["addressOffset"] = "0x0000001a";
        s.can["rateLimit"] = "65";
    });
    return true;
}

// Returns once the solution values have been read. The bus settings and the enabled state of the
// controls are not covered by this signal, so callers still wait for the control they are going to
// use.
bool TestCanSection::loadRead(PageHarness& h)
{
    if (!startFilledModule(h) || !h.load(kModulePage))
        return false;
    // The rate is the last value of the solution read.
    QSignalSpy rate(h.network(), SIGNAL(get_solutionRate(uint)));
    return rate.wait(kWaitMs) || rate.count() > 0;
}

void TestCanSection::readFillsControlsWithoutWriting()
{
    PageHarness h;
    QVERIFY(startFilledModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));

    // Nothing can be changed before the module's settings are in.
    for (const char* c : {"canBusSpeedCombo", "canTerminationSwitch", "canOutputSwitch", "canModeNormal",
                          "canMessage_RES_CODE", "canOffsetField", "canOffsetApply", "canRate65Hz"})
        QVERIFY2(!h.property(c, "enabled").toBool(), c);
    // The text before any read. It is compared exactly and differs from the "n/a" shown for a
    // value that was read but is no number.
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offsett: N/A"));

    // The solution values and the bus settings come from separate reads, so one enabled control
    // from each group is waited for before anything is compared.
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canRate65Hz", "enabled").toBool(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);

    // The module's 95000 selects the entry labelled with the exact rate, 95,238 kBit/s. The texts
    // differ, so the page has to map the value to an entry rather than look for the same text.
    QCOMPARE(h.property("canBusSpeedCombo", "currentIndex").toInt(), 6);
    QCOMPARE(h.property("canBusSpeedCombo", "currentText").toString(), QStringLiteral("95,238 kBit/s"));
    QVERIFY(h.property("canTerminationSwitch", "checked").toBool());
    QVERIFY(h.property("canOutputSwitch", "checked").toBool());
    QVERIFY(h.property("canModeListenOnly", "checked").toBool());
    QVERIFY(!h.property("canModeNormal", "checked").toBool());
    // POS_LLH is one box for three bits (0x380). Bits 0 and 60 are set in kMask but have no box in
    // this list, so a mask rebuilt from the boxes alone would lose them.
    const QSet<QString> on{"RES_CODE", "WEEK_TOW", "POS_LLH", "LATENCY"};
    for (const char* m : {"RES_CODE", "WEEK_TOW", "WEEKINIT_TOWINIT", "POS_LLH", "POS_ECEF", "BASELINE_NED",
                          "BASELINE_NED_STD", "VEL_NED", "VEL_NED_STD", "ACC_BODY", "ACC_BODY_STD", "ATT",
                          "ATT_STD", "ACC_RTK", "TIMING_INFO", "LATENCY", "GNSS_RECEPTION", "NUM_SAT"})
        QCOMPARE(h.property(QStringLiteral("canMessage_%1").arg(m), "checked").toBool(), on.contains(m));
    // The field shows the digits without the prefix and the leading zeros: 0x0000001a becomes 1a.
    QCOMPARE(h.text("canOffsetField"), QStringLiteral("1a"));
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x1a"));
    QVERIFY(h.property("canRate65Hz", "checked").toBool());
    QVERIFY(!h.property("canRate5Hz", "checked").toBool());

    // Filling the controls from the read sent nothing back.
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QCOMPARE(int(canWrites(h).size()), 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Starting from 0x100040000000038f, the rows expect 0x100040000038038f, 0x100000000000038f for
// LATENCY off, 0x100040000000000f for POS_LLH off, and 0x100440000000038f for NUM_SAT on. Bits 0
// and 60 stay set in each of them.
void TestCanSection::messageSwitchWritesOneMaskKeepingTheOthers_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("VEL_NED on") << "canMessage_VEL_NED" << (kMask | 0x380000ull);
    QTest::newRow("POS_LLH off") << "canMessage_POS_LLH" << (kMask & ~0x380ull);
    // Shown fifth in its column, written with its own enumerator (bit 46).
    QTest::newRow("LATENCY off") << "canMessage_LATENCY" << (kMask & ~(1ull << 46));
    QTest::newRow("NUM_SAT on") << "canMessage_NUM_SAT" << (kMask | (1ull << 50));
}

void TestCanSection::messageSwitchWritesOneMaskKeepingTheOthers()
{
    QFETCH(QString, box);
    QFETCH(quint64, expected);
    PageHarness h;
    QVERIFY2(loadRead(h), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property(box, "enabled").toBool(), kWaitMs);
    // The same steps serve rows that switch on and rows that switch off, so the expected state is
    // the opposite of the one found here.
    const bool wasChecked = h.property(box, "checked").toBool();

    QVERIFY2(pageview::clickIn(h, kList, box), qPrintable(h.lastError()));
    QCOMPARE(h.property(box, "checked").toBool(), !wasChecked);
    // First waits for the write to appear, then for the service to become idle, and then counts
    // again: a second write that follows the first would pass the first count but not the second.
    QTRY_COMPARE_WITH_TIMEOUT(int(canWrites(h, "solutionMask").size()), 1, kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    const auto writes = canWrites(h, "solutionMask");
    QCOMPARE(int(writes.size()), 1);
    QCOMPARE(maskOf(writes.front().option("-value")), expected);
    QCOMPARE(maskOf(h.module()->device.state().can.at("solutionMask")), expected);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The bus settings are written as a group: a click on one control also sends the other values as
// they stand. Each step therefore checks that the earlier changes and the untouched values
// survive.
void TestCanSection::busChangesAreWrittenWhole()
{
    PageHarness h;
    QVERIFY2(loadRead(h), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);

    QVERIFY(pageview::scrollTo(h, kList, "canBusSpeedCombo"));
    QVERIFY(pageview::choose(h, "canBusSpeedCombo", 5));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("busSpeed")),
                              QStringLiteral("100000"), kWaitMs);
    // This is a copy of the state at this moment. It does not follow later writes, so it is
    // fetched again after the last change.
    fake::DeviceState s = h.module()->device.state();
    QCOMPARE(s.can.at("termination"), std::string("on"));
    QCOMPARE(s.can.at("operatingMode"), std::string("1"));
    QCOMPARE(s.can.at("outputEnable"), std::string("on"));

    QVERIFY(h.click("canTerminationSwitch"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("termination")),
                              QStringLiteral("off"), kWaitMs);
    QVERIFY(h.click("canModeNormal"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("operatingMode")),
                              QStringLiteral("0"), kWaitMs);
    QVERIFY(h.click("canOutputSwitch"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("outputEnable")),
                              QStringLiteral("off"), kWaitMs);
    s = h.module()->device.state();
    QCOMPARE(s.can.at("busSpeed"), std::string("100000"));
    QCOMPARE(s.can.at("termination"), std::string("off"));
    QCOMPARE(s.can.at("operatingMode"), std::string("0"));
    // Four changes, four bus writes; the solution output was not touched.
    QCOMPARE(int(canWrites(h, "busSpeed").size()), 4);
    QCOMPARE(int(canWrites(h, "solutionMask").size()), 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestCanSection::offsetAndRate()
{
    PageHarness h;
    QVERIFY2(loadRead(h), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canOffsetField", "enabled").toBool(), kWaitMs);

    QVERIFY(pageview::scrollTo(h, kList, "canOffsetField"));
    // Typing replaces the text in the field: the 1a from the read is gone, and the field holds
    // just 2B.
    QVERIFY(h.typeText("canOffsetField", "2B"));
    QCOMPARE(h.text("canOffsetField"), QStringLiteral("2B"));
    QVERIFY(h.click("canOffsetApply"));
    // After a successful write the line shows the digits as they were typed, 0x2B. After the
    // failed write below it is filled from the module again and reads 0x2b in lower case. The case
    // of the letter thus tells which of the two happened.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x2B"), kWaitMs);
    QCOMPARE(maskOf(h.module()->device.state().can.at("addressOffset")), quint64(0x2B));

    // An offset that cannot be written (its read fails) is said, and the
    // section goes back to the offset the module holds.
    h.module()->device.failKey("addressOffset");
    QVERIFY(h.typeText("canOffsetField", "3C"));
    QVERIFY(h.click("canOffsetApply"));
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canWriteRefusedBox", "visible").toBool(), kWaitMs);
    QVERIFY(h.text("canWriteRefusedBox").contains("nothing was written"));
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x2b"));
    QCOMPARE(h.text("canOffsetField"), QStringLiteral("2b"));
    QCOMPARE(maskOf(h.module()->device.state().can.at("addressOffset")), quint64(0x2B));
    // The failure would otherwise last into the rate changes below. The box is closed as well, so
    // that it is not left open over the controls clicked next.
    h.module()->device.clearKeySwitches();
    h.find("canWriteRefusedBox")->setProperty("visible", false);

    // The module starts at 65, so 5 has to come first: a click on 65 would leave nothing to tell a
    // write from no write.
    QVERIFY(h.click("canRate5Hz"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("rateLimit")),
                              QStringLiteral("5"), kWaitMs);
    QVERIFY(h.click("canRate65Hz"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("rateLimit")),
                              QStringLiteral("65"), kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The offset field keeps what was typed and is checked whole as it changes:
// a wrong text is marked with its rule, and Apply names the field and writes
// nothing; a right one is written as typed.
void TestCanSection::offsetIsCheckedWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");  // empty: refused
    QTest::newRow("decimal comma") << "1,5" << "";
    QTest::newRow("letter g") << "g1" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("nine digits") << "123456789" << "";
    QTest::newRow("bare 0x") << "0x" << "";
    QTest::newRow("sign") << "+1A" << "";
    QTest::newRow("blank") << "1A " << "";
    QTest::newRow("with 0x") << "0x10" << "0x00000010";
    QTest::newRow("digits") << "1A" << "0x0000001A";
    QTest::newRow("eight digits") << "fFfFfFfF" << "0xFFFFFFFF";
}

void TestCanSection::offsetIsCheckedWhole()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    PageHarness h;
    QVERIFY2(loadRead(h), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canOffsetField", "enabled").toBool(), kWaitMs);
    QVERIFY(pageview::scrollTo(h, kList, "canOffsetField"));
    QVERIFY(h.typeText("canOffsetField", typed));
    QCOMPARE(h.text("canOffsetField"), typed);
    // The one column says both whether the text is accepted and what the module must then hold.
    // The valid flag and an empty hint have to agree with it before Apply is clicked.
    const bool good = !written.isEmpty();
    QCOMPARE(h.property("canOffsetField", "valid").toBool(), good);
    QCOMPARE(h.text("canOffsetHint").isEmpty(), good);
    if (!good)
        QVERIFY(h.text("canOffsetHint").contains("1 to 8 hexadecimal digits"));

    // Apply can be clicked with a wrong text too. The refusal happens on the click and opens the
    // problem box, it is not done by disabling the button.
    QVERIFY(h.click("canOffsetApply"));
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    if (good) {
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("addressOffset")),
                                  written, kWaitMs);
        // The line repeats the typed digits, not the padded value: 0x10 loses its prefix and is
        // shown as 0x10 again, and fFfFfFfF keeps its mixed case. remove() changes the string in
        // place, so it works on a copy.
        QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x") + QString(typed).remove("0x"));
        QVERIFY(!h.property("canOffsetProblemBox", "visible").toBool());
    } else {
        QVERIFY(h.property("canOffsetProblemBox", "visible").toBool());
        QVERIFY(h.text("canOffsetProblemBox").contains("CAN offset"));
        // No key is given, so this also rules out a write of another value of the same group, such
        // as the rate limit, ahead of the refused offset.
        QCOMPARE(int(canWrites(h).size()), 0);
        QCOMPARE(h.module()->device.state().can.at("addressOffset"), std::string("0x0000001a"));
        QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x1a"));
    }
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A write the module refuses, on its first key or in the middle: the box names
// the key with the module's words and says what was put back, nothing after
// the key is written, and the section shows the module's values again.
void TestCanSection::refusedWriteIsSaidAndShowsTheModule_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("after");  // how the box ends its first line
    QTest::newRow("offset") << "canOffsetApply" << "addressOffset" << "(rateLimit) was put back.";
    QTest::newRow("termination, speed refused") << "canTerminationSwitch" << "busSpeed"
                                                << "Nothing was changed on the module.";
    QTest::newRow("termination, mode refused") << "canTerminationSwitch" << "operatingMode"
                                               << "(busSpeed, termination) was put back.";
}

void TestCanSection::refusedWriteIsSaidAndShowsTheModule()
{
    QFETCH(QString, control);
    QFETCH(QString, refused);
    QFETCH(QString, after);
    PageHarness h;
    QVERIFY2(loadRead(h), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property(control, "enabled").toBool(), kWaitMs);
    // The snapshot and the refusal are set up only after the page's reads are finished, so the
    // snapshot is stable and the refusal meets the write made below.
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    const auto before = h.module()->device.state().can;
    h.module()->device.refuseWrite(refused.toStdString());

    QVERIFY(pageview::scrollTo(h, kList, control));
    if (control == "canOffsetApply") {
        QVERIFY(h.typeText("canOffsetField", "2A"));
        QVERIFY(h.click("canOffsetApply"));
    } else {
        // The switch has to be on, so that the click asks for off. Otherwise the later check that
        // it is on again could not tell a restored value from the click.
        QVERIFY(h.property(control, "checked").toBool());
        QVERIFY(h.click(control));
    }
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canWriteRefusedBox", "visible").toBool(), kWaitMs);
    const QString text = h.text("canWriteRefusedBox");
    QVERIFY2(text.startsWith(QStringLiteral("The module refused %1: %1 is locked by the device\n").arg(refused)),
             qPrintable(text));
    QVERIFY2(text.contains(after), qPrintable(text));
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    // Compares the texts of all keys, so what was put back has to be the module's own text: 95000
    // for the speed, not the 95,238 of the selected entry.
    QCOMPARE(h.module()->device.state().can, before);
    // None of these keys is reached in the three rows: a write stops at the refused key and does
    // not go on with the rest of its group.
    for (const char* key : {"outputEnable", "idMask", "idTag", "solutionMask"})
        QVERIFY2(canWrites(h, key).empty(), key);

    // The module's values, not the click.
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canTerminationSwitch", "checked").toBool(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("canOffsetField"), QStringLiteral("1a"), kWaitMs);
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x1a"));
    QVERIFY(h.property("canModeListenOnly", "checked").toBool());
    QCOMPARE(h.property("canBusSpeedCombo", "currentIndex").toInt(), 6);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Module values that are no numbers read "n/a" and stay as they are when
// other settings are changed; the user's own choice is written.
void TestCanSection::oddModuleValuesAreNotWrittenBack()
{
    PageHarness h;
    QVERIFY(startFilledModule(h));
    // Both texts are ones a floating-point parser accepts, so a successful parse alone does not
    // make a value usable. They replace three of the filled values and have to be in place before
    // the page loads.
    h.module()->device.modify([](fake::DeviceState& s) {
        s.can["busSpeed"] = "1e308";
        s.can["operatingMode"] = "nan";
        s.can["addressOffset"] = "nan";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canRate65Hz", "enabled").toBool(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
    QCOMPARE(h.property("canBusSpeedCombo", "displayText").toString(), QStringLiteral("n/a"));
    QVERIFY(!h.property("canModeNormal", "checked").toBool());
    QVERIFY(!h.property("canModeListenOnly", "checked").toBool());
    QVERIFY(h.isVisible("canModeNote"));
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: n/a"));
    QCOMPARE(h.text("canOffsetField"), QString());

    // One click in the bus group and one in the solution group, because each group holds odd
    // values of its own: speed and mode in the first, the offset in the second.
    QVERIFY(pageview::scrollTo(h, kList, "canTerminationSwitch"));
    QVERIFY(h.click("canTerminationSwitch"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("termination")),
                              QStringLiteral("off"), kWaitMs);
    QVERIFY2(pageview::clickIn(h, kList, "canMessage_VEL_NED"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(int(canWrites(h, "solutionMask").size()), 1, kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    fake::DeviceState s = h.module()->device.state();
    QCOMPARE(s.can.at("busSpeed"), std::string("1e308"));
    QCOMPARE(s.can.at("operatingMode"), std::string("nan"));
    QCOMPARE(s.can.at("addressOffset"), std::string("nan"));
    // The state alone is not enough: writing "nan" back would leave it unchanged. The requests
    // show that the keys were left out of the group.
    for (const char* key : {"busSpeed", "operatingMode", "addressOffset"})
        QVERIFY2(canWrites(h, key).empty(), key);

    // Chosen by the user, the values are written.
    QVERIFY(pageview::scrollTo(h, kList, "canModeNormal"));
    QVERIFY(h.click("canModeNormal"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("operatingMode")),
                              QStringLiteral("0"), kWaitMs);
    QVERIFY(!h.isVisible("canModeNote"));
    // Choosing a mode makes only the mode a value to write. The speed stays as it was until an
    // entry is chosen for it as well.
    QCOMPARE(h.module()->device.state().can.at("busSpeed"), std::string("1e308"));
    QVERIFY(pageview::choose(h, "canBusSpeedCombo", 3));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("busSpeed")),
                              QStringLiteral("250000"), kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A message selection that is no number cannot be switched one message at a
// time: the boxes are off and say why.
void TestCanSection::maskThatIsNoNumberTurnsTheMessagesOff()
{
    PageHarness h;
    QVERIFY(startFilledModule(h));
    h.module()->device.modify([](fake::DeviceState& s) { s.can["solutionMask"] = "nan"; });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    // The rate belongs to the same solution read as the mask. Once it is enabled, the read is over
    // and the boxes are off because of the mask, not because they are still waiting.
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canRate65Hz", "enabled").toBool(), kWaitMs);
    QVERIFY(!h.property("canMessage_VEL_NED", "enabled").toBool());
    QVERIFY(h.text("canMessagesNote").contains("n/a"));
    // clickIn succeeds on a disabled box too, so the click is really made and the checks below
    // show that it had no effect.
    QVERIFY2(pageview::clickIn(h, kList, "canMessage_VEL_NED"), qPrintable(h.lastError()));
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QCOMPARE(int(canWrites(h, "solutionMask").size()), 0);
    QCOMPARE(h.module()->device.state().can.at("solutionMask"), std::string("nan"));
    // The other solution values still work.
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offset: 0x1a"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The CAN texts of the status poll: the status on the status line's one
// line, the overview's lines each elided to the popup, markup shown as text.
void TestCanSection::canTextsStayInTheirPlace()
{
    PageHarness h;
    QVERIFY(startFilledModule(h));
    const std::string longLine = "can0 " + std::string(400, '#') + " END";
    h.module()->device.modify([&](fake::DeviceState& s) {
        // The line break in the status becomes a blank. The overview mixes both kinds of line end,
        // and the comparison with longLine below also shows that no carriage return is left at the
        // end of a row.
        s.canStatus = "bus\nOFF";
        s.canOverview = longLine + "\r\n<b>rx</b> 12\n";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("statusLine").contains("CAN-Status: bus OFF | "), kWaitMs);
    QVERIFY(h.text("statusLine").startsWith("CAN-Status: bus OFF | "));

    QObject* popup = h.find("explanationPopup");
    QVERIFY(popup);
    popup->setProperty("visible", true);
    // Waits for the second row, since both are used below and the rows are not there at once when
    // the popup opens.
    QTRY_VERIFY_WITH_TIMEOUT(h.item("canOverviewLine1") != nullptr, kWaitMs);
    QQuickItem* first = h.item("canOverviewLine0");
    QQuickItem* second = h.item("canOverviewLine1");
    QVERIFY(first);
    // The text property keeps the whole line although the row is elided: only the drawing is cut,
    // which is what truncated reports.
    QCOMPARE(first->property("text").toString(), QString::fromStdString(longLine));
    QVERIFY(first->property("truncated").toBool());
    QCOMPARE(second->property("text").toString(), QStringLiteral("<b>rx</b> 12"));
    QCOMPARE(second->property("textFormat").toInt(), 0 /* Text.PlainText */);
    // Within the popup: no line is wider than the room it has.
    const qreal room = popup->property("availableWidth").toReal();
    // The item's width and the width of the drawn text are checked separately, because a text can
    // be drawn wider than its item.
    for (QQuickItem* line : {first, second})
        QVERIFY2(line->width() <= room && line->property("contentWidth").toReal() <= room,
                 qPrintable(QString::number(line->property("contentWidth").toReal())));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The overview shows at most twelve rows: a longer one ends with a row that
// says how many lines are not shown. A tab is one blank.
void TestCanSection::canOverviewSaysWhatIsNotShown_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("more");  // empty: no such row
    QTest::newRow("twelve lines") << 12 << 12 << "";
    QTest::newRow("thirteen lines") << 13 << 11 << "... 2 more lines not shown";
    QTest::newRow("forty lines") << 40 << 11 << "... 29 more lines not shown";
    QTest::newRow("one line") << 1 << 1 << "";
}

void TestCanSection::canOverviewSaysWhatIsNotShown()
{
    QFETCH(int, lines);
    QFETCH(int, shown);
    QFETCH(QString, more);
    PageHarness h;
    QVERIFY(startFilledModule(h));
    std::string overview;
    // Each tab becomes one blank of its own: the first line, with one tab and then two, is
    // expected as "can1 rx  10" with two blanks before the number.
    for (int i = 1; i <= lines; ++i)
        overview += "can" + std::to_string(i) + "\trx\t\t" + std::to_string(i * 10) + "\n";
    h.module()->device.modify([&](fake::DeviceState& s) { s.canOverview = overview; });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QObject* popup = h.find("explanationPopup");
    QVERIFY(popup);
    popup->setProperty("visible", true);
    // Rows count from 0, so shown - 1 is the last one. Once it exists, the next number has to be
    // missing, which fixes the count from both sides.
    QTRY_VERIFY_WITH_TIMEOUT(h.item(QStringLiteral("canOverviewLine%1").arg(shown - 1)) != nullptr, kWaitMs);
    QVERIFY(!h.item(QStringLiteral("canOverviewLine%1").arg(shown)));
    for (int i = 0; i < shown; ++i)
        QCOMPARE(h.text(QStringLiteral("canOverviewLine%1").arg(i)),
                 QStringLiteral("can%1 rx  %2").arg(i + 1).arg((i + 1) * 10));
    QCOMPARE(h.isVisible("canOverviewMore"), !more.isEmpty());
    if (!more.isEmpty())
        QCOMPARE(h.text("canOverviewMore"), more);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Without a read, nothing is enabled and nothing is written.
void TestCanSection::unreachableModuleKeepsControlsDisabled()
{
    PageHarness h;
    QVERIFY(h.startModule());
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    // The module is stopped only after its address has been entered, so the page has a valid entry
    // to try and fails at the connection.
    h.module()->stop();
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    // The box comes two seconds after the page's first reads, so the CAN
    // reads (1000 and 1500 ms) have been tried by then.
    QTRY_VERIFY_WITH_TIMEOUT(h.property("connectionFailedBox", "visible").toBool(), kWaitMs);
    for (const char* c : {"canBusSpeedCombo", "canTerminationSwitch", "canMessage_VEL_NED", "canOffsetApply",
                          "canRate65Hz"})
        QVERIFY2(!h.property(c, "enabled").toBool(), c);
    // The click is made although the box is disabled, and the box has to stay unchecked.
    QVERIFY2(pageview::clickIn(h, kList, "canMessage_VEL_NED"), qPrintable(h.lastError()));
    QVERIFY(!h.property("canMessage_VEL_NED", "checked").toBool());
    QCOMPARE(h.text("canCurrentOffset"), QStringLiteral("Current Offsett: N/A"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

QTEST_MAIN(TestCanSection)
#include "tst_pages_can.moc"
