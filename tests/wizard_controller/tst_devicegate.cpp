// One exchange at a time on the window's thread. While an exchange waits for
// a device that answers slowly, the window keeps turning but takes no press,
// key or wheel turn (a close still goes through), a read that a timer asks
// for runs once the exchange is over, and an exchange asked for inside it is
// refused unsent, with words, without the device being taken for silent.

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "devicegate.h"
#include "kortucall.h"
#include "korturequest.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.115.10";
constexpr int kSlowMs = 300;  // each reply of the device
constexpr int kWaitMs = 10000;

// A window that notes every event it is given, where each mouse release
// landed and which keys were released.
class NotingWindow : public QWindow
{
public:
    QList<QEvent::Type> seen;
    QList<QPoint> releasedAt;
    QList<int> keysReleased;

protected:
    bool event(QEvent *e) override
    {
        seen << e->type();
        if (e->type() == QEvent::MouseButtonRelease)
            releasedAt << static_cast<QMouseEvent *>(e)->pos();
        if (e->type() == QEvent::KeyRelease)
            keysReleased << static_cast<QKeyEvent *>(e)->key();
        return QWindow::event(e);
    }
};

kortu_res_t exchange(const char *operation)
{
    KortuCall call = KortuCall(operation).host(kAddress, 5001);
    KortuRequest request(call);
    return request.dispatchEvents([](std::string) {}, [](std::string) {});
}

// Runs `during` once, on the window's thread, while the exchange of
// `operation` waits for its slow answer.
kortu_res_t exchangeWith(const char *operation, const std::function<void()> &during)
{
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, during);
    later.start(kSlowMs / 3);
    return exchange(operation);
}

} // namespace

class tst_DeviceGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

private slots:
    void initTestCase()
    {
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
    }
    void init()
    {
        f->reset();
        // Every reply of the device comes late, as over a slow link.
        f->module.setHandler([this](const fake::Request &r) {
            fake::Reply reply = f->device.handler()(r);
            reply.silenceMs = kSlowMs;
            return reply;
        });
    }

    void exchangeInsideAnotherIsRefusedUnsent()
    {
        Network n; // the window's gate
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        kortu_res_t inner;
        bool innerRan = false;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            inner = exchange("SYS.ping");
            innerRan = true;
        });
        QVERIFY(innerRan);
        QVERIFY2(outer.success, outer.message.c_str());
        QVERIFY(!inner.success);
        QCOMPARE(QString::fromStdString(inner.message), QString::fromLatin1(DeviceGate::kBusyRefusal));
        QCOMPARE(f->operations(), std::vector<std::string>{"Role.get"});
        // Refused for being second, not for silence: the device is asked again.
        const kortu_res_t after = exchange("SYS.ping");
        QVERIFY2(after.success, after.message.c_str());
        QCOMPARE(f->operations(), (std::vector<std::string>{"Role.get", "SYS.ping"}));
    }

    // The CAN section's timers ask for reads while a write waits; each read
    // starts once the wait is over, and none is lost.
    void readAskedDuringAWaitRunsAfterIt()
    {
        Network n;
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        QSignalSpy bus(&n, &Network::get_busSpeed);
        size_t requestsDuringWait = 0;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            n.getCANBusConfiguration();
            // The read would have sent its connection test by now.
            QTest::qWait(kSlowMs / 2);
            requestsDuringWait = f->module.requestCount();
        });
        QVERIFY2(outer.success, outer.message.c_str());
        QCOMPARE(requestsDuringWait, size_t(1));
        QVERIFY(bus.wait(kWaitMs) || bus.count() > 0);
        const std::vector<std::string> ops = f->operations();
        QVERIFY(ops.size() > 1);
        QCOMPARE(ops.front(), std::string("Role.get"));
    }

    void windowTakesNoInputWhileWaiting()
    {
        Network n;
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        // The close below must not end the test program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        NotingWindow w;
        w.resize(200, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A press and a key taken before the wait are ended by their
        // releases within it, the press where the control last saw it (a
        // dragged scroll handle does not jump to where the pointer went).
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::keyPress(&w, Qt::Key_Space);
        w.seen.clear();
        w.keysReleased.clear();
        bool busyCursor = false;
        QList<QEvent::Type> during;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
            QTest::mouseMove(&w, QPoint(60, 60));
            QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
            QTest::keyRelease(&w, Qt::Key_Space);
            QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            QTest::mouseMove(&w, QPoint(30, 30));
            QTest::keyClick(&w, Qt::Key_Return);
            QTest::keyClick(&w, Qt::Key_Tab);
            QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&w, &wheel);
            QCloseEvent close;
            QCoreApplication::sendEvent(&w, &close);
            during = w.seen;
        });
        QVERIFY2(outer.success, outer.message.c_str());
        QVERIFY(busyCursor);
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
        for (QEvent::Type dropped : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseMove,
                                     QEvent::KeyPress, QEvent::Wheel})
            QVERIFY2(!during.contains(dropped), qPrintable(QString::number(int(dropped))));
        QCOMPARE(during.count(QEvent::MouseButtonRelease), 1); // the press from before the wait
        QCOMPARE(w.releasedAt, QList<QPoint>{QPoint(10, 10)});
        // Return and Tab were pressed in the wait: their releases go nowhere
        // either (a focused drop-down would open or pick on them).
        QCOMPARE(w.keysReleased, QList<int>{Qt::Key_Space});
        QVERIFY(during.contains(QEvent::Close));
        // Afterwards the window takes input again.
        w.seen.clear();
        QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(w.seen.contains(QEvent::MouseButtonPress));
        QVERIFY(w.seen.contains(QEvent::MouseButtonRelease));
        QVERIFY(w.seen.contains(QEvent::KeyPress));
    }

    // A write asked for inside another request's wait is refused unsent: it
    // says so in its own words once the wait is over (so the page sets its
    // boxes back to what the module holds after the other request), and the
    // module is not taken for silent: the next request of the step is sent.
    void writeRefusedUnsentIsSaidAndNotSilence()
    {
        Network n;
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        QSignalSpy refused(&n, &Network::canWriteRefused);
        QSignalSpy bus(&n, &Network::get_busSpeed);
        int refusedDuringWait = -1;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            n.setCANBusConfiguration(2, true, true, 0);
            refusedDuringWait = refused.count();
        });
        QVERIFY2(outer.success, outer.message.c_str());
        // A wait that ends in the turn of its refusal (a controller's pause):
        // the read asked for next in that same turn still goes to the module.
        DeviceGate::instance()->pause([&] { n.setCANBusConfiguration(2, true, true, 0); });
        // Still the same step: a device taken for silent would fail this at once.
        n.getCANBusConfiguration();
        QVERIFY(bus.wait(kWaitMs) || bus.count() > 0);
        QCOMPARE(refusedDuringWait, 0);
        QTRY_COMPARE(refused.count(), 2);
        for (const QList<QVariant> &said : refused) {
            const QString words = said.at(0).toString();
            QVERIFY2(words.startsWith(QStringLiteral("Not sent:")), qPrintable(words));
            QVERIFY2(!words.contains(QStringLiteral("did not answer")), qPrintable(words));
        }
        int busWrites = 0;
        for (const fake::Request &r : f->module.requests())
            busWrites += r.operation().rfind("CAN.config", 0) == 0 && r.hasOption("-set");
        QCOMPARE(busWrites, 0);
    }

    // An Apply holds the window from its first request until the read after
    // it has answered: its apply step and that read are part of it, so no
    // second press is taken until the page shows the result.
    void applyHoldsUntilTheReadAfterIt_data()
    {
        QTest::addColumn<bool>("statusPollMeanwhile");
        QTest::newRow("alone") << false;
        // The page's status poll fires during the write: the read it asks
        // for is put off, and running it later is no reason to let go of
        // the user's action.
        QTest::newRow("status poll during the write") << true;
    }
    void applyHoldsUntilTheReadAfterIt()
    {
        QFETCH(bool, statusPollMeanwhile);
        f->module.script("version", fake::Reply::ok("5.0.0"));
        f->module.setHandler([this](const fake::Request &r) {
            fake::Reply reply = f->device.handler()(r);
            reply.silenceMs = kSlowMs / 6;
            return reply;
        });
        DeviceGate::installForMainThread();
        DeviceGate *gate = DeviceGate::instance();
        QVERIFY(gate);
        QTRY_VERIFY(!gate->held());
        // The step that makes a controller is an action, as one a press
        // begins is: the Apply below is the user's.
        Network n;
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        // As the page does: the read after the apply's result.
        bool readAsked = false;
        QObject::connect(&n, &Network::signal_ApplyEthernetConfigurationSucceeded, &n, [&] {
            readAsked = true;
            n.getETHstatus(Network::KORTU_DEVICE);
        });
        QSignalSpy read(&n, &Network::gotETHConfiguration);
        bool releasedEarly = false;
        QObject::connect(gate, &DeviceGate::heldChanged, &n, [&](bool on) {
            if (!on && read.isEmpty())
                releasedEarly = true;
        });
        if (statusPollMeanwhile)
            QTimer::singleShot(0, &n, [&n] { n.getSystemStatus(Network::KORTU_DEVICE); });
        n.applyEthConfiguration(Network::KORTU_DEVICE, 2, QStringLiteral("192.168.77.9"),
                                QStringLiteral("255.255.255.0"));
        // Between the write and the read's answer the window stays held.
        QVERIFY(gate->held());
        QVERIFY(read.wait(kWaitMs) || read.count() > 0);
        QVERIFY(readAsked);
        QTRY_VERIFY(!gate->held());
        QVERIFY(!releasedEarly);
        QCOMPARE(f->device.state().network.at("ETH").at("static.address"), std::string("192.168.77.9"));
    }

    // Closing the window while an exchange waits quits the program's event
    // loops (that is what the last window's close comes to; a test program
    // runs no main loop that would see the close itself). The exchange still
    // comes back whole, and the rest of the step runs to its end without
    // waiting on the window. (Last: the loops stay ended.)
    void quitEndsTheLoopsOnceTheExchangeIsOver()
    {
        Network n;
        n.set_KORTU_ip(QString::fromStdString(kAddress));
        bool turnedAfterQuit = false;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            QCoreApplication::quit();
            QTimer::singleShot(0, [&] { turnedAfterQuit = true; });
        });
        QVERIFY2(outer.success, outer.message.c_str());
        const kortu_res_t rest = exchange("SYS.ping");
        QVERIFY2(rest.success, rest.message.c_str());
        QVERIFY(!turnedAfterQuit);
        QCOMPARE(f->operations(), (std::vector<std::string>{"Role.get", "SYS.ping"}));
    }
};

QTEST_MAIN(tst_DeviceGate)
#include "tst_devicegate.moc"
