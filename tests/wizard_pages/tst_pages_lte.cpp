// The LTE fields of the interface page: each keeps what was typed, is checked
// whole as it changes and marked while wrong; SEND CONFIG names the wrong
// field and sends nothing, and sends right settings exactly as typed.
#include <QtTest>

#include "pageharness.h"
#include "pageview.h"

namespace {

constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
// An upper limit: the QTRY macros go on as soon as their condition holds.
constexpr int kWaitMs = 8000;

// Counts over the whole request log, which these cases do not clear, so whatever happened since
// the module started is included. Callers wait for the service to be idle or for the success
// message first, or a request still on its way would be missed.
int lteWrites(PageHarness& h)
{
    int n = 0;
    for (const fake::Request& r : h.module()->service.requests())
        n += r.operation() == "LTE.config";
    return n;
}

// Call before h.load(), so that the page finds the scripted version and the address table when it
// starts. False means that the module did not start or the table could not be written.
bool startNewModule(PageHarness& h)
{
    if (!h.startModule())
        return false;
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    // The first address leads to the fake module started above.
    return PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9"));
}

}  // namespace

// There is no cleanup() here: each case checks for QML warnings on its own last line, so a case
// that fails earlier ends without that check.
class TestLteFields : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void fieldsAreCheckedWhole_data();
    void fieldsAreCheckedWhole();
    void signalQualityThatIsNoNumber_data();
    void signalQualityThatIsNoNumber();
    void unreadSettingShownUnknownAndNeverSentBlank();
};

// One LTE key the device cannot read: the others show what was read, the
// unread one shows "unknown" with the reason said, and SEND CONFIG does not
// write it back blank; entered, it is sent.
void TestLteFields::unreadSettingShownUnknownAndNeverSentBlank()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    // Set before the load, because it is the page's read on entry that has to fail for this key.
    h.module()->device.failKey("apn");
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    // Once the dial number is in, values from the device are arriving. Before that, an empty APN
    // field would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("dialNumberField"), QStringLiteral("*99#"), kWaitMs);
    QCOMPARE(h.text("apnField"), QString());
    QCOMPARE(h.property("apnField", "placeholderText").toString(), QStringLiteral("unknown"));
    QCOMPARE(h.property("dialNumberField", "placeholderText").toString(), QStringLiteral("*99#"));
    QTRY_VERIFY_WITH_TIMEOUT(
        h.text("lteFeedback").contains("The APN could not be read from the device: injected failure for apn"),
        kWaitMs);
    // From here the device can read the key again, so the refusal below comes from what the page
    // remembers of its failed read.
    h.module()->device.clearKeySwitches();

    QVERIFY2(pageview::clickIn(h, kList, "sendConfigButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("Set LTE-Conf failed: nothing sent, the APN could not "
                                                            "be read from the device"),
                             kWaitMs);
    // A count of 0 means something only when no request is still under way.
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QCOMPARE(lteWrites(h), 0);
    // A blank write would have replaced this value.
    QCOMPARE(h.module()->device.state().lte.at("apn"), std::string("internet"));

    // Entering a value lifts the refusal. The same button now sends the settings, with the dial
    // number still as it was read, and the placeholder goes back from "unknown" to the usual
    // example.
    QVERIFY2(h.typeText("apnField", "web.apn"), qPrintable(h.lastError()));
    QVERIFY2(pageview::clickIn(h, kList, "sendConfigButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("Set LTE-Conf successfully"), kWaitMs);
    QCOMPARE(h.module()->device.state().lte.at("apn"), std::string("web.apn"));
    QCOMPARE(h.module()->device.state().lte.at("dial"), std::string("*99#"));
    QCOMPARE(h.property("apnField", "placeholderText").toString(), QStringLiteral("internet.provider.com"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestLteFields::fieldsAreCheckedWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");     // key by key; else pasted whole
    // Decides both halves of the case: a name means marked, refused and nothing sent; an empty
    // text means valid and sent once.
    QTest::addColumn<QString>("refused");  // the name in the hint; empty: sent
    QTest::newRow("PIN letters") << "pinField" << "abc" << true << "PIN";
    QTest::newRow("PIN three digits") << "pinField" << "123" << true << "PIN";
    // With the rows for three and four digits this covers both sides of the PIN's length: 3 and 9
    // digits are refused, 4 are taken.
    QTest::newRow("PIN nine digits") << "pinField" << "123456789" << true << "PIN";
    QTest::newRow("APN 5000") << "apnField" << QString(5000, 'a') << false << "APN";
    // One character over the limit; the row "APN 100" below is the longest that is still taken.
    QTest::newRow("APN 101") << "apnField" << QString(101, 'b') << false << "APN";
    QTest::newRow("APN blank") << "apnField" << "web apn" << true << "APN";
    QTest::newRow("APN underscore") << "apnField" << "web_apn" << true << "APN";
    // Pasted, as a line break cannot be put in as an ordinary key. It would leave ATZ standing on
    // a line of its own.
    QTest::newRow("dial line break") << "dialNumberField" << "*99#\nATZ" << false << "Dial-Up Number";
    QTest::newRow("dial letters") << "dialNumberField" << "ATD*99#" << true << "Dial-Up Number";
    QTest::newRow("user tab") << "userNameField" << "a\tb" << false << "Username";
    QTest::newRow("password line break") << "passwordField" << "pw\r\nrate=1" << false << "Passwort";
    QTest::newRow("PIN four digits") << "pinField" << "4711" << true << "";
    // An empty PIN counts as valid and is sent empty, unlike the APN that could not be read in the
    // case above.
    QTest::newRow("PIN empty") << "pinField" << "" << true << "";
    QTest::newRow("APN 100") << "apnField" << QString(100, 'c') << false << "";
    QTest::newRow("APN dots and dashes") << "apnField" << "web.m-2.example" << true << "";
    QTest::newRow("dial plus") << "dialNumberField" << "+49*99***1#" << true << "";
    QTest::newRow("password blanks") << "passwordField" << "p a$$ word!" << true << "";
}

void TestLteFields::fieldsAreCheckedWhole()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, refused);
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    // The values read on entry have to be in before anything is entered, or a late one could
    // replace the text under test.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("internet"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible(field), kWaitMs);
    // The starting point: valid and without a hint, so a mark seen later comes from the text
    // entered below.
    QVERIFY(h.property("apnField", "valid").toBool());
    QCOMPARE(h.text("lteHint"), QString());

    if (typed)
        QVERIFY2(h.typeText(field, text), qPrintable(h.lastError()));
    else
        QVERIFY(h.setText(field, text));
    // Kept as typed and marked as it changes, before any click.
    QCOMPARE(h.text(field), text);
    // For "APN 101", `refused` is "APN": valid must be false and the hint must begin with "APN: ".
    // For "APN 100" it is empty: valid must be true and the hint empty.
    QCOMPARE(h.property(field, "valid").toBool(), refused.isEmpty());
    if (!refused.isEmpty())
        QVERIFY2(h.text("lteHint").startsWith(refused + ": "), qPrintable(h.text("lteHint")));
    else
        QCOMPARE(h.text("lteHint"), QString());

    QVERIFY2(pageview::clickIn(h, kList, "sendConfigButton"), qPrintable(h.lastError()));
    if (!refused.isEmpty()) {
        // Checked without waiting, so the box has to be open by the time the click returns.
        QVERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(h.text("inputProblemBox").contains("Please correct " + refused + ":"));
        QVERIFY(h.module()->service.waitForIdle(kWaitMs));
        QCOMPARE(lteWrites(h), 0);
        // The device's APN must be untouched whichever field was wrong.
        QCOMPARE(h.module()->device.state().lte.at("apn"), std::string("internet"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("Set LTE-Conf successfully"), kWaitMs);
        // Translates the field's name into the device's key, for example passwordField into
        // "isppw". Any name not listed falls through to "user", so a row for a new field needs its
        // own branch here.
        const QString key = field == "apnField" ? "apn" : field == "dialNumberField" ? "dial"
                          : field == "passwordField" ? "isppw" : field == "pinField" ? "pin" : "user";
        QCOMPARE(QString::fromStdString(h.module()->device.state().lte.at(key.toStdString())), text);
        // One click makes one LTE.config request, not one for each setting.
        QCOMPARE(lteWrites(h), 1);
    }
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A signal quality from the device that is no finite number reads "n/a",
// without the unit.
void TestLteFields::signalQualityThatIsNoNumber_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nan") << "nan" << "n/a";
    QTest::newRow("Infinity") << "Infinity" << "n/a";
    QTest::newRow("text") << "weak" << "n/a";
    QTest::newRow("empty") << "" << "n/a";
    // The only row with a usable number, and the only one where the unit is added.
    QTest::newRow("number") << "73" << "73%";
    // Only a whole decimal text is a quality.
    QTest::newRow("hex") << "0x46" << "n/a";
    // A lenient conversion would let these through: JavaScript's Number() reads "1e1" as 10,
    // "0x46" as 70 and " 73" as 73.
    QTest::newRow("exponent") << "1e1" << "n/a";
    QTest::newRow("blank before") << " 73" << "n/a";
    // parseInt() would stop at the blank and return 4.
    QTest::newRow("words after") << "4 (of 31)" << "n/a";
}

void TestLteFields::signalQualityThatIsNoNumber()
{
    QFETCH(QString, quality);
    QFETCH(QString, shown);
    PageHarness h;
    QVERIFY(startNewModule(h));
    // Changed before the load, so the page's first read already gets this quality.
    h.module()->device.modify(
        [&](fake::DeviceState& s) { s.network["WIFI"]["current.quality"] = quality.toStdString(); });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    // Waits for the exact text, so "n/a" followed by a unit would not pass.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiQualityText"), shown, kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

QTEST_MAIN(TestLteFields)
#include "tst_pages_lte.moc"
