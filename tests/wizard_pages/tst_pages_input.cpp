// What the user types and what devices send, as the pages take it: number
// fields keep the text and refuse to pass on anything but a number in range,
// the customer code, addresses and netmasks are checked before anything is
// written, the Wi-Fi key dialog cancels when closed without Ok, device texts
// are shown as plain text, a correction path without password is shown in
// full, an unlisted CAN speed is kept, and a probe starts from empty fields.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include "fake_keyword_server.h"
#include "pageharness.h"
#include "pagestate.h"
#include "pageview.h"

using pagestate::global;
using pagestate::loadWithState;

namespace {

constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
constexpr int kWaitMs = 8000;
constexpr int kPlainText = 0;  // Text.PlainText

std::string wifiKey(PageHarness& h, const std::string& key)
{
    return h.module()->device.state().network.at("WIFI").at(key);
}

std::string ethKey(PageHarness& h, const std::string& key)
{
    return h.module()->device.state().network.at("ETH").at(key);
}

bool startNewModule(PageHarness& h)
{
    if (!h.startModule())
        return false;
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    return PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9"));
}

// Closes the input box as its Ok does.
void closeBox(PageHarness& h)
{
    QVERIFY(h.find("inputProblemBox")->setProperty("visible", false));
    // Keys go to the page's window again.
    h.window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), h.window());
}

// A press in the top banner, outside any dialog.
void pressOutside(PageHarness& h)
{
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 20));
}

// The text item a drop-down entry shows (its list is made while it is open).
QQuickItem* entryText(PageHarness& h, const QString& combo, int index)
{
    QObject* popup = h.find(combo)->property("popup").value<QObject*>();
    if (!popup)
        return nullptr;
    popup->setProperty("visible", true);
    QQuickItem* entry = nullptr;
    if (!QTest::qWaitFor([&] { return (entry = h.item(QStringLiteral("%1_entry%2").arg(combo).arg(index))); },
                         3000))
        return nullptr;
    return entry->property("contentItem").value<QQuickItem*>();
}

}  // namespace

class PagesInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    // Texts typed key by key into an antenna field: kept as typed, and
    // stored only when they are a number in range with a point and at most
    // one decimal (centimetres reach the module in metres with three).
    void numberFieldKeepsTextAndStoresOnlyNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("decimal comma") << "1,5" << false;
        QTest::newRow("letters and exponent") << "abc12e3" << false;
        QTest::newRow("five digits, three decimals") << "12345.678" << false;
        QTest::newRow("above the limit") << "99999.999" << false;
        QTest::newRow("just above the limit") << "999.01" << false;
        QTest::newRow("plus sign") << "+5" << false;
        QTest::newRow("exponent") << "1e2" << false;
        QTest::newRow("limit") << "999" << true;
        QTest::newRow("two decimals") << "-12.34" << false;
        QTest::newRow("a hundredth") << "0.01" << false;
        QTest::newRow("negative limit, one decimal") << "-998.5" << true;
        QTest::newRow("a tenth") << "0.1" << true;
        QTest::newRow("zero") << "0" << true;
    }
    void numberFieldKeepsTextAndStoresOnlyNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage4_POST_Rover_Dim.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("antenna1X", typed));
        QCOMPARE(h.text("antenna1X"), typed);
        QCOMPARE(h.property("antenna1X", "valid").toBool(), stored);
        QCOMPARE(global(h, "valueAX").toDouble(), stored ? typed.toDouble() : -1.0);
        if (!stored)
            QCOMPARE(h.text("antenna1XNote"), QStringLiteral("-999 to 999,\npoint, 1 decimal"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // With the newer interface the forward arrow writes the geometry: a field
    // that holds no number in range is named and nothing reaches the module.
    void roverWritesNothingWhileAFieldIsWrong()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("Navigation.tuk.rcv1.posBody.x", 0, "0.125");
        device.setProperty("Navigation.tuk.rcv1.posBody.y", 0, "-0.5");
        device.setProperty("Navigation.tuk.rcv1.posBody.z", 0, "1.07");
        QVERIFY2(loadWithState(h, "SelectionPage5_KORTU_Rover_Dim.qml",
                               {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("antenna1Z"), QStringLiteral("107"));

        QVERIFY(h.typeText("antenna1Y", "1,5"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        const QString message = h.property("inputProblemBox", "text").toString();
        QVERIFY2(message.contains("GNSS-Antenna 1, Y-axis") && message.contains("\"1,5\"") &&
                     message.contains("-999 to 999"),
                 qPrintable(message));
        QTest::qWait(300);  // a write, were one made, has reached the module by now
        QCOMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("-0.5"));
        QCOMPARE(moved.count(), 0);
        closeBox(h);

        QVERIFY(h.typeText("antenna1Y", "1.5"));
        QVERIFY(h.click("forwardArrow"));
        QTRY_COMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("0.015"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Ok of the lever-arm dialog with a wrong field: the dialog stays and
    // names it; nothing is stored.
    void leverArmOkNamesTheWrongField()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage4_POST_Rover_Dim.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.click("extraButton"));
        QTRY_VERIFY(h.property("leverArmDialog", "opened").toBool());
        QVERIFY(h.typeText("lever_imuX", "12.5"));
        QVERIFY(h.typeText("lever_lpsY", "12345.678"));
        QVERIFY(h.click("leverOkButton"));
        QVERIFY(h.property("leverArmDialog", "visible").toBool());
        QVERIFY(h.text("leverProblem").contains("LPS Y"));
        QCOMPARE(global(h, "imuX").toDouble(), 0.0);
        QCOMPARE(global(h, "lpsY").toDouble(), 0.0);

        QVERIFY(h.typeText("lever_lpsY", "-12.5"));
        QVERIFY(h.click("leverOkButton"));
        QTRY_VERIFY(!h.property("leverArmDialog", "visible").toBool());
        QCOMPARE(global(h, "imuX").toDouble(), 12.5);
        QCOMPARE(global(h, "lpsY").toDouble(), -12.5);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The a-priori page: ±10000 with two decimals; a wrong field holds the
    // forward arrow's storing back and is named.
    void aprioriStoresNothingWhileAFieldIsWrong()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage5_POST_Apriori.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("northField", "10000"));
        QCOMPARE(global(h, "ref_north_apriori").toDouble(), 10000.0);
        QVERIFY(h.click("northActive"));
        QVERIFY(h.typeText("eastField", "10000.5"));
        QVERIFY(h.text("aprioriNote").startsWith("East: -10000 to 10000"));
        QCOMPARE(global(h, "ref_east_apriori").toDouble(), 0.0);
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(h.property("inputProblemBox", "text").toString().contains("East"));
        QCOMPARE(moved.count(), 0);
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), false);
        closeBox(h);

        QVERIFY(h.typeText("eastField", "-9999.99"));
        QCOMPARE(h.text("aprioriNote"), QStringLiteral("(Define ONLY if exactly known!)"));
        QCOMPARE(global(h, "ref_east_apriori").toDouble(), -9999.99);
        QVERIFY(h.click("forwardArrow"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_POST_Start_TUK.qml")));
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), true);
    }

    // A value cleared on a later visit is gone: the field and the switch
    // the page shows are what is stored for the option file.
    void clearedAprioriValueIsNotKept()
    {
        PageHarness h;
        const QString apriori = QStringLiteral("SelectionPage5_POST_Apriori.qml");
        const QString next = QStringLiteral("SelectionPage6_POST_Start_TUK.qml");
        QVERIFY2(loadWithState(h, apriori, {{"kortu_att_dim", 1}}), qPrintable(h.lastError()));
        QVERIFY(h.typeText("northField", "5"));
        QVERIFY(h.click("northActive"));
        QVERIFY(h.click("forwardArrow"));
        QVERIFY(h.waitForPage(next));
        QCOMPARE(global(h, "ref_north_apriori").toDouble(), 5.0);
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), true);

        QVERIFY(h.click("backArrow"));
        QVERIFY(h.waitForPage(apriori));
        QCOMPARE(h.text("northField"), QStringLiteral("5"));
        QVERIFY(h.property("northActive", "checked").toBool());
        QVERIFY(h.typeText("northField", QString()));
        QVERIFY(h.click("northActive"));
        QVERIFY(!h.property("northActive", "checked").toBool());
        QVERIFY(h.click("forwardArrow"));
        QVERIFY(h.waitForPage(next));
        QCOMPARE(global(h, "ref_north_apriori").toDouble(), 0.0);
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), false);

        QVERIFY(h.click("backArrow"));
        QVERIFY(h.waitForPage(apriori));
        QCOMPARE(h.text("northField"), QString());
        QVERIFY(!h.property("northActive", "checked").toBool());

        // A tick beside an empty field switches nothing on.
        QVERIFY(h.click("northActive"));
        QVERIFY(h.click("forwardArrow"));
        QVERIFY(h.waitForPage(next));
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), false);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Solution settings (customer code, rate) the module refuses are said,
    // with its reason, and the run does not start.
    void refusedSolutionSettingsStartNothing()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        QVERIFY2(loadWithState(h, "SelectionPage8_KORTU_Start_TUK.qml",
                               {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        device.failKey("Navigation.tuk.customerCode");
        QVERIFY(h.typeText("customerCodeField", "42"));
        h.module()->service.clearRequests();
        QVERIFY(h.click("startStopButton"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        const QString message = h.property("settingsRefusedBox", "text").toString();
        QVERIFY2(message.startsWith("The module refused the solution settings") &&
                     message.contains("injected failure for Navigation.tuk.customerCode"),
                 qPrintable(message));
        QTest::qWait(300);  // a start, were one made, has reached the module by now
        QVERIFY(h.page()->property("showsStart").toBool());
        QVERIFY(!h.page()->property("busy").toBool());
        for (const fake::Request& r : h.module()->service.requests())
            QVERIFY2(r.operation().find("Navigation.setMode") == std::string::npos, r.operation().c_str());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A typed value quoted in the "Please correct" box shows as typed, never
    // as markup, and a long one wraps within the box's bounded width.
    void problemBoxShowsPlainBoundedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("markup") << "<b>x</b>";
        QTest::newRow("heading") << "<h1>SCAN</h1>";
        QTest::newRow("long") << QString("1,").repeated(200);
    }
    void problemBoxShowsPlainBoundedText()
    {
        QFETCH(QString, typed);
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage5_POST_Apriori.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.setText("northField", typed));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(h.property("inputProblemBox", "text").toString().contains("\"" + typed + "\""));
        auto* text = h.property("inputProblemBox", "textItem").value<QQuickItem*>();
        QVERIFY(text);
        QCOMPARE(text->property("textFormat").toInt(), kPlainText);
        QCOMPARE(text->property("text").toString(), h.property("inputProblemBox", "text").toString());
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
        QVERIFY(text->width() <= 420);
        QVERIFY(h.property("inputProblemBox", "width").toInt() <= 600);
        if (typed.size() > 100)
            QVERIFY(text->property("lineCount").toInt() > 2);
        closeBox(h);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Customer code: the digits of 0 to 99999 only; anything else is named at
    // Start and nothing is written or started.
    void customerCodeOnlyDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("usable");
        QTest::newRow("group separator") << "1,234" << false;
        QTest::newRow("plus sign") << "+42" << false;
        QTest::newRow("minus sign") << "-1" << false;
        QTest::newRow("six digits") << "123456" << false;
        QTest::newRow("largest") << "99999" << true;
        QTest::newRow("zero") << "0" << true;
    }
    void customerCodeOnlyDigits()
    {
        QFETCH(QString, typed);
        QFETCH(bool, usable);
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage6_POST_Start_TUK.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("customerCodeField", typed));
        QCOMPARE(h.text("customerCodeField"), typed);
        QCOMPARE(h.isVisible("customerCodeHint"), !usable);
        if (usable)
            return;
        QVERIFY(h.click("startStopButton"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(h.property("inputProblemBox", "text").toString().contains("Customer-Code"));
        QVERIFY(!h.property("datasetBox", "visible").toBool());
        QVERIFY(!QDir(PageHarness::dataFolder() + "/output_data").exists() ||
                QDir(PageHarness::dataFolder() + "/output_data")
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Addresses and netmasks are checked before the apply: a box names the
    // field and the device keeps its settings.
    void addressesCheckedBeforeApply_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("wifi address 999") << "apAddressField" << "999.1.1.1" << "AP-static IP";
        QTest::newRow("wifi address letters") << "apAddressField" << "abc" << "AP-static IP";
        QTest::newRow("wifi address three parts") << "apAddressField" << "1.2.3" << "AP-static IP";
        QTest::newRow("wifi netmask with command") << "apNetmaskField" << "255.255.255.0; reboot"
                                                   << "AP-static Netmask";
        QTest::newRow("wifi netmask with holes") << "apNetmaskField" << "255.0.255.0" << "AP-static Netmask";
        QTest::newRow("eth address") << "ethStaticAddressField" << "256.0.0.1" << "Static IP";
        QTest::newRow("eth netmask with command") << "ethStaticNetmaskField" << "255.255.255.0; reboot"
                                                  << "Static Netmask";
    }
    void addressesCheckedBeforeApply()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        const bool wifi = field.startsWith("ap");
        PageHarness h;
        QVERIFY(startNewModule(h));
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
        if (!wifi)
            QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
        QVERIFY(h.setText(field, typed));
        QVERIFY2(pageview::clickIn(h, kList, wifi ? "applyWifiButton" : "applyEthButton"), qPrintable(h.lastError()));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        const QString message = h.property("inputProblemBox", "text").toString();
        QVERIFY2(message.contains(named) && message.contains(typed), qPrintable(message));
        QVERIFY(!h.property(wifi ? "wifiBusy" : "ethBusy", "running").toBool());
        QTest::qWait(300);  // an apply, were one started, has reached the device by now
        QCOMPARE(h.module()->device.state().applies, 0);
        QCOMPARE(wifiKey(h, "static.address"), std::string("192.168.42.1"));
        QCOMPARE(wifiKey(h, "static.netmask"), std::string("255.255.255.0"));
        QCOMPARE(ethKey(h, "static.address"), std::string("192.168.77.1"));
        QCOMPARE(ethKey(h, "profile"), std::string("DHCP"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A key dialog closed without Ok cancels the choice: the key typed for
    // the network before is never stored for the next one.
    void keyDialogClosedWithoutOkAddsNothing()
    {
        PageHarness h;
        QVERIFY(startNewModule(h));
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
        QVERIFY2(pageview::clickIn(h, kList, "scanButton"), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.property("scannedWifiCombo", "count").toInt(), 3, kWaitMs);

        QVERIFY(pageview::choose(h, "scannedWifiCombo", 1));
        QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
        QVERIFY(h.setText("pskDialogField", "home-Key-77"));
        QVERIFY(h.click("pskOkButton"));
        QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
        QVERIFY(h.text("pskLabel").size() > 5);

        QVERIFY(pageview::choose(h, "scannedWifiCombo", 2));
        QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
        // A new network starts without a key.
        QCOMPARE(h.text("pskLabel"), QStringLiteral("PSK: "));
        pressOutside(h);
        QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
        QCOMPARE(h.page()->property("scannedPsk").toString(), QString());
        QCOMPARE(h.property("scannedWifiCombo", "currentIndex").toInt(), 0);

        QVERIFY(h.click("addKnownWifi"));
        QVERIFY(h.click("applyWifiButton"));
        QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().applies, 1, kWaitMs);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(wifiKey(h, "client.ssid" + std::to_string(i)), std::string());
            QCOMPARE(wifiKey(h, "client.psk" + std::to_string(i)), std::string());
        }
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A key too short for Wi-Fi: the dialog stays with the rule said, and
    // nothing is taken or applied.
    void addWithShortKeyIsRefused()
    {
        PageHarness h;
        QVERIFY(startNewModule(h));
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
        QVERIFY2(pageview::clickIn(h, kList, "scanButton"), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.property("scannedWifiCombo", "count").toInt(), 3, kWaitMs);
        QVERIFY(pageview::choose(h, "scannedWifiCombo", 2));
        QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
        QVERIFY(h.setText("pskDialogField", "abc"));
        QVERIFY(h.click("pskOkButton"));
        QTest::qWait(300);
        QVERIFY(h.property("pskDialog", "visible").toBool());
        QVERIFY(h.isVisible("pskDialogHint"));
        QCOMPARE(h.page()->property("scannedPsk").toString(), QString());
        QCOMPARE(h.module()->device.state().applies, 0);
        QCOMPARE(wifiKey(h, "client.ssid0"), std::string());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Network names and other device texts are shown as they are, never as
    // markup: in the information rows and in the drop-down's entries.
    void deviceTextsShownAsPlainText()
    {
        PageHarness h;
        QVERIFY(startNewModule(h));
        h.module()->device.modify([](fake::DeviceState& s) {
            s.network["WIFI"]["current.ssid"] = "<u>und</u><i>it</i>";
            s.scanReply = "70;<b>BOLD</b>net\n55;<img src=x.png>\n";
        });
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("<u>und</u><i>it</i>"), kWaitMs);
        QCOMPARE(h.property("wifiSsidText", "textFormat").toInt(), kPlainText);
        // Shown with its tags, not as the five letters "undit".
        QVERIFY(h.property("wifiSsidText", "implicitWidth").toReal() > 100);

        QVERIFY2(pageview::clickIn(h, kList, "scanButton"), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.property("scannedWifiCombo", "count").toInt(), 3, kWaitMs);
        QVERIFY(pageview::scrollTo(h, kList, "scannedWifiCombo"));
        for (int i = 1; i <= 2; ++i) {
            QQuickItem* text = entryText(h, "scannedWifiCombo", i);
            QVERIFY(text);
            QCOMPARE(text->property("textFormat").toInt(), kPlainText);
        }
        QCOMPARE(entryText(h, "scannedWifiCombo", 2)->property("text").toString(), QStringLiteral("<img src=x.png>"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Only the password of a correction path is masked; a path without one
    // shows in full.
    void correctionPathMasksOnlyThePassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        const QString dot = QString(QChar(0x2022));
        QTest::newRow("no password") << "user@host:2101/mount" << "user@host:2101/mount";
        QTest::newRow("password") << "user:secret@host:2101/mount"
                                  << "user:" + dot.repeated(6) + "@host:2101/mount";
        QTest::newRow("at sign in password") << "user:p@ss@host:2101/m" << "user:" + dot.repeated(4) + "@host:2101/m";
        QTest::newRow("no user") << "host:2101/mount" << "host:2101/mount";
    }
    void correctionPathMasksOnlyThePassword()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage6_KORTU_RTCMStream.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("streamField", typed));
        QCOMPARE(h.text("streamField"), shown);
        QCOMPARE(h.item("streamField")->parentItem()->property("streamText").toString(), typed);
    }

    // A bus speed that is not in the list is shown as its number, and a
    // change of another bus control writes it back unchanged.
    void unlistedBusSpeedIsKept()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
        h.module()->device.modify([](fake::DeviceState& s) {
            s.can["busSpeed"] = "20000";
            s.can["termination"] = "off";
        });
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
        QCOMPARE(h.property("canBusSpeedCombo", "displayText").toString(), QStringLiteral("20000 Bit/s"));
        QVERIFY(pageview::scrollTo(h, kList, "canTerminationSwitch"));
        QVERIFY(h.click("canTerminationSwitch"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(h.module()->device.state().can.at("termination")),
                                  QStringLiteral("on"), kWaitMs);
        QCOMPARE(h.module()->device.state().can.at("busSpeed"), std::string("20000"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A probe the older way after one the newer way (another module): the
    // fields the older probe does not fill start empty, not with the earlier
    // module's antenna status.
    void probeStartsFromEmptyReceiverFields()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeKeywordServer keyword(h.moduleAddress().toStdString(), 6010);
        fake::FakeReceiver noAntenna;
        noAntenna.agc = 7500;
        keyword.setReceiver("127.0.0.1:4001", noAntenna);
        QVERIFY(keyword.start());
        QVERIFY2(loadWithState(h, "SelectionPage4_KORTU_Antenna.qml",
                               {{"kortu_att_dim", 1},
                                {"newConfigAPIApproach", true},
                                {"antennaStatus1", "OK"},
                                {"dataReceived1", true},
                                {"satellitesVisible1", true},
                                {"designator1", "rcv1"},
                                {"tukId1", 3}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("receiver1_serialNumber"), QStringLiteral("No Antenna Connected"), kWaitMs);
        QCOMPARE(h.text("receiver1_antennaStatus"), QStringLiteral("n.a."));
        QCOMPARE(h.text("receiver1_dataReceived"), QStringLiteral("false"));
        QCOMPARE(h.text("receiver1_satellitesVisible"), QStringLiteral("false"));
        QCOMPARE(h.text("receiver1_designator"), QStringLiteral("n.a."));
        QCOMPARE(h.text("receiver1_tukId"), QStringLiteral("0"));
        keyword.stop();
    }

    // The file dialogs of the update and the data set page open in the
    // user's home folder.
    void fileDialogsOpenAtHome_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("update zip") << "SelectionPage2_Updates.qml" << "searchZipButton" << "zipDialog";
        QTest::newRow("raw data") << "SelectionPage3_POST_LoadUBX.qml" << "loadButton0" << "rawDataDialog";
    }
    void fileDialogsOpenAtHome()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        PageHarness h;
        QVERIFY2(loadWithState(h, page, {{"kortu_att_dim", 1}}), qPrintable(h.lastError()));
        QVERIFY(h.click(button));
        QTRY_VERIFY(h.property(dialog, "visible").toBool());
        QCOMPARE(h.property(dialog, "folder").toUrl().adjusted(QUrl::StripTrailingSlash),
                 QUrl::fromLocalFile(QDir::homePath()));
        QVERIFY(h.find(dialog)->setProperty("visible", false));
    }

    // Device texts on the receiver cards stay on one line: a 2000-character
    // designator or one with line breaks is elided and hides no other card.
    void receiverTextsStayOnOneLine_data()
    {
        QTest::addColumn<QString>("designator");
        QTest::newRow("2000 characters") << QString("D").repeated(2000);
        QTest::newRow("line breaks") << "rcv1\nrcv2\r\nrcv3\n\n\n\n";
    }
    void receiverTextsStayOnOneLine()
    {
        QFETCH(QString, designator);
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage4_KORTU_Antenna.qml", {{"kortu_att_dim", 3}}),
                 qPrintable(h.lastError()));
        const qreal before = h.item("receiver2_serialNumber")->mapToScene(QPointF(0, 0)).y();
        pagestate::globals(h)->setProperty("designator1", designator);
        QTRY_VERIFY(h.text("receiver1_designator").startsWith(designator.left(4)));
        QQuickItem* value = h.item("receiver1_designator");
        QCOMPARE(value->property("lineCount").toInt(), 1);
        QVERIFY(!h.text("receiver1_designator").contains('\n'));
        QVERIFY(value->property("contentWidth").toReal() <= value->width() + 0.5);
        QCOMPARE(h.item("receiver2_serialNumber")->mapToScene(QPointF(0, 0)).y(), before);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A 22-digit serial number is shown whole.
    void longSerialShownWhole()
    {
        PageHarness h;
        const QString serial = QStringLiteral("0123456789012345678901");
        QVERIFY2(loadWithState(h, "SelectionPage4_KORTU_Antenna.qml", {{"kortu_att_dim", 3}}),
                 qPrintable(h.lastError()));
        pagestate::globals(h)->setProperty("serialNumber2", serial);
        QTRY_COMPARE(h.text("receiver2_serialNumber"), serial);
        QQuickItem* value = h.item("receiver2_serialNumber");
        QCOMPARE(value->property("truncated").toBool(), false);
        QCOMPARE(value->property("lineCount").toInt(), 1);
        QVERIFY(value->property("contentWidth").toReal() <= value->width() + 0.5);
    }
};

QTEST_MAIN(PagesInput)
#include "tst_pages_input.moc"
