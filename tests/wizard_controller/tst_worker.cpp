// The job frame: inputs as dynamic properties, results queued to the GUI
// thread, finished on every path, thread and worker deleted afterwards.

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>

#include "worker.h"

namespace
{

// Upper bound for each wait in this file. The polling macros return as soon as their condition
// holds, so only a failing run takes the full ten seconds.
constexpr int kWaitMs = 10000;

// Stands in for a requester on the GUI thread.
class Requester : public QObject
{
    Q_OBJECT
public:
    QStringList outputs;
    // One entry per output, noting the thread the slot ran on; lifecycle() uses it to tell queued
    // delivery from a direct call on the job's thread.
    QList<QThread *> outputThreads;
    QStringList errors;
    int finishedCount = 0;
    WifiInfo wifiInfo;
    WifiConfiguration wifiConfiguration;

public slots:
    void onOutput(const QString &text)
    {
        outputs << text;
        outputThreads << QThread::currentThread();
    }
    void onError(const QString &err) { errors << err; }
    void onFinished() { ++finishedCount; }
    void onWifi(const WifiInfo &info, const WifiConfiguration &configuration)
    {
        wifiInfo = info;
        wifiConfiguration = configuration;
    }
};

// Both objects are deleted while a test still holds this struct. QPointer turns null on
// destruction, so the tests can poll for the deletion without touching freed memory.
struct Started {
    QPointer<Worker> worker;
    QPointer<QThread> thread;
};

// The callback fills in the result by reference, so the handles are only set if it has run by the
// time Worker::start returns.
Started startJob(const Worker::Job &job, Requester *requester, QVariantHash inputs = {})
{
    Started started;
    // An empty job is left out of the inputs, which is how lifecycle() reaches the "No job given"
    // error.
    if (job)
        inputs.insert(QLatin1String(Worker::kJobProperty), QVariant::fromValue(job));
    Worker::start(&Worker::runJob, inputs, [&](Worker *w) {
        started.worker = w;
        started.thread = w->thread();
        // With the requester as receiver, an emit from the job's thread is queued to the
        // requester's thread, and destroying the requester drops the connection.
        QObject::connect(w, &Worker::gotUpdateOutput, requester, &Requester::onOutput);
        QObject::connect(w, &Worker::error, requester, &Requester::onError);
        QObject::connect(w, &Worker::finished, requester, &Requester::onFinished);
        QObject::connect(w, &Worker::finished_GetWiFiConfiguration, requester, &Requester::onWifi);
    });
    return started;
}

} // namespace

class tst_Worker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Worker::registerMetaTypes(); }

    void lifecycle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QStringList>("errors");
        // countAntennas is not among the inputs, so property() yields an invalid QVariant,
        // !isValid() is true and arg() prints it as 1.
        QTest::newRow("job reports") << 0 << QStringList{"ip=192.168.42.1 unset=1"} << QStringList{};
        QTest::newRow("job throws") << 1 << QStringList{"before"} << QStringList{"device gone"};
        QTest::newRow("no job given") << 2 << QStringList{} << QStringList{"No job given"};
    }
    void lifecycle()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, errors);

        Worker::Job job;
        if (kind == 0) {
            job = [](Worker &w) {
                emit w.gotUpdateOutput(QStringLiteral("ip=%1 unset=%2")
                                           .arg(w.property("ip_module").toString())
                                           .arg(!w.property("countAntennas").isValid()));
            };
        } else if (kind == 1) {
            job = [](Worker &w) {
                // Emitted ahead of the throw to show that output already queued still arrives
                // along with the error.
                emit w.gotUpdateOutput(QStringLiteral("before"));
                throw std::runtime_error("device gone");
            };
        }
        Requester requester;
        const Started s = startJob(job, &requester, {{"ip_module", QStringLiteral("192.168.42.1")}});
        QVERIFY(s.worker);
        QVERIFY(s.thread);
        QVERIFY(s.thread != QThread::currentThread());

        // Polling runs the event loop that delivers the queued slots. They arrive in the order
        // posted, so once finished is counted, anything the worker emitted earlier has been
        // recorded and plain compares suffice.
        QTRY_COMPARE_WITH_TIMEOUT(requester.finishedCount, 1, kWaitMs);
        QCOMPARE(requester.outputs, outputs);
        for (QThread *t : requester.outputThreads)
            QCOMPARE(t, QThread::currentThread()); // results arrive on the requester's thread
        QCOMPARE(requester.errors, errors);
        QTRY_VERIFY_WITH_TIMEOUT(s.worker.isNull(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(s.thread.isNull(), kWaitMs);
    }

    // A page change destroys the requester while its job runs: the job goes
    // on to its end, nothing reaches the dead requester, and the thread and
    // the worker are still deleted.
    void requesterGoneWhileRunning()
    {
        QSemaphore go;
        // Written on the job's thread and read on the test's thread, hence atomic.
        std::atomic<bool> ended{false};
        auto *requester = new Requester;
        const Started s = startJob(
            [&](Worker &w) {
                // A timeout returns with ended still false, so the check below fails instead of
                // the job blocking forever.
                if (!go.tryAcquire(1, kWaitMs))
                    return;
                emit w.gotUpdateOutput(QStringLiteral("late"));
                ended = true;
            },
            requester);
        // The job is still blocked on the semaphore here, so the thread exists and the spy is
        // attached before it can go away.
        QSignalSpy threadGone(s.thread.data(), &QObject::destroyed);
        delete requester;
        go.release();
        // wait() only sees a signal emitted while it runs; the null check covers a thread that was
        // destroyed just before.
        QVERIFY(threadGone.wait(kWaitMs) || s.thread.isNull());
        QVERIFY(ended);
        QTRY_VERIFY_WITH_TIMEOUT(s.worker.isNull(), kWaitMs);
    }

    // Jobs run side by side: the first one can only end after the second.
    void jobsOverlap()
    {
        QSemaphore secondDone;
        Requester requester;
        const Started first = startJob(
            [&](Worker &w) {
                // If jobs ran one after another, the second could not release this, the wait would
                // time out and the output would read "serialised".
                const bool overlapped = secondDone.tryAcquire(1, kWaitMs);
                emit w.gotUpdateOutput(overlapped ? QStringLiteral("first") : QStringLiteral("serialised"));
            },
            &requester);
        const Started second = startJob(
            [&](Worker &w) {
                emit w.gotUpdateOutput(QStringLiteral("second"));
                // Released after the emit, so "second" is posted before the first job can emit.
                // That makes the order of outputs compared below fixed.
                secondDone.release();
            },
            &requester);
        QTRY_COMPARE_WITH_TIMEOUT(requester.finishedCount, 2, kWaitMs);
        QCOMPARE(requester.outputs, (QStringList{"second", "first"}));
        QTRY_VERIFY_WITH_TIMEOUT(first.thread.isNull() && second.thread.isNull(), kWaitMs);
    }

    // Device records are copied into queued signals, so they must be known
    // to the meta-type system by name.
    void recordsCrossThreads()
    {
        Requester requester;
        startJob(
            [](Worker &w) {
                WifiInfo info;
                info.profile = WifiProfile::CLI_DHCP;
                info.ssid = "Feld-Netz";
                WifiConfiguration configuration;
                configuration.clients[9].ssid = "last slot";
                emit w.finished_GetWiFiConfiguration(info, configuration);
            },
            &requester);
        QTRY_COMPARE_WITH_TIMEOUT(requester.finishedCount, 1, kWaitMs);
        QCOMPARE(requester.wifiInfo.profile, WifiProfile::CLI_DHCP);
        QCOMPARE(requester.wifiInfo.ssid, std::string("Feld-Netz"));
        QCOMPARE(requester.wifiConfiguration.clients[9].ssid, std::string("last slot"));
        // The Ethernet records are not sent through a signal here, so this lookup is their only
        // check.
        for (const char *name : {"WifiInfo", "WifiConfiguration", "EthernetInfo", "EthernetConfiguration"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    // The relays turn the command client's UTF-8 chunks into one signal each.
    void outputRelays()
    {
        // Lives on the test's own thread without a job, so the spies record each signal during the
        // call and no event loop is needed.
        Worker worker;
        QSignalSpy update(&worker, &Worker::gotUpdateOutput);
        QSignalSpy tuk(&worker, &Worker::gotTUKOutput);
        // The literal is split because a hex escape takes in every hex digit that follows: joined
        // up, \x9F and the "e" would be read as \x9Fe.
        const std::string chunk = "Gr\xC3\xBC\xC3\x9F"
                                  "e\npartial";
        worker.updateCallback(chunk);
        worker.updateCallback_RTCMCalib("calib");
        worker.updateCallback_TUK(chunk);
        // One signal from each of the first two relays. The newline does not split the chunk, and
        // the unfinished last line is passed on with it.
        QCOMPARE(update.size(), 2);
        QCOMPARE(update.at(0).at(0).toString(), QString::fromUtf8("Grüße\npartial"));
        QCOMPARE(update.at(1).at(0).toString(), QStringLiteral("calib"));
        QCOMPARE(tuk.size(), 1);
        QCOMPARE(tuk.at(0).at(0).toString(), QString::fromUtf8("Grüße\npartial"));
    }
};

// Provides the application object that event delivery needs.
QTEST_MAIN(tst_Worker)
#include "tst_worker.moc"
