// The device interface pages (module and station): LTE settings, restart and
// status, Wi-Fi profile and known networks, Ethernet, the failure boxes, the
// connection failure, and the return to the start page.
#include <QColor>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include "turnprobe.h"
#include "korturequest.h"
#include "pageharness.h"
#include "quietdevice.h"
#include "pageview.h"
#include "screens.h"

namespace {

constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kStationPage = "SelectionPage2_RTCM_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
constexpr int kWaitMs = 8000;

std::string wifiKey(PageHarness& h, const std::string& key)
{
    const fake::DeviceState s = h.module()->device.state();
    auto it = s.network.find("WIFI");
    return it == s.network.end() ? std::string() : it->second.at(key);
}

std::string ethKey(PageHarness& h, const std::string& key)
{
    const fake::DeviceState s = h.module()->device.state();
    return s.network.at("ETH").at(key);
}

QColor colorOf(PageHarness& h, const QString& name)
{
    return h.property(name, "color").value<QColor>();
}

bool typeAny(PageHarness& h, const QString& name, const QString& text)
{
    return pageview::typeIn(h, kList, name, text);
}

// Requests of the network interface that reached the device.
int networkRequests(PageHarness& h)
{
    int n = 0;
    for (const fake::Request& r : h.module()->service.requests())
        n += r.operation().rfind("Network.", 0) == 0;
    return n;
}

// Writes of the network settings that reached the device.
int networkWrites(PageHarness& h)
{
    int n = 0;
    for (const fake::Request& r : h.module()->service.requests())
        n += r.operation() == "Network.config" && r.hasOption("-set");
    return n;
}

// With a display (the xcb platform under Xvfb) the window is saved to
// screens/ for a look by eye; the offscreen runs have no picture to take.
void shoot(PageHarness& h, const QString& name)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QVERIFY(screens::saveShot(h.window(), "interface_" + name));
}

// The screen as it shows, for a message box: the box is a window of its own
// over the page's window, which a grab of the page's window leaves out.
void shootScreen(PageHarness& h, const QString& name)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QTest::qWait(300);
    QScreen* screen = h.window()->screen();
    QVERIFY(screen);
    const QRect area = h.window()->frameGeometry().united(QRect(h.window()->position(), QSize(1, 1)));
    QPixmap shot = screen->grabWindow(0);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.copy(area.isValid() ? area : shot.rect())
                .save(screens::screensDir() + "/interface_" + name + ".png"));
}

// Scans and waits for the drop-down to hold the fake's two networks.
bool scanned(PageHarness& h)
{
    if (!pageview::clickIn(h, kList, "scanButton"))
        return false;
    return QTest::qWaitFor([&] { return h.property("scannedWifiCombo", "count").toInt() == 3; }, kWaitMs);
}

}  // namespace

class TestInterfacePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void lteSettingsAreReadSentAndKeptSecret();
    void pageReadsAgainOnceTheModuleAnswers();
    void quietModuleKeepsPageAnswering_data();
    void quietModuleKeepsPageAnswering();
    void lteRestartLocksNavigationUntilItsResult();
    void lteStatusShowsReceptionBars();
    void lteStatusWithoutConnectionLeavesBarsWhite();
    void wifiInformationAndProfiles();
    void knownNetworkAddAndDelete();
    void wifiFailureBoxes_data();
    void wifiFailureBoxes();
    void ethernetStaticAndDhcp();
    void ethernetFailureBoxes_data();
    void ethernetFailureBoxes();
    void connectionFailureBox_data();
    void connectionFailureBox();
    void stationPageAddressesTheStation();
    void backToStartPageResetsAprioriValues();
    void lteWorkEndsWhenTheDeviceIsAway_data();
    void lteWorkEndsWhenTheDeviceIsAway();
    void applyEndsWhenTheDeviceIsAway_data();
    void applyEndsWhenTheDeviceIsAway();
    void badInputMarkedAndNothingWritten_data();
    void badInputMarkedAndNothingWritten();
    void unusedFieldsDoNotBlockApply();
    void keyDialogTakesFocusReturnAndRule();
    void scanFailureSaysSoAndKeepsTheWindow();
    void deleteRemovesTheChosenKnownNetwork();
    void fullKnownListRefusedAndSaid();
    void knownNetworkAddedAgainGetsItsNewKey();
    void olderSoftwareOffersNoNetworkSettings();
    void refusedWifiKeyPutsBackAndSaysSo();
    void ethernetRefusedAtFirstKeyWithoutReason();
    void versionUnreadIsSaidAsAFailedRead();
    void deleteWithoutChoiceSaysSo();
    void scannedNameOutsideTheRuleIsNotAdded();
    void unreadNetworkKeyShowsUnknownAndIsNotWritten_data();
    void unreadNetworkKeyShowsUnknownAndIsNotWritten();
};

// The module answers with a maintenance version that offers the network interface.
static bool startNewModule(PageHarness& h)
{
    if (!h.startModule())
        return false;
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    return PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9"));
}

void TestInterfacePages::quietModuleKeepsPageAnswering_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("silent") << "silent";
    QTest::newRow("never ending") << "never ending";
    QTest::newRow("stalled mid-reply") << "stalled mid-reply";
}

// Entering the module's interface page from the start page while the module
// takes every request but does not answer (says nothing, never ends its
// reply, or goes quiet in the middle of it): the page's reads wait off the
// window, so events posted every 150 ms are each taken within a moment, and
// after the first read without an answer the others of the entry fail at
// once. Bounds are cut to 2 s here.
void TestInterfacePages::quietModuleKeepsPageAnswering()
{
    QFETCH(QString, how);
    const quietdevice::ShortIdleBound shortBound;
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load("SelectionPage1.qml"), qPrintable(h.lastError()));
    // Once there and back with the module answering, so that what is
    // measured is the device talk, not the first build of the page.
    QVERIFY2(h.click("modeEntry0"), qPrintable(h.lastError()));
    QVERIFY(h.waitForPage(kModulePage));
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QVERIFY2(h.click("backArrow"), qPrintable(h.lastError()));
    QVERIFY(h.waitForPage("SelectionPage1.qml"));
    const fake::Reply quiet = quietdevice::reply(how, "5.0.0");
    const char* const ops[] = {"SYS.ping",      "version",          "LTE.config.read",       "LTE.service.state",
                               "Network.config", "SYS.temperature", "LTE.service.reception", "SYS.throttled",
                               "CAN.getStatus",  "Role.get"};
    for (const char* op : ops)
        h.module()->service.script(op, quiet);
    h.module()->service.clearRequests();
    TurnProbe probe;
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(h.click("modeEntry0"), qPrintable(h.lastError()));
    const qint64 clickTook = clock.elapsed();
    QVERIFY(h.waitForPage(kModulePage));
    // Long enough for a connection test, a read's bound and a status tick.
    QTest::qWait(7000);
    probe.stop();
    // Requests of the entry that reached the module, and when the last one did.
    int quietRequests = 0;
    for (const fake::Request& r : h.module()->service.requests())
        for (const char* op : ops)
            quietRequests += r.operation() == op;
    qInfo("%s: the press returned after %lld ms; the loop answered within %lld ms (%d turns); %d requests reached "
          "the module",
          QTest::currentDataTag(), clickTook, probe.longestMs(), probe.taken(), quietRequests);
    QVERIFY2(quietdevice::keptTurning(probe.longestMs()), qPrintable(QString::number(probe.longestMs())));
    QVERIFY(probe.taken() > 10);
}

// Entered while the module is off, the page says the connection failed and
// greys its controls; once the module answers the version poll again, the
// page reads everything again and its controls come back: no page stays
// greyed while its status line says "TCP-Conn OK".
void TestInterfacePages::pageReadsAgainOnceTheModuleAnswers()
{
    PageHarness h;
    QVERIFY(PageHarness::writeAddressTable(QString::fromLatin1(PageHarness::kModuleAddress),
                                           QStringLiteral("127.0.0.9")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("connectionFailedBox", "visible").toBool(), kWaitMs);
    QVERIFY(!h.property("apnField", "enabled").toBool());
    QVERIFY(!h.isVisible("forwardArrow"));

    QVERIFY(startNewModule(h));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("statusLine").contains("KORTU: TCP-Conn OK"), 3 * kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property("apnField", "enabled").toBool(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("internet"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canRate65Hz", "enabled").toBool(), kWaitMs);
    QVERIFY(h.isVisible("forwardArrow"));
    QVERIFY(!h.property("connectionFailedBox", "visible").toBool());
}

void TestInterfacePages::lteSettingsAreReadSentAndKeptSecret()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        s.lte["user"] = "alice";
        s.lte["isppw"] = "old-Secret1";
        s.lte["pin"] = "1234";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));

    QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("internet"), kWaitMs);
    QCOMPARE(h.text("dialNumberField"), QStringLiteral("*99#"));
    QCOMPARE(h.text("userNameField"), QStringLiteral("alice"));
    QCOMPARE(h.text("passwordField"), QStringLiteral("old-Secret1"));
    QCOMPARE(h.text("pinField"), QStringLiteral("1234"));
    // Password and PIN are shown masked only, and their text cannot be copied out.
    for (const char* field : {"passwordField", "pinField", "apPskField", "pskDialogField"})
        QCOMPARE(h.property(field, "echoMode").toInt(), 2 /* TextInput.Password */);

    QVERIFY(h.setText("apnField", "web.example"));
    QVERIFY(h.setText("dialNumberField", "*99***1#"));
    QVERIFY(h.setText("userNameField", "bob"));
    QVERIFY(h.setText("passwordField", "new-Secret9"));
    QVERIFY(h.setText("pinField", "4711"));
    QVERIFY2(pageview::clickIn(h, kList, "sendConfigButton"), qPrintable(h.lastError()));

    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("Set LTE-Conf successfully"), kWaitMs);
    const fake::DeviceState s = h.module()->device.state();
    QCOMPARE(s.lte.at("apn"), std::string("web.example"));
    QCOMPARE(s.lte.at("dial"), std::string("*99***1#"));
    QCOMPARE(s.lte.at("user"), std::string("bob"));
    QCOMPARE(s.lte.at("isppw"), std::string("new-Secret9"));
    QCOMPARE(s.lte.at("pin"), std::string("4711"));
    const QString feedback = h.text("lteFeedback");
    QVERIFY2(!feedback.contains("Secret") && !feedback.contains("4711") && !feedback.contains("1234"),
             qPrintable(feedback));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::lteRestartLocksNavigationUntilItsResult()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    // The modem takes its time to restart.
    h.module()->service.script("LTE.restart",
                               fake::Reply().add(fake::Event::pause(1500)).add(fake::Event::success("restarting")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QVERIFY(h.isVisible("backArrow"));
    QVERIFY(h.isVisible("forwardArrow"));
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("restart4GButton"), kWaitMs);

    QVERIFY2(pageview::clickIn(h, kList, "restart4GButton"), qPrintable(h.lastError()));
    // While the modem work runs the page cannot be left and the LTE controls rest.
    QVERIFY(!h.isVisible("backArrow"));
    QVERIFY(!h.isVisible("forwardArrow"));
    QVERIFY(!h.property("sendConfigButton", "enabled").toBool());
    QCOMPARE(h.text("lteStatusText"), QStringLiteral("4G is Inactive"));

    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("Restarted LTE-Module successfully"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("backArrow"), kWaitMs);
    QVERIFY(h.isVisible("forwardArrow"));
    QVERIFY(h.property("sendConfigButton", "enabled").toBool());
    int restarts = 0;
    for (const fake::Request& r : h.module()->service.requests())
        restarts += r.operation() == "LTE.restart";
    QCOMPARE(restarts, 1);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::lteStatusShowsReceptionBars()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) { s.lteReception = "3"; });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("lteStatusText"), QStringLiteral("4G is Active"), kWaitMs);

    QVERIFY2(pageview::clickIn(h, kList, "getStatusButton"), qPrintable(h.lastError()));
    // The press starts from "inactive" with white bars ...
    QCOMPARE(h.text("lteStatusText"), QStringLiteral("4G is Inactive"));
    QCOMPARE(colorOf(h, "lteLed"), QColor("red"));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(colorOf(h, QStringLiteral("signalBar%1").arg(i)), QColor("white"));
    // ... and the module's answer lights the LED and the first three bars.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("lteStatusText"), QStringLiteral("4G is Active"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(colorOf(h, "signalBar3"), QColor("green"), kWaitMs);
    QCOMPARE(colorOf(h, "lteLed"), QColor("green"));
    QCOMPARE(colorOf(h, "signalBar1"), QColor("green"));
    QCOMPARE(colorOf(h, "signalBar2"), QColor("green"));
    QCOMPARE(colorOf(h, "signalBar4"), QColor("white"));
    QCOMPARE(colorOf(h, "signalBar5"), QColor("white"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::lteStatusWithoutConnectionLeavesBarsWhite()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        s.lteState = "FAILED";
        s.lteReception = "0";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("currently no connection"), kWaitMs);
    QVERIFY2(pageview::clickIn(h, kList, "getStatusButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains("currently no connection"), kWaitMs);
    // A status poll reports the reception 0 as well.
    QSignalSpy reception(h.network(), SIGNAL(send_4GReception(int)));
    QVERIFY(reception.wait(kWaitMs));
    QCOMPARE(reception.last().at(0).toInt(), 0);
    QCOMPARE(h.text("lteStatusText"), QStringLiteral("4G is Inactive"));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(colorOf(h, QStringLiteral("signalBar%1").arg(i)), QColor("white"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::wifiInformationAndProfiles()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
    QCOMPARE(h.text("wifiAddressText"), QStringLiteral("192.168.1.20"));
    QCOMPARE(h.text("wifiNetmaskText"), QStringLiteral("255.255.255.0"));
    QCOMPARE(h.text("wifiProfileText"), QStringLiteral("CLI_DHCP"));
    QCOMPARE(h.text("wifiQualityText"), QStringLiteral("70%"));
    QCOMPARE(h.text("apSsidField"), QStringLiteral("KORTU"));
    QCOMPARE(h.text("apPskField"), QStringLiteral("ap-secret"));
    QVERIFY(h.property("wifiProfileApStatic", "checked").toBool());
    QVERIFY(h.property("apSsidField", "enabled").toBool());

    // Another profile disables the access-point fields without clearing them.
    QVERIFY2(pageview::clickIn(h, kList, "wifiProfileCliDhcp"), qPrintable(h.lastError()));
    QVERIFY(h.property("wifiProfileCliDhcp", "checked").toBool());
    QVERIFY(!h.property("wifiProfileApStatic", "checked").toBool());
    for (const char* f : {"apSsidField", "apPskField", "apAddressField", "apNetmaskField"})
        QVERIFY(!h.property(f, "enabled").toBool());
    QCOMPARE(h.text("apSsidField"), QStringLiteral("KORTU"));
    QCOMPARE(h.page()->property("wifiProfileIndex").toInt(), 2);

    QVERIFY(h.click("wifiProfileApStatic"));
    for (const char* f : {"apSsidField", "apPskField", "apAddressField", "apNetmaskField"})
        QVERIFY(h.property(f, "enabled").toBool());
    QCOMPARE(h.page()->property("wifiProfileIndex").toInt(), 3);

    // Add and Delete exclude each other; unchecking leaves no action.
    QVERIFY(h.click("addKnownWifi"));
    QCOMPARE(h.page()->property("knownWifiAction").toInt(), 1);
    QVERIFY(h.click("deleteKnownWifi"));
    QVERIFY(!h.property("addKnownWifi", "checked").toBool());
    QVERIFY(h.property("deleteKnownWifi", "checked").toBool());
    QCOMPARE(h.page()->property("knownWifiAction").toInt(), 2);
    QVERIFY(h.click("deleteKnownWifi"));
    QVERIFY(!h.property("deleteKnownWifi", "checked").toBool());
    QCOMPARE(h.page()->property("knownWifiAction").toInt(), 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Scan, pick a network, give its key in the dialog, add it; then delete it.
void TestInterfacePages::knownNetworkAddAndDelete()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);

    QVERIFY2(pageview::clickIn(h, kList, "scanButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.property("scannedWifiCombo", "count").toInt(), 3, kWaitMs);
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 1));
    QObject* dialog = h.find("pskDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(h.setText("pskDialogField", "home-Key-77"));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(h.text("pskLabel").startsWith("PSK: "));
    QVERIFY(h.text("pskLabel").size() > 5);
    QVERIFY(!h.text("pskLabel").contains("home-Key-77"));

    QVERIFY(h.click("addKnownWifi"));
    // The busy indicator turns from the click to the result; a quick device
    // may answer before the click returns, so its turning on is recorded.
    QSignalSpy wifiBusy(h.find("wifiBusy"), SIGNAL(runningChanged()));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(wifiBusy.count() >= 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(wifiKey(h, "client.ssid0")), QStringLiteral("home"), kWaitMs);
    QCOMPARE(QString::fromStdString(wifiKey(h, "client.psk0")), QStringLiteral("home-Key-77"));
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QStringLiteral("home\n"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("wifiBusy", "running").toBool(), kWaitMs);
    QCOMPARE(h.module()->device.state().applies, 1);

    QTRY_VERIFY(h.find("knownWifi0"));
    QVERIFY2(pageview::clickIn(h, kList, "knownWifi0"), qPrintable(h.lastError()));
    QVERIFY(h.click("deleteKnownWifi"));
    QVERIFY(h.click("applyWifiButton"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(wifiKey(h, "client.ssid0")), QString(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QString(), kWaitMs);
    QCOMPARE(h.module()->device.state().applies, 2);

    // Choosing the empty entry forgets the key.
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 0));
    QCOMPARE(h.text("pskLabel"), QStringLiteral("PSK: "));
    QCOMPARE(h.page()->property("scannedPsk").toString(), QString());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::wifiFailureBoxes_data()
{
    QTest::addColumn<bool>("shortKey");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("otherBox");
    QTest::addColumn<int>("applies");
    // A 5-character access-point key is refused by the page, which names
    // the field, before anything is written.
    QTest::newRow("inputs refused") << true << "inputProblemBox" << "wifiConfigFailedBox" << 0;
    QTest::newRow("apply failed") << false << "wifiApplyFailedBox" << "wifiConfigFailedBox" << 0;
}

void TestInterfacePages::wifiFailureBoxes()
{
    QFETCH(bool, shortKey);
    QFETCH(QString, box);
    QFETCH(QString, otherBox);
    QFETCH(int, applies);
    PageHarness h;
    QVERIFY(startNewModule(h));
    if (!shortKey)
        h.module()->service.script("Network.config.apply", fake::Reply::fail("apply refused"));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    if (shortKey)
        QVERIFY(h.setText("apPskField", "12345"));
    QVERIFY(!h.property(box, "visible").toBool());
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property(box, "visible").toBool(), kWaitMs);
    QVERIFY(!h.property(otherBox, "visible").toBool());
    QVERIFY(!h.property("wifiBusy", "running").toBool());
    QCOMPARE(h.module()->device.state().applies, applies);
    if (shortKey)
        QCOMPARE(QString::fromStdString(wifiKey(h, "ap.psk")), QStringLiteral("ap-secret"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::ethernetStaticAndDhcp()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QCOMPARE(h.text("ethNetmaskText"), QStringLiteral("255.0.0.0"));
    QCOMPARE(h.text("ethLinkLocalText"), QStringLiteral("169.254.1.2"));
    QCOMPARE(h.text("ethProfileText"), QStringLiteral("DHCP"));
    QVERIFY(h.property("ethProfileDhcp", "checked").toBool());
    QVERIFY(!h.property("ethStaticAddressField", "enabled").toBool());
    QCOMPARE(h.text("ethStaticAddressField"), QStringLiteral("192.168.77.1"));

    QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
    QVERIFY(h.property("ethStaticAddressField", "enabled").toBool());
    QVERIFY(h.setText("ethStaticAddressField", "192.168.77.9"));
    QSignalSpy ethBusy(h.find("ethBusy"), SIGNAL(runningChanged()));
    QSignalSpy ethRead(h.network(), SIGNAL(gotETHConfiguration()));
    QVERIFY(h.click("applyEthButton"));
    QTRY_VERIFY_WITH_TIMEOUT(ethBusy.count() >= 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(ethKey(h, "static.address")), QStringLiteral("192.168.77.9"),
                              kWaitMs);
    QCOMPARE(QString::fromStdString(ethKey(h, "profile")), QStringLiteral("STATIC"));
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("ethBusy", "running").toBool(), kWaitMs);
    QCOMPARE(h.module()->device.state().applies, 1);
    // The page reads the settings back after the apply; the next click comes
    // after that read, as a user's would, or the read would undo it.
    QTRY_VERIFY_WITH_TIMEOUT(ethRead.count() >= 1, kWaitMs);

    QVERIFY(h.click("ethProfileDhcp"));
    QVERIFY(!h.property("ethStaticAddressField", "enabled").toBool());
    QVERIFY(h.click("applyEthButton"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(ethKey(h, "profile")), QStringLiteral("DHCP"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().applies, 2, kWaitMs);
    QVERIFY(!h.property("ethConfigFailedBox", "visible").toBool());
    QVERIFY(!h.property("ethApplyFailedBox", "visible").toBool());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::ethernetFailureBoxes_data()
{
    QTest::addColumn<bool>("emptyNetmask");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("otherBox");
    // An empty netmask for the static profile is refused by the page itself,
    // which names the field; nothing is sent.
    QTest::newRow("inputs refused") << true << "inputProblemBox" << "ethConfigFailedBox";
    QTest::newRow("apply failed") << false << "ethApplyFailedBox" << "ethConfigFailedBox";
}

void TestInterfacePages::ethernetFailureBoxes()
{
    QFETCH(bool, emptyNetmask);
    QFETCH(QString, box);
    QFETCH(QString, otherBox);
    PageHarness h;
    QVERIFY(startNewModule(h));
    if (!emptyNetmask)
        h.module()->service.script("Network.config.apply", fake::Reply::fail("apply refused"));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
    if (emptyNetmask)
        QVERIFY(h.setText("ethStaticNetmaskField", ""));
    QVERIFY(h.click("applyEthButton"));
    QTRY_VERIFY_WITH_TIMEOUT(h.property(box, "visible").toBool(), kWaitMs);
    QVERIFY(!h.property(otherBox, "visible").toBool());
    QVERIFY(!h.property("ethBusy", "running").toBool());
    QCOMPARE(h.module()->device.state().applies, 0);
    // After a failed apply the page shows the device's actual state again.
    if (!emptyNetmask)
        QTRY_COMPARE_WITH_TIMEOUT(h.text("ethStaticNetmaskField"), QStringLiteral("255.255.255.0"), kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::connectionFailureBox_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("module") << kModulePage << "TCP-Connection to your KORTU-Module failed!"
                            << "Please check your WLAN or Ethernet settings";
    QTest::newRow("station") << kStationPage << "TCP-Connection to your RTCM-Station failed!"
                             << "Please check your WLAN or Ethernet settings.";
}

// The fake device is stopped: the page learns it two seconds after its reads.
void TestInterfacePages::connectionFailureBox()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, text);
    PageHarness h;
    QVERIFY(h.startModule());
    QVERIFY(h.startStation());
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
    h.module()->stop();
    h.station()->stop();
    QVERIFY2(h.load(page), qPrintable(h.lastError()));
    QVERIFY(h.isVisible("forwardArrow"));
    QVERIFY(!h.property("connectionFailedBox", "visible").toBool());

    QTRY_VERIFY_WITH_TIMEOUT(h.property("connectionFailedBox", "visible").toBool(), kWaitMs);
    QCOMPARE(h.property("connectionFailedBox", "title").toString(), title);
    QCOMPARE(h.property("connectionFailedBox", "text").toString(), text);
    QVERIFY(!h.isVisible("forwardArrow"));
    QVERIFY(h.isVisible("backArrow"));
    for (const char* c : {"sendConfigButton", "restart4GButton", "getStatusButton", "apnField", "passwordField"})
        QVERIFY2(!h.property(c, "enabled").toBool(), c);
    // Nothing was read: the information texts say "N/A" and no profile is chosen.
    for (const char* t : {"wifiProfileText", "wifiSsidText", "wifiQualityText", "ethAddressText", "ethLinkLocalText"})
        QCOMPARE(h.text(t), QStringLiteral("N/A"));
    for (const char* b : {"wifiProfileOff", "wifiProfileCliStatic", "wifiProfileCliDhcp", "wifiProfileApStatic",
                          "ethProfileOff", "ethProfileDhcp", "ethProfileStatic"})
        QVERIFY2(!h.property(b, "checked").toBool(), b);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::stationPageAddressesTheStation()
{
    PageHarness h;
    QVERIFY(h.startStation());
    h.station()->service.script("version", fake::Reply::ok("5.0.0"));
    h.station()->device.modify([](fake::DeviceState& s) { s.lte["apn"] = "station.apn"; });
    QVERIFY(PageHarness::writeAddressTable(QStringLiteral("127.0.0.9"), h.stationAddress()));
    QVERIFY2(h.load(kStationPage), qPrintable(h.lastError()));

    QCOMPARE(h.text("pageTitle"), QStringLiteral("Interface Settings of Zelvo RTCM-Station"));
    QCOMPARE(h.text("feedbackHeading"), QStringLiteral("RTCM-Station Feedback:"));
    QVERIFY(!h.find("canSection"));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("station.apn"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);

    QVERIFY2(pageview::clickIn(h, kList, "restart4GButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.station()->device.state().lteRestarts, 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("backArrow"), kWaitMs);

    QVERIFY(h.click("forwardArrow"));
    QVERIFY(h.waitForPage("SelectionPage3_RTCM_Antenna.qml"));
    PageHarness::takeQmlWarnings();  // the next page is not this test's business
}

void TestInterfacePages::backToStartPageResetsAprioriValues()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QObject* g = pageview::globals(h);
    QVERIFY(g);
    const QStringList values{"ref_north_apriori", "ref_east_apriori", "ref_down_apriori", "ref_length_apriori"};
    const QStringList sigmas{"ref_north_apriori_sigma", "ref_east_apriori_sigma", "ref_down_apriori_sigma",
                             "ref_length_apriori_sigma"};
    const QStringList switches{"ref_north_apriori_active", "ref_east_apriori_active", "ref_down_apriori_active",
                               "ref_length_apriori_active", "upvel_active", "headvel_active"};
    for (const QString& m : values)
        QVERIFY(g->setProperty(qPrintable(m), 12.5));
    for (const QString& m : sigmas)
        QVERIFY(g->setProperty(qPrintable(m), 0.1));
    for (const QString& m : switches)
        QVERIFY(g->setProperty(qPrintable(m), true));
    QVERIFY(g->setProperty("kortu_att_dim", 2));
    QVERIFY(g->setProperty("valueAX", 33.0));

    QVERIFY(h.click("backArrow"));
    QVERIFY(h.waitForPage("SelectionPage1.qml"));
    for (const QString& m : values)
        QCOMPARE(g->property(qPrintable(m)).toDouble(), 0.0);
    for (const QString& m : sigmas)
        QCOMPARE(g->property(qPrintable(m)).toDouble(), 0.02);
    for (const QString& m : switches)
        QVERIFY2(!g->property(qPrintable(m)).toBool(), qPrintable(m));
    // Other choices stay.
    QCOMPARE(g->property("kortu_att_dim").toInt(), 2);
    QCOMPARE(g->property("valueAX").toDouble(), 33.0);
    PageHarness::takeQmlWarnings();
}

void TestInterfacePages::lteWorkEndsWhenTheDeviceIsAway_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("failure");  // what the feedback says while the device is away
    QTest::addColumn<QString>("success");  // ... and once it answers again ("" for the status)
    QTest::newRow("send config") << "sendConfigButton" << "Set LTE-Conf failed" << "Set LTE-Conf successfully";
    QTest::newRow("restart") << "restart4GButton" << "Restart of LTE-Module failed"
                             << "Restarted LTE-Module successfully";
    QTest::newRow("status") << "getStatusButton"
                            << "The current state of the LTE system could not be determined" << "";
}

// The device goes away after the page has read it: LTE work ends with its
// failure in the feedback, the arrows and controls come back, and the same
// button works once the device answers again.
void TestInterfacePages::lteWorkEndsWhenTheDeviceIsAway()
{
    QFETCH(QString, button);
    QFETCH(QString, failure);
    QFETCH(QString, success);
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("internet"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("lteStatusText"), QStringLiteral("4G is Active"), kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));

    h.module()->stop();
    QVERIFY2(pageview::clickIn(h, kList, button), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains(failure), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("backArrow"), kWaitMs);
    QVERIFY(h.isVisible("forwardArrow"));
    for (const char* c : {"sendConfigButton", "restart4GButton", "getStatusButton", "apnField"})
        QVERIFY2(h.property(c, "enabled").toBool(), c);

    QVERIFY(h.module()->start());
    QVERIFY2(pageview::clickIn(h, kList, button), qPrintable(h.lastError()));
    if (success.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(h.text("lteStatusText"), QStringLiteral("4G is Active"), kWaitMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(h.text("lteFeedback").contains(success), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("backArrow"), kWaitMs);
    QVERIFY(h.isVisible("forwardArrow"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::applyEndsWhenTheDeviceIsAway_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("box");
    QTest::newRow("Wi-Fi") << "applyWifiButton" << "wifiBusy" << "wifiApplyFailedBox";
    QTest::newRow("Ethernet") << "applyEthButton" << "ethBusy" << "ethApplyFailedBox";
}

// An apply against a device that went away ends with the apply box, and the
// busy indicator stops.
void TestInterfacePages::applyEndsWhenTheDeviceIsAway()
{
    QFETCH(QString, button);
    QFETCH(QString, busy);
    QFETCH(QString, box);
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));

    h.module()->stop();
    QVERIFY(!h.property(box, "visible").toBool());
    QVERIFY2(pageview::clickIn(h, kList, button), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property(box, "visible").toBool(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property(busy, "running").toBool(), kWaitMs);
    QCOMPARE(h.module()->device.state().applies, 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestInterfacePages::badInputMarkedAndNothingWritten_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byKeys");  // else set as pasted (control characters)
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shot");  // picture of the marked section ("": none)
    const QString nihon = QString::fromUtf8("日本日本日本日本日本日");  // 33 bytes
    QTest::newRow("AP SSID empty") << "apSsidField" << "" << true << "AP-static SSID" << "wifi_bad_input";
    QTest::newRow("AP SSID of 33 bytes") << "apSsidField" << nihon << true << "AP-static SSID" << "";
    QTest::newRow("AP SSID of 5000 characters") << "apSsidField" << QString(5000, 's') << false << "AP-static SSID"
                                                << "";
    QTest::newRow("AP SSID with a tab") << "apSsidField" << "KORTU\tAP" << false << "AP-static SSID" << "";
    QTest::newRow("AP key of 7") << "apPskField" << "1234567" << true << "AP-static PSK" << "";
    QTest::newRow("AP key of 64") << "apPskField" << QString(64, 'k') << true << "AP-static PSK" << "";
    QTest::newRow("AP key not ASCII") << "apPskField" << QString::fromUtf8("pässwörd€1") << true << "AP-static PSK"
                                      << "";
    QTest::newRow("AP address 0.0.0.0") << "apAddressField" << "0.0.0.0" << true << "AP-static IP" << "";
    QTest::newRow("AP address 255.255.255.255") << "apAddressField" << "255.255.255.255" << true << "AP-static IP"
                                                << "";
    QTest::newRow("AP netmask 0.0.0.0") << "apNetmaskField" << "0.0.0.0" << true << "AP-static Netmask" << "";
    QTest::newRow("Ethernet address 0.0.0.0") << "ethStaticAddressField" << "0.0.0.0" << true << "Static IP"
                                              << "eth_bad_input";
    QTest::newRow("Ethernet address 255.255.255.255") << "ethStaticAddressField" << "255.255.255.255" << true
                                                      << "Static IP" << "";
    QTest::newRow("Ethernet netmask 0.0.0.0") << "ethStaticNetmaskField" << "0.0.0.0" << true << "Static Netmask"
                                              << "";
}

// A wrong value is marked as it is typed, with a hint that names the field;
// Apply names it in a box and nothing reaches the device.
void TestInterfacePages::badInputMarkedAndNothingWritten()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byKeys);
    QFETCH(QString, named);
    QFETCH(QString, shot);
    const bool wifi = field.startsWith("ap");
    const QString hint = wifi ? "wifiHint" : "ethHint";
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    if (!wifi)
        QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
    QVERIFY(pageview::scrollTo(h, kList, field));
    QVERIFY(h.property(field, "valid").toBool());
    QCOMPARE(h.text(hint), QString());

    if (byKeys)
        QVERIFY(typeAny(h, field, typed));
    else
        QVERIFY(h.setText(field, typed));
    // Marked as typed, before any Apply; the field keeps the text.
    QCOMPARE(h.text(field), typed);
    QVERIFY(!h.property(field, "valid").toBool());
    QVERIFY2(h.text(hint).startsWith(named + ":"), qPrintable(h.text(hint)));
    if (!shot.isEmpty()) {
        // More wrong fields of the section are marked alike.
        QVERIFY(typeAny(h, wifi ? "apNetmaskField" : "ethStaticNetmaskField", "0.0.0.0"));
        if (wifi)
            QVERIFY(typeAny(h, "apPskField", "1234567"));
        QVERIFY(pageview::scrollTo(h, kList, wifi ? "wifiSection" : "ethSection"));
        shoot(h, shot);
    }

    const int requests = networkRequests(h);
    QVERIFY2(pageview::clickIn(h, kList, wifi ? "applyWifiButton" : "applyEthButton"), qPrintable(h.lastError()));
    QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
    const QString message = h.property("inputProblemBox", "text").toString();
    QVERIFY2(message.contains("Please correct " + named + ":"), qPrintable(message));
    QVERIFY(!h.property(wifi ? "wifiBusy" : "ethBusy", "running").toBool());
    // The apply would have written on the click; the device heard nothing.
    QCOMPARE(networkRequests(h), requests);
    QCOMPARE(networkWrites(h), 0);
    QCOMPARE(h.module()->device.state().applies, 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Fields the chosen profile does not use neither block Apply nor are named:
// the device's own static texts (here no IPv4 address) stay as they are.
void TestInterfacePages::unusedFieldsDoNotBlockApply()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        s.network["ETH"]["static.address"] = "fe80::1";
        s.network["ETH"]["static.netmask"] = "64";
        s.network["WIFI"]["profile"] = "CLI_DHCP";
        s.network["WIFI"]["static.address"] = "fe80::2";
        s.network["WIFI"]["ap.ssid"] = "";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethStaticAddressField"), QStringLiteral("fe80::1"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apAddressField"), QStringLiteral("fe80::2"), kWaitMs);
    QVERIFY(h.property("ethProfileDhcp", "checked").toBool());
    QVERIFY(h.property("wifiProfileCliDhcp", "checked").toBool());
    // Greyed out, so not marked.
    for (const char* f : {"ethStaticAddressField", "ethStaticNetmaskField", "apAddressField", "apSsidField"})
        QVERIFY2(h.property(f, "valid").toBool(), f);
    QCOMPARE(h.text("wifiHint"), QString());
    QCOMPARE(h.text("ethHint"), QString());

    QVERIFY2(pageview::clickIn(h, kList, "applyEthButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().applies, 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("ethBusy", "running").toBool(), kWaitMs);
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().applies, 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("wifiBusy", "running").toBool(), kWaitMs);
    for (const char* box : {"inputProblemBox", "ethConfigFailedBox", "wifiConfigFailedBox"})
        QVERIFY2(!h.property(box, "visible").toBool(), box);
    QCOMPARE(ethKey(h, "profile"), std::string("DHCP"));
    QCOMPARE(ethKey(h, "static.address"), std::string("fe80::1"));
    QCOMPARE(wifiKey(h, "profile"), std::string("CLI_DHCP"));
    QCOMPARE(wifiKey(h, "static.address"), std::string("fe80::2"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The key dialog opens with the focus in its field, marks a key that breaks
// the rule as it is typed, and Return accepts; such a key adds nothing.
void TestInterfacePages::keyDialogTakesFocusReturnAndRule()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
    QVERIFY(scanned(h));
    QVERIFY(h.click("addKnownWifi"));
    const auto enterKey = [&](int entry, const QString& key) {
        QVERIFY(pageview::choose(h, "scannedWifiCombo", entry));
        QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
        QTRY_VERIFY(h.property("pskDialogField", "activeFocus").toBool());
        // Typed straight away, without a click into the field.
        for (const QChar c : key)
            QTest::sendKeyEvent(QTest::Click, h.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(h.text("pskDialogField"), key);
    };

    // Return and Ok with a key its rule refuses keep the dialog open with
    // the rule said; so does Ok with no key at all.
    enterKey(1, QString::fromUtf8("pässwörd€1"));
    QVERIFY(!h.property("pskDialogField", "valid").toBool());
    QVERIFY(h.isVisible("pskDialogHint"));
    shoot(h, "key_dialog_bad_key");
    QTest::keyClick(h.window(), Qt::Key_Return);
    QVERIFY(h.click("pskOkButton"));
    QTest::qWait(100);
    QVERIFY(h.property("pskDialog", "visible").toBool());
    QCOMPARE(h.text("pskDialogHint"),
             QStringLiteral("A WiFi key has 8 to 63 printable ASCII characters (no umlauts or other signs)."));
    QCOMPARE(h.page()->property("scannedPsk").toString(), QString());
    QVERIFY(h.setText("pskDialogField", ""));
    QVERIFY(!h.isVisible("pskDialogHint"));
    QVERIFY(h.click("pskOkButton"));
    QTest::qWait(100);
    QVERIFY(h.property("pskDialog", "visible").toBool());
    QVERIFY(h.isVisible("pskDialogHint"));
    QVERIFY(!h.property("pskDialogField", "valid").toBool());
    QCOMPARE(networkWrites(h), 0);
    QMetaObject::invokeMethod(h.find("pskDialog"), "reject");
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
    h.window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), h.window());

    enterKey(2, QStringLiteral("office-Key-1"));
    QVERIFY(h.property("pskDialogField", "valid").toBool());
    QVERIFY(!h.isVisible("pskDialogHint"));
    QTest::keyClick(h.window(), Qt::Key_Return);
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
    QCOMPARE(h.text("pskLabel"), QStringLiteral("PSK: ********"));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(wifiKey(h, "client.ssid0")), QStringLiteral("office"), kWaitMs);
    QCOMPARE(wifiKey(h, "client.psk0"), std::string("office-Key-1"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A scan the device never answers runs off the GUI thread: the click
// returns at once with the busy indicator turning, and the end of the idle
// bound says the scan failed; the networks listed before stay.
void TestInterfacePages::scanFailureSaysSoAndKeepsTheWindow()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
    QVERIFY(scanned(h));
    QVERIFY(!h.property("scanBusy", "running").toBool());

    fake::Reply silent;
    silent.silenceMs = -1;
    h.module()->service.script("Network.wifi.scan", silent);
    KortuRequest::setTransferIdleTimeoutMillis(1500);
    QVERIFY(h.click("scanButton"));
    QVERIFY(h.property("scanBusy", "running").toBool());
    QCOMPARE(h.text("scanMessage"), QStringLiteral("Scanning ..."));
    QVERIFY(!h.property("scanButton", "enabled").toBool());
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shoot(h, "scan_running");
    QTRY_COMPARE_WITH_TIMEOUT(h.text("scanMessage"), QStringLiteral("The scan failed: no list came from the device."),
                              kWaitMs);
    KortuRequest::setTransferIdleTimeoutMillis(30000);
    QVERIFY(!h.property("scanBusy", "running").toBool());
    QVERIFY(h.property("scanButton", "enabled").toBool());
    QCOMPARE(h.property("scannedWifiCombo", "count").toInt(), 3);
    shoot(h, "scan_failed");

    // A scan that finds nothing says so too.
    h.module()->service.clearScripts();
    h.module()->device.modify([](fake::DeviceState& s) { s.scanReply = ""; });
    QVERIFY(h.click("scanButton"));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("scanMessage"), QStringLiteral("No networks found."), kWaitMs);
    QCOMPARE(h.property("scannedWifiCombo", "count").toInt(), 1);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Delete removes the known network chosen in "Known WiFis", here one out of
// range, whatever the scanned drop-down points at.
void TestInterfacePages::deleteRemovesTheChosenKnownNetwork()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        s.network["WIFI"]["client.ssid0"] = "home";
        s.network["WIFI"]["client.psk0"] = "home-Key-1";
        s.network["WIFI"]["client.ssid1"] = "office";
        s.network["WIFI"]["client.psk1"] = "office-Key-1";
        s.scanReply = "70;home\n";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QStringLiteral("home\noffice\n"),
                              kWaitMs);
    QVERIFY2(pageview::clickIn(h, kList, "scanButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.property("scannedWifiCombo", "count").toInt(), 2, kWaitMs);
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 1));
    QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
    QMetaObject::invokeMethod(h.find("pskDialog"), "reject");
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 1));
    QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
    QVERIFY(h.setText("pskDialogField", "home-Key-1"));
    QVERIFY(h.click("pskOkButton"));
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());

    QTRY_VERIFY(h.find("knownWifi1"));
    QVERIFY2(pageview::clickIn(h, kList, "knownWifi1"), qPrintable(h.lastError()));
    QCOMPARE(h.page()->property("knownWifiIndex").toInt(), 1);
    QVERIFY(h.click("deleteKnownWifi"));
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shoot(h, "delete_office_chosen");
    QVERIFY(h.click("applyWifiButton"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(wifiKey(h, "client.ssid1")), QString(), kWaitMs);
    QCOMPARE(wifiKey(h, "client.ssid0"), std::string("home"));
    QCOMPARE(wifiKey(h, "client.psk0"), std::string("home-Key-1"));
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QStringLiteral("home\n"), kWaitMs);
    QCOMPARE(h.module()->device.state().applies, 1);
    shoot(h, "delete_office_done");
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// With all ten known-network slots taken, Add says so and nothing is
// written or applied.
void TestInterfacePages::fullKnownListRefusedAndSaid()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        for (int i = 0; i < 10; ++i) {
            s.network["WIFI"]["client.ssid" + std::to_string(i)] = "net" + std::to_string(i);
            s.network["WIFI"]["client.psk" + std::to_string(i)] = "net-Key-" + std::to_string(i);
        }
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.page()->property("knownWifiText").toString().count('\n') == 10, kWaitMs);
    QVERIFY(scanned(h));
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 2));
    QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
    QVERIFY(h.setText("pskDialogField", "office-Key-1"));
    QVERIFY(h.click("pskOkButton"));
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
    QVERIFY(h.click("addKnownWifi"));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("wifiConfigFailedBox", "visible").toBool(), kWaitMs);
    const QString message = h.property("wifiConfigFailedBox", "text").toString();
    QVERIFY2(message.contains("No free slot"), qPrintable(message));
    QVERIFY(!h.property("wifiBusy", "running").toBool());
    QCOMPARE(networkWrites(h), 0);
    QCOMPARE(h.module()->device.state().applies, 0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(wifiKey(h, "client.ssid" + std::to_string(i)), "net" + std::to_string(i));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A known network added again takes its new key in its own slot.
void TestInterfacePages::knownNetworkAddedAgainGetsItsNewKey()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) {
        s.network["WIFI"]["client.ssid0"] = "office";
        s.network["WIFI"]["client.psk0"] = "office-Old-1";
    });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QStringLiteral("office\n"), kWaitMs);
    QVERIFY(scanned(h));
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 2));
    QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
    QVERIFY(h.setText("pskDialogField", "office-New-2"));
    QVERIFY(h.click("pskOkButton"));
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
    QVERIFY(h.click("addKnownWifi"));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(wifiKey(h, "client.psk0"), std::string("office-New-2"), kWaitMs);
    QCOMPARE(wifiKey(h, "client.ssid0"), std::string("office"));
    QCOMPARE(wifiKey(h, "client.ssid1"), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("wifiBusy", "running").toBool(), kWaitMs);
    QCOMPARE(h.page()->property("knownWifiText").toString(), QStringLiteral("office\n"));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The module refuses a key in the middle of the Wi-Fi write: the keys
// written before it go back, the box names the key with the module's words
// and says the earlier settings were put back, nothing is applied, and the
// page shows what the module holds.
void TestInterfacePages::refusedWifiKeyPutsBackAndSaysSo()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    const auto before = h.module()->device.state().network.at("WIFI");
    h.module()->device.refuseWrite("profile");
    QVERIFY(typeAny(h, "apSsidField", "New-AP"));
    QVERIFY(typeAny(h, "apAddressField", "192.168.50.1"));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("wifiConfigFailedBox", "visible").toBool(), kWaitMs);
    const QString said = h.property("wifiConfigFailedBox", "text").toString();
    QCOMPARE(said, QStringLiteral("The device refused the WiFi setting \"profile\": profile is locked by the "
                                  "device. The settings written before it were put back; the device holds its "
                                  "earlier WiFi settings.\nNothing has been applied."));
    QVERIFY(h.module()->device.state().network.at("WIFI") == before);
    QCOMPARE(h.module()->device.state().applies, 0);
    // The page reads again and shows what the module holds.
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apAddressField"), QStringLiteral("192.168.42.1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("wifiBusy", "running").toBool(), kWaitMs);
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shootScreen(h, "wifi_refused_put_back");
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// The module refuses the first Ethernet key without a word: nothing was
// written, so nothing is said to be put back, and the missing reason is
// said as such.
void TestInterfacePages::ethernetRefusedAtFirstKeyWithoutReason()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethStaticAddressField"), QStringLiteral("192.168.77.1"), kWaitMs);
    const auto before = h.module()->device.state().network.at("ETH");
    h.module()->device.refuseWriteSaying("static.address", "");
    QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
    QVERIFY(h.setText("ethStaticAddressField", "192.168.77.9"));
    QVERIFY(h.click("applyEthButton"));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("ethConfigFailedBox", "visible").toBool(), kWaitMs);
    QCOMPARE(h.property("ethConfigFailedBox", "text").toString(),
             QStringLiteral("The device refused the Ethernet setting \"static.address\": no reason given. "
                            "The device holds its earlier Ethernet settings.\nNothing has been applied."));
    QVERIFY(h.module()->device.state().network.at("ETH") == before);
    QCOMPARE(h.module()->device.state().applies, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!h.property("ethBusy", "running").toBool(), kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A module whose version read fails is not told that its software is too
// old: the sections say the read failed.
void TestInterfacePages::versionUnreadIsSaidAsAFailedRead()
{
    PageHarness h;
    QVERIFY(h.startModule());
    fake::Reply cut = fake::Reply::ok("5.0.0");
    cut.closeBeforeEnd = true;
    h.module()->service.script("version", cut);
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("wifiNotOffered"), kWaitMs);
    for (const char* name : {"wifiNotOffered", "ethNotOffered"}) {
        const QString said = h.text(name);
        QVERIFY2(said.startsWith("The device's software version could not be read"), qPrintable(said));
        QVERIFY2(!said.contains("does not offer") && !said.contains("Update"), qPrintable(said));
    }
    QVERIFY(!h.isVisible("applyWifiButton"));
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shoot(h, "version_unread");
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Delete ticked with no known network chosen says so and sends nothing.
void TestInterfacePages::deleteWithoutChoiceSaysSo()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) { s.network["WIFI"]["client.ssid0"] = "home"; });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.page()->property("knownWifiText").toString(), QStringLiteral("home\n"), kWaitMs);
    const int requests = networkRequests(h);
    QVERIFY2(pageview::clickIn(h, kList, "deleteKnownWifi"), qPrintable(h.lastError()));
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
    QVERIFY(h.property("inputProblemBox", "text").toString().startsWith("Choose a known network to delete\n"));
    QTest::qWait(200);
    QCOMPARE(networkRequests(h), requests);
    QCOMPARE(wifiKey(h, "client.ssid0"), std::string("home"));
    QCOMPARE(h.module()->device.state().applies, 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Scan lines ended by "\r\n" give clean names; a name that breaks the SSID
// rule is listed but asks for no key and cannot be added, with the rule said.
void TestInterfacePages::scannedNameOutsideTheRuleIsNotAdded()
{
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.modify([](fake::DeviceState& s) { s.scanReply = "70;crnet\r\n50;tab\tnet\r\n"; });
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
    QVERIFY(scanned(h));
    QVERIFY2(pageview::clickIn(h, kList, "addKnownWifi"), qPrintable(h.lastError()));
    QVERIFY(pageview::choose(h, "scannedWifiCombo", 2));
    QTest::qWait(400);
    QVERIFY(!h.property("pskDialog", "visible").toBool());
    const QString rule = QStringLiteral("\"tab\tnet\" cannot be added: an SSID has 1 to 32 bytes without control "
                                        "characters.");
    QCOMPARE(h.text("scanMessage"), rule);
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shoot(h, "scanned_name_refused");
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
    QVERIFY(h.property("inputProblemBox", "text").toString().startsWith(rule + "\n"));
    QCOMPARE(networkWrites(h), 0);
    QVERIFY(h.find("inputProblemBox")->setProperty("visible", false));
    h.window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), h.window());

    QVERIFY(pageview::choose(h, "scannedWifiCombo", 1));
    QCOMPARE(h.text("scanMessage"), QString());
    QTRY_VERIFY(h.property("pskDialog", "opened").toBool());
    QVERIFY(h.setText("pskDialogField", "crnet-Key-1"));
    QVERIFY(h.click("pskOkButton"));
    QTRY_VERIFY(!h.property("pskDialog", "visible").toBool());
    QVERIFY2(pageview::clickIn(h, kList, "applyWifiButton"), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(wifiKey(h, "client.ssid0"), std::string("crnet"), kWaitMs);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Module software older than the network interface: the page says that the
// settings are not offered and has no Apply for them.
void TestInterfacePages::olderSoftwareOffersNoNetworkSettings()
{
    PageHarness h;
    QVERIFY(h.startModule());
    h.module()->device.modify([](fake::DeviceState& s) {
        s.versions["MAINTENANCE_TOOL"] = "4.1.0";
        s.versions[""] = "4.1.0";
    });
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("wifiNotOffered"), kWaitMs);
    QVERIFY(h.isVisible("ethNotOffered"));
    QVERIFY(h.text("wifiNotOffered").contains("does not offer"));
    for (const char* c : {"applyWifiButton", "applyEthButton", "scanButton", "apSsidField", "ethStaticAddressField"})
        QVERIFY2(!h.isVisible(c), c);
    QVERIFY(pageview::scrollTo(h, kList, "wifiSection"));
    shoot(h, "older_software");
    QCOMPARE(networkWrites(h), 0);
    QVERIFY(!h.property("wifiConfigFailedBox", "visible").toBool());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}


void TestInterfacePages::unreadNetworkKeyShowsUnknownAndIsNotWritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("profileButton");
    QTest::addColumn<bool>("applied");
    // The access-point SSID in the middle of the read: with another profile
    // chosen the field is not used and the device keeps its SSID; with the
    // access point kept the empty field is refused on the page.
    QTest::newRow("WiFi ap.ssid, CLI-DHCP chosen")
        << "ap.ssid" << "apSsidField" << "wifiNetmaskText" << "wifiProfileCliDhcp" << true;
    QTest::newRow("WiFi ap.ssid, AP-STATIC kept") << "ap.ssid" << "apSsidField" << "wifiNetmaskText" << "" << false;
    QTest::newRow("Ethernet static.netmask")
        << "static.netmask" << "ethStaticNetmaskField" << "ethNetmaskText" << "ethProfileDhcp" << true;
}

// A key whose read failed shows as unknown, the section names it with the
// device's words, and an Apply never writes the failure text (nor a blank)
// for it, even when the key reads again by then.
void TestInterfacePages::unreadNetworkKeyShowsUnknownAndIsNotWritten()
{
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, info);
    QFETCH(QString, profileButton);
    QFETCH(bool, applied);
    const bool wifi = field.startsWith("ap");
    PageHarness h;
    QVERIFY(startNewModule(h));
    h.module()->device.failKey(key.toStdString());
    h.module()->device.failKey("current.netmask");
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    const QString problem = wifi ? "wifiReadProblem" : "ethReadProblem";
    QTRY_VERIFY_WITH_TIMEOUT(!h.text(problem).isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text(wifi ? "wifiSsidText" : "ethAddressText"),
                              QString::fromLatin1(wifi ? "home" : "10.0.0.5"), kWaitMs);
    QCOMPARE(h.text(field), QString());
    QCOMPARE(h.property(field, "placeholderText").toString(), QStringLiteral("unknown"));
    QCOMPARE(h.text(info), QStringLiteral("unknown"));
    const QString said = h.text(problem);
    QVERIFY2(said.contains("\"" + key + "\"") && said.contains("\"current.netmask\"") &&
                 said.contains("could not be read from the device: injected failure for " + key),
             qPrintable(said));
    QVERIFY(pageview::scrollTo(h, kList, wifi ? "wifiSection" : "ethSection"));
    shoot(h, wifi ? "wifi_unread" : "eth_unread");

    // The key reads again; the user applies what the page shows.
    h.module()->device.clearKeySwitches();
    const auto before = h.module()->device.state().network.at(wifi ? "WIFI" : "ETH");
    if (!profileButton.isEmpty())
        QVERIFY2(pageview::clickIn(h, kList, profileButton), qPrintable(h.lastError()));
    const int applies = h.module()->device.state().applies;
    QVERIFY2(pageview::clickIn(h, kList, wifi ? "applyWifiButton" : "applyEthButton"), qPrintable(h.lastError()));
    if (applied) {
        QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().applies, applies + 1, kWaitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(h.property("inputProblemBox", "visible").toBool(), kWaitMs);
        QTest::qWait(200);
        QCOMPARE(networkWrites(h), 0);
    }
    QCOMPARE(h.module()->device.state().network.at(wifi ? "WIFI" : "ETH").at(key.toStdString()),
             before.at(key.toStdString()));
    for (const fake::Request& r : h.module()->service.requests())
        QVERIFY2(r.option("-value").find("injected failure") == std::string::npos, r.option("-set").c_str());
    // Read again, the key shows its value and nothing is named.
    if (applied) {
        QTRY_COMPARE_WITH_TIMEOUT(h.text(field), QString::fromStdString(before.at(key.toStdString())), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(h.text(problem), QString(), kWaitMs);
        QCOMPARE(h.property(field, "placeholderText").toString(), QString());
    }
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

QTEST_MAIN(TestInterfacePages)
#include "tst_pages_interface.moc"
