// One user action at a time. Against a module whose every reply comes 150 ms
// late, a second press made while the first action still waits for the
// module (another CAN message, an Ethernet Apply during a Wi-Fi Apply, the
// same Apply again, Next or Back) is not taken: the module holds exactly
// what the page shows, nothing is activated in the middle of a write, no
// box says anything untrue, and the window keeps turning all along. A press
// after the wait is taken as usual.
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>

#include "devicegate.h"
#include "pageharness.h"
#include "pagestate.h"
#include "pageview.h"
#include "turnprobe.h"

namespace {

constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
constexpr int kWaitMs = 15000;
constexpr int kSlowMs = 150;

constexpr quint64 kVelNed = 0x380000ull;
constexpr quint64 kVelNedStd = 0x1C00000ull;
// RES_CODE, WEEK_TOW, POS_LLH and LATENCY on.
constexpr quint64 kMask = 0x2ull | 0xCull | 0x380ull | (1ull << 46);

QString hex16(quint64 v)
{
    return QStringLiteral("0x%1").arg(v, 16, 16, QLatin1Char('0'));
}

quint64 moduleMask(PageHarness& h)
{
    return QString::fromStdString(h.module()->device.state().can.at("solutionMask")).toULongLong(nullptr, 16);
}

// Writes of `operation`, of one interface or one key where given.
int writesOf(PageHarness& h, const std::string& operation, const std::string& iface = std::string(),
             const std::string& key = std::string())
{
    int n = 0;
    for (const fake::Request& r : h.module()->service.requests())
        n += r.operation() == operation && r.hasOption("-set") && (iface.empty() || r.option("-interface") == iface) &&
             (key.empty() || r.option("-set") == key);
    return n;
}

// Whether every network activation came after the last network write.
bool activatedOnlyAtTheEnd(PageHarness& h, int& activations)
{
    activations = 0;
    bool writeAfterActivation = false;
    for (const fake::Request& r : h.module()->service.requests()) {
        if (r.operation() == "Network.config.apply")
            ++activations;
        else if (r.operation() == "Network.config" && r.hasOption("-set") && activations > 0)
            writeAfterActivation = true;
    }
    return !writeAfterActivation;
}

}  // namespace

class TestOneAction : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void secondPressDuringAWait_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("second CAN message") << "canMessage_VEL_NED" << "canMessage_VEL_NED_STD";
        QTest::newRow("Ethernet Apply during Wi-Fi Apply") << "applyWifiButton" << "applyEthButton";
        QTest::newRow("second Wi-Fi Apply") << "applyWifiButton" << "applyWifiButton";
        QTest::newRow("Next during a Wi-Fi Apply") << "applyWifiButton" << "forwardArrow";
        QTest::newRow("Back during a CAN write") << "canMessage_VEL_NED" << "backArrow";
    }
    void secondPressDuringAWait();
    void typedKeysArriveOrThePageSaysItWaits_data();
    void typedKeysArriveOrThePageSaysItWaits();
    void closeDuringAWriteFinishesItFirst();
};

void TestOneAction::secondPressDuringAWait()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const bool can = first.startsWith("canMessage_");
    PageHarness h;
    QVERIFY(h.startModule());
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    h.module()->device.modify([](fake::DeviceState& s) { s.can["solutionMask"] = hex16(kMask).toStdString(); });
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canRate65Hz", "enabled").toBool(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(h.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(h.property("canMessage_VEL_NED", "enabled").toBool(), kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    // What each Apply would write.
    QVERIFY(pageview::typeIn(h, kList, "apSsidField", "New-AP"));
    QVERIFY2(pageview::clickIn(h, kList, "ethProfileStatic"), qPrintable(h.lastError()));
    QVERIFY(h.setText("ethStaticAddressField", "192.168.77.9"));
    const fake::DeviceState before = h.module()->device.state();

    // From here on every reply comes late.
    fake::FakeDevice& device = h.module()->device;
    h.module()->service.setHandler([&device](const fake::Request& r) {
        fake::Reply reply = device.handler()(r);
        reply.silenceMs = kSlowMs;
        return reply;
    });
    h.module()->service.clearRequests();

    // The second press, made once the first action waits for the module,
    // and twice more while it still waits, as an impatient user does.
    int pressesWhileWaiting = 0;
    bool busyCursor = false;
    size_t requestsBeforeSecond = 0;
    QElapsedTimer sincePress;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!DeviceGate::busyHere() || h.module()->service.requestCount() < 2)
            return;
        if (pressesWhileWaiting == 3 || (pressesWhileWaiting > 0 && sincePress.elapsed() < 300))
            return;
        if (pressesWhileWaiting++ == 0) {
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
            requestsBeforeSecond = h.module()->service.requestCount();
        }
        sincePress.start();
        if (second.startsWith("apply") || second.startsWith("canMessage_"))
            pageview::scrollTo(h, kList, second);
        h.click(second);
    });
    TurnProbe probe;
    QVERIFY2(pageview::scrollTo(h, kList, first), qPrintable(first));
    // The second press goes in while the window waits, as the user's does.
    h.patientInput = false;
    watch.start();
    QVERIFY2(h.click(first), qPrintable(h.lastError()));
    watch.stop();
    h.patientInput = true;
    const qint64 duringWait = probe.longestMs();
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QTest::qWait(500);  // anything the second press would have started
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    probe.stop();
    qInfo("%s: %zu requests when the second press came (%d presses while waiting), %zu in all; the loop answered "
          "within %lld ms during the wait, %lld ms in all",
          QTest::currentDataTag(), requestsBeforeSecond, pressesWhileWaiting, h.module()->service.requestCount(),
          duringWait, probe.longestMs());
    QVERIFY(pressesWhileWaiting > 0);
    QVERIFY(busyCursor);
    // The action ends with the read after it: then the window takes input again.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::overrideCursor(), kWaitMs);
    // Never held for the action's late replies; a loaded machine may leave a turn waiting a while.
    QVERIFY2(duringWait < 1000, qPrintable(QString::number(duringWait)));

    // The page stayed, and no box says anything.
    QCOMPARE(h.currentPage(), QString(kModulePage));
    for (const char* box : {"wifiConfigFailedBox", "wifiApplyFailedBox", "ethConfigFailedBox", "ethApplyFailedBox",
                            "canWriteRefusedBox", "connectionFailedBox"})
        QVERIFY2(!h.property(box, "visible").toBool(), box);

    const fake::DeviceState after = h.module()->device.state();
    if (can) {
        // One write; the module holds what the boxes show.
        QCOMPARE(writesOf(h, "CAN.config.solution", std::string(), "solutionMask"), 1);
        QCOMPARE(moduleMask(h), kMask | kVelNed);
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canMessage_VEL_NED", "checked").toBool(), kWaitMs);
        QVERIFY(!h.property("canMessage_VEL_NED_STD", "checked").toBool());
        QCOMPARE(after.network, before.network);
    } else {
        // One Wi-Fi write, activated once at its end; Ethernet untouched.
        QCOMPARE(writesOf(h, "Network.config", "WIFI"), writesOf(h, "Network.config"));
        QCOMPARE(writesOf(h, "Network.config", "ETH"), 0);
        int activations = 0;
        QVERIFY(activatedOnlyAtTheEnd(h, activations));
        QCOMPARE(activations, 1);
        QCOMPARE(after.applies, before.applies + 1);
        QCOMPARE(writesOf(h, "Network.config", "WIFI", "ap.ssid"), 1);
        QCOMPARE(after.network.at("WIFI").at("ap.ssid"), std::string("New-AP"));
        QCOMPARE(after.network.at("ETH"), before.network.at("ETH"));
        QCOMPARE(moduleMask(h), kMask);
    }

    // After the wait the window takes the user's press again.
    if (second == "canMessage_VEL_NED_STD") {
        QVERIFY2(pageview::clickIn(h, kList, second), qPrintable(h.lastError()));
        QVERIFY(h.module()->service.waitForIdle(kWaitMs));
        QCOMPARE(moduleMask(h), kMask | kVelNed | kVelNedStd);
        QVERIFY(h.property(second, "checked").toBool());
    } else if (second == "applyEthButton") {
        QVERIFY2(pageview::clickIn(h, kList, second), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.module()->device.state().network.at("ETH").at("static.address"),
                                  std::string("192.168.77.9"), kWaitMs);
    }
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A user who clicks into a field and types, a key every 100 ms, while the
// page reads the module on entry or after an Apply, the module answering
// each request `delay` ms late. A key typed while the field looks live (no
// "Waiting for the module" layer over the page, the field enabled) arrives
// in the field; while the window takes no input, the layer says so in words.
void TestOneAction::typedKeysArriveOrThePageSaysItWaits_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("delay");
    for (const char *moment : {"interface page entry", "rover dimensions entry", "after a WiFi Apply"})
        for (int delay : {150, 400, 1000})
            QTest::addRow("%s, %d ms", moment, delay) << QString::fromLatin1(moment) << delay;
}

void TestOneAction::typedKeysArriveOrThePageSaysItWaits()
{
    QFETCH(QString, moment);
    QFETCH(int, delay);
    const bool rover = moment.startsWith("rover");
    const bool apply = moment.startsWith("after");
    const QString field = rover ? "antenna1X" : apply ? "apSsidField" : "apnField";
    PageHarness h;
    QVERIFY(h.startModule());
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    h.module()->device.setProperty("Navigation.tuk.rcv1.posBody.x", 0, "0.125");
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    if (rover) {
        QVERIFY(h.load("StateSetupPage.qml"));
        QVariant ok;
        const QVariantMap state{{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}};
        QVERIFY(
            QMetaObject::invokeMethod(h.page(), "apply", Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, state)));
    } else if (apply) {
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
        QVERIFY(h.module()->service.waitForIdle(kWaitMs));
        QVERIFY(h.awaitInput());
        QVERIFY(pageview::scrollTo(h, kList, "apSsidField"));
    } else {
        QVERIFY2(h.load("SelectionPage1.qml"), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("modeEntry0"), kWaitMs);
        // The modes are known (the placeholder row before them leads nowhere).
        QTRY_VERIFY_WITH_TIMEOUT(!h.text("modeHeadline0").isEmpty(), kWaitMs);
        QVERIFY(h.module()->service.waitForIdle(kWaitMs));
        QVERIFY(h.awaitInput());
    }
    fake::FakeDevice &device = h.module()->device;
    h.module()->service.setHandler([&device, delay](const fake::Request &r) {
        fake::Reply reply = device.handler()(r);
        reply.silenceMs = delay;
        return reply;
    });

    // The user, a click or a key every 100 ms.
    int typed = 0, arrived = 0, typedLive = 0, arrivedLive = 0;
    int clicks = 0, clicksLive = 0, clicksLiveLost = 0;
    int wordsMissing = 0;
    QElapsedTimer noInputFor;
    QTimer user;
    user.setInterval(100);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QQuickItem *it = h.item(field);
        QQuickWindow *w = h.window();
        if (!it || !w || !it->isVisible())
            return;
        // The layer of the page the field is on (the page left may still
        // stand while the new one is made).
        QQuickItem *pageRoot = it;
        while (pageRoot->parentItem() && pageRoot->parentItem()->objectName() != QLatin1String("dialLoader"))
            pageRoot = pageRoot->parentItem();
        QObject *waitLayer = pageRoot->findChild<QObject *>(QStringLiteral("waitLayer"));
        QObject *waitText = pageRoot->findChild<QObject *>(QStringLiteral("waitText"));
        const bool layer = waitLayer && waitLayer->property("visible").toBool();
        const bool live = !layer && it->isEnabled();
        if (layer) {
            if (!noInputFor.isValid())
                noInputFor.start();
            if (noInputFor.elapsed() > 300 && (!waitText || waitText->property("text").toString().isEmpty()))
                ++wordsMissing;
        } else {
            noInputFor.invalidate();
        }
        if (!it->hasActiveFocus()) {
            const QPoint at = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
            ++clicks;
            clicksLive += live;
            clicksLiveLost += live && !it->hasActiveFocus();
            return;
        }
        const QString before = it->property("text").toString();
        QTest::keyClick(w, 'x');
        const bool in = it->property("text").toString() == before + QLatin1Char('x');
        ++typed;
        arrived += in;
        typedLive += live;
        arrivedLive += live && in;
    });
    user.start();
    if (rover)
        h.loader()->setProperty("source", QUrl(QStringLiteral("qrc:/SelectionPage5_KORTU_Rover_Dim.qml")));
    else if (apply)
        QVERIFY2(h.click("applyWifiButton"), qPrintable(h.lastError()));
    else
        QVERIFY2(h.click("modeEntry0"), qPrintable(h.lastError()));
    // Typing goes on until 30 keys are in and a few of them went in live.
    // Bounded in time, not in turns: a turn may take long inside the page's waits.
    const QDeadlineTimer bound(90000);
    QTRY_VERIFY_WITH_TIMEOUT((typed >= 30 && typedLive >= 5) || bound.hasExpired(), 90000);
    user.stop();
    qInfo("%s: %d keys typed, %d arrived; %d typed while the field looked live, %d of them arrived; "
          "%d clicks into the field, %d of them while it looked live, %d of those lost",
          QTest::currentDataTag(), typed, arrived, typedLive, arrivedLive, clicks, clicksLive,
          clicksLiveLost);
    QVERIFY2(typed >= 30 && typedLive >= 5, "the field never took the typing in 90 s");
    QCOMPARE(arrivedLive, typedLive);
    QCOMPARE(clicksLiveLost, 0);
    QCOMPARE(wordsMissing, 0);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A close asked for while the page writes the Wi-Fi settings key by key:
// the window says it finishes first and stays; the write, its activation
// and the read after it end, and then the window closes by itself. The
// module never holds a new set stored and not active.
void TestOneAction::closeDuringAWriteFinishesItFirst()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    PageHarness h;
    QVERIFY(h.startModule());
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9")));
    QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(h.text("apSsidField"), QStringLiteral("KORTU"), kWaitMs);
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QVERIFY(pageview::typeIn(h, kList, "apSsidField", "New-AP"));
    const int appliesBefore = h.module()->device.state().applies;
    fake::FakeDevice &device = h.module()->device;
    h.module()->service.setHandler([&device](const fake::Request &r) {
        fake::Reply reply = device.handler()(r);
        reply.silenceMs = kSlowMs;
        return reply;
    });
    h.module()->service.clearRequests();

    // The close comes once the first settings are written.
    bool closeAsked = false, stayed = false;
    QString said;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closeAsked || writesOf(h, "Network.config", "WIFI") < 3)
            return;
        closeAsked = true;
        h.window()->close();
        stayed = h.window()->isVisible();
        said = h.text("waitText");
    });
    QVERIFY(pageview::scrollTo(h, kList, "applyWifiButton"));
    watch.start();
    QVERIFY2(h.click("applyWifiButton"), qPrintable(h.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(closeAsked, kWaitMs);
    watch.stop();
    QVERIFY(stayed);
    QVERIFY2(said.contains("closes by itself"), qPrintable(said));
    QTRY_VERIFY_WITH_TIMEOUT(!h.window()->isVisible(), 2 * kWaitMs);
    const fake::DeviceState after = h.module()->device.state();
    QCOMPARE(after.network.at("WIFI").at("ap.ssid"), std::string("New-AP"));
    int activations = 0;
    QVERIFY(activatedOnlyAtTheEnd(h, activations));
    QCOMPARE(activations, 1);
    QCOMPARE(after.applies, appliesBefore + 1);
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

QTEST_MAIN(TestOneAction)
#include "tst_pages_one_action.moc"
