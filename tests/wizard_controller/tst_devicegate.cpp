// One exchange at a time on the window's thread. While an exchange waits for
// a device that answers slowly, the window keeps turning but takes no press,
// key or wheel turn (a close still goes through), a read that a timer asks
// for runs once the exchange is over, and an exchange asked for inside it is
// refused unsent, with words, without the device being taken for silent.

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "devicegate.h"
#include "kortucall.h"
#include "korturequest.h"
#include "network.h"
#include "roles_support.h"

namespace
{

const std::string kAddress = "127.0.115.10";
constexpr int kSlowMs = 300;  // each reply of the device
constexpr int kWaitMs = 10000;

// A window that notes every event it is given.
class NotingWindow : public QWindow
{
public:
    QList<QEvent::Type> seen;

protected:
    bool event(QEvent *e) override
    {
        seen << e->type();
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
        // A press taken before the wait is ended by its release within it.
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        w.seen.clear();
        bool busyCursor = false;
        QList<QEvent::Type> during;
        const kortu_res_t outer = exchangeWith("Role.get", [&] {
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
            QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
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
        QVERIFY(!QGuiApplication::overrideCursor());
        for (QEvent::Type dropped : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseMove,
                                     QEvent::KeyPress, QEvent::Wheel})
            QVERIFY2(!during.contains(dropped), qPrintable(QString::number(int(dropped))));
        QCOMPARE(during.count(QEvent::MouseButtonRelease), 1); // the press from before the wait
        QVERIFY(during.contains(QEvent::Close));
        // Afterwards the window takes input again.
        w.seen.clear();
        QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(w.seen.contains(QEvent::MouseButtonPress));
        QVERIFY(w.seen.contains(QEvent::MouseButtonRelease));
        QVERIFY(w.seen.contains(QEvent::KeyPress));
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
