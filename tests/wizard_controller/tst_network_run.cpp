// Start and stop of the positioning software through the controller, on the
// keyword path and on the job path, against the fake module (service and
// keyword server) on one loopback address; what reaches the device is checked
// in order.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

#include "korturequest.h"
#include "roles_support.h"
#include "run_fixture.h"
#include "worker.h"

using runfix::dataFolder;
using runfix::readFile;
using runfix::writeFile;

namespace {

constexpr int kWaitMs = 15000;
const char *const kAddress = "127.0.0.42";

// The operations among `all` that start with one of `prefixes`, in order.
QStringList only(const QStringList &all, const QStringList &prefixes)
{
    QStringList out;
    for (const QString &op : all) {
        for (const QString &p : prefixes) {
            if (op.startsWith(p)) {
                out << op;
                break;
            }
        }
    }
    return out;
}

// Points `network` at the fake program at `address` and sends it the
// option file, as a run's start does first; false when it never confirmed.
bool optionFileSent(Network &network, const QString &address)
{
    network.set_KORTU_ip(address);
    QSignalSpy sent(&network, &Network::configToKORTUisSended);
    network.send_ConfigFileToKORTU(Network::KORTU_DEVICE);
    return sent.count() == 1 || sent.wait(kWaitMs);
}

// Measures how long the window's event loop went without a turn while it
// lives: a timer of the main thread ticks every 20 ms.
class TurnWatch
{
public:
    TurnWatch()
    {
        m_clock.start();
        m_last = 0;
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(20);
    }
    // The longest stretch without a turn so far, up to now, in ms.
    qint64 longest() const { return qMax(m_longest, m_clock.elapsed() - m_last); }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The ways a module fails to answer: it takes the request and says nothing,
// it answers but never ends the reply, or it goes quiet in the middle of it.
fake::Reply unanswered(const QString &how)
{
    fake::Reply r = fake::Reply::ok("done");
    if (how == "silent")
        r.silenceMs = -1;
    else if (how == "never ending")
        r.neverEnd = true;
    else
        r.stallAfterBytes = 60;
    return r;
}

// The standalone fake module program, started with `args` and stopped when
// this goes; its standard output is kept.
class FakeProgram
{
public:
    explicit FakeProgram(QStringList args) : m_args(std::move(args)) {}
    ~FakeProgram()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(qEnvironmentVariable("ZELVO_BINARY_DIR") + "/run/fake_module", m_args);
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor([this] { return output().contains("listening"); }, kWaitMs);
    }
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    QStringList m_args;
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace

class tst_NetworkRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<runfix::Module> m;

    // Starts on the job path and waits for the start's report.
    void startJobPath(Network &network, int index, bool raw, bool solution, bool gui = false)
    {
        QSignalSpy started(&network, &Network::success_StartTUK);
        network.start_Zelvo_TUKSoftware_OnKORTU(index, gui, true, true, false, raw, solution);
        QVERIFY(started.wait(kWaitMs));
        QCOMPARE(started.first().first().toBool(), true);
    }

    // Stops a job-path run, fetching all its data; `problem` receives what the
    // page reads as the download ends (why it failed).
    void stopJobPathHearingProblem(Network &network, QString &problem)
    {
        QObject::connect(&network, &Network::transmission_RawData_completed, &network,
                         [&problem, n = &network] { problem = n->property("downloadProblem").toString(); });
        QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, true, true, "unused", true, true, 0), 1);
    }

private slots:
    void initTestCase() { Worker::registerMetaTypes(); }

    void init()
    {
        m = std::make_unique<runfix::Module>(kAddress);
        QVERIFY(m->start());
        QVERIFY(writeFile(dataFolder() + "/configs/ZELVO.conf", runfix::optionFileBytes()));
    }

    void cleanup()
    {
        m.reset();
        QDir(dataFolder()).removeRecursively();
    }

    // Older page flow on older module software: upload over the keyword
    // server, "STARTTUK:", then "STOPTUK" and the six files in table order.
    void keywordPath()
    {
        m->device.failCommand("Navigation.TUK.config.get");
        const QString stamp = "20260103_0815";
        auto network = m->network();
        QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
        network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QVERIFY(sent.wait(kWaitMs));
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(6, true, false, false, true, true, true);
        QVERIFY(console.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m->monitorLog().contains("cwd:" + QDir(m->appDir.path()).canonicalPath()), kWaitMs);

        for (const char *name :
             {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr", "LOGcan.ubx", "TUK_solution.bin"})
            m->keyword->setFile(("output_data/" + stamp + "/" + name).toStdString(), std::string("log ") + name);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(true, false, false, stamp, true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(m->monitorLog().contains("terminated"), kWaitMs);

        const QString base = "SENDRAWDATABACK:output_data/" + stamp + "/";
        const QStringList expected{"SENDCONFIG:" + QString::number(runfix::optionFileBytes().size()),
                                   "STARTTUK:6:-tp,2",
                                   "STOPTUK",
                                   base + "LOGrover0.ubx",
                                   base + "LOGrover1.ubx",
                                   base + "LOGrover2.ubx",
                                   base + "LOGvrs.osr",
                                   base + "LOGcan.ubx",
                                   base + "TUK_solution.bin"};
        QCOMPARE(m->keywordCommands(), expected);
        // The service set UNMANAGED before the start and again at the stop.
        QCOMPARE(only(m->operations(), {"Navigation.setMode"}),
                 QStringList({"Navigation.setMode -mode UNMANAGED", "Navigation.setMode -mode UNMANAGED"}));
    }

    // Older page flow, but the service hands over the module's option file:
    // the start takes the job path although the page says otherwise.
    void serviceFetchSelectsJobPath()
    {
        auto network = m->network();
        QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
        network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QCOMPARE(sent.count(), 1);
        QSignalSpy started(network.get(), &Network::success_StartTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, false, false, false, false, false, true);
        QVERIFY(started.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(m->keywordCommands(), QStringList{"DISABLEAUTOSTART"}, kWaitMs);
        QVERIFY(m->operations().contains("Navigation.setMode -mode TUK_1D_RTCM"));
    }

    // Newer flow: the job starts the software with the modes of the page,
    // relays the console, and the stop downloads the seven streams and puts
    // the module back into the wizard role and the autostart mode.
    void jobPath()
    {
        m->device.modify([](fake::DeviceState &s) {
            s.role = "RTCM";
            s.attachOutput = {"TUK started\n", "epoch 1\n"};
        });
        auto network = m->network();
        QSignalSpy names(network.get(), &Network::datasetNameNewApproach);
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        startJobPath(*network, 5, true, true, true);
        QCOMPARE(names.count(), 1);
        QCOMPARE(names.first().first().toString(), QString("dataset_1"));
        QTRY_VERIFY_WITH_TIMEOUT(console.count() >= 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m->keywordCommands(), QStringList{"DISABLEAUTOSTART"}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m->operations().contains("Navigation.attach"), kWaitMs);
        QStringList startOps =
            only(m->operations(), {"Navigation.TUK.properties", "Navigation.configNtripPolicy", "Navigation.TUK.config.set",
                                   "Record.setMode", "Navigation.setMode", "Navigation.attach"});
        QVERIFY2(startOps.size() >= 6, qPrintable(startOps.join(" | ")));
        QCOMPARE(startOps.at(0), QString("Navigation.TUK.properties -set externalConfig -value true -index 0"));
        QCOMPARE(startOps.at(2), "Navigation.TUK.config.set -rfile " + dataFolder() + "/configs/ZELVO.conf");
        startOps.removeAt(2);
        QCOMPARE(startOps.mid(1, 4),
                 QStringList({"Navigation.configNtripPolicy -set AUTO", "Record.setMode -mode ALL",
                              "Navigation.setMode -mode TUK_2D_RTCM", "Navigation.attach"}));
        QTRY_VERIFY_WITH_TIMEOUT(m->monitorLog().contains("args:"), kWaitMs);

        m->module->clearRequests();
        QSignalSpy fractions(network.get(), &Network::sendPercentageRawExchange);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(true, true, true, "unused", true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(fractions.count(), 7);
        QVERIFY(m->monitorLog().contains("terminated"));

        const QStringList ops = m->operations();
        QStringList streams;
        for (const QString &op : only(ops, {"Record.extractStream"}))
            streams << op.section(' ', 4, 4);
        QCOMPARE(streams, QStringList({"ARCHIVE", "LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr",
                                       "LOGcan.ubx", "TUK_solution.bin"}));
        QVERIFY(ops.contains("Role.install -name KORTU_WIZARD"));
        QCOMPARE(m->device.state().navigationMode, std::string("TUK_2D_RTCM"));
        QCOMPARE(m->device.state().ntripPolicy, std::string("AUTO"));

        const QString run = dataFolder() + "/output_data/dataset_1";
        QCOMPARE(readFile(run + "/dataset_1.zip"), QByteArray("archive of dataset_1"));
        QCOMPARE(readFile(run + "/LOGcan.ubx"), QByteArray("LOGcan.ubx of dataset_1"));
        QCOMPARE(readFile(run + "/TUK_solution.bin"), QByteArray("TUK_solution.bin of dataset_1"));
        QCOMPARE(readFile(run + "/ZELVO.conf"), runfix::optionFileBytes());
    }

    // A download on the job path from a module that goes quiet on a file
    // (in its middle, or before its first byte) and then answers no ping
    // either ends that file on the idle bound, keeping what came as ".part"
    // and saying how much; the module is asked once whether it still
    // answers, then not for the files after it (one bound is waited, not one
    // per file), each is named as not fetched, and the progress still runs
    // to its end. Whether the controller is still there or went meanwhile
    // (page left), the cut file never stands under its own name.
    void jobPathDownloadStalls_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("controllerGoes");
        QTest::newRow("service quiet mid-file") << "stalled" << false;
        QTest::newRow("service silent on a file") << "silent" << false;
        QTest::newRow("controller destroyed mid-file") << "stalled" << true;
    }
    void jobPathDownloadStalls()
    {
        QFETCH(QString, how);
        QFETCH(bool, controllerGoes);
        const runfix::ShortTransferBound bound;
        const std::string served(4000, 'r');
        const bool stalled = how == "stalled";
        auto quietAsked = std::make_shared<std::atomic<bool>>(false);
        auto pingsAfter = std::make_shared<std::atomic<int>>(0);
        m->module->setHandler([this, served, stalled, quietAsked, pingsAfter](const fake::Request &r) {
            if (r.operation() == "SYS.ping" && *quietAsked) {
                ++*pingsAfter;
                fake::Reply silent = fake::Reply::ok("pong");
                silent.silenceMs = -1;
                return silent;
            }
            if (r.operation() != "Record.extractStream" || r.option("-stream") != "LOGrover1.ubx")
                return m->device.handle(r);
            *quietAsked = true;
            fake::Reply reply =
                fake::Reply().add(fake::Event::file("outStream", served, 500)).add(fake::Event::success("extracted"));
            if (stalled)
                reply.stallAfterBytes = 2000;  // a few of the file's events, then silence
            else
                reply.silenceMs = -1;
            return reply;
        });
        auto network = m->network();
        startJobPath(*network, 5, true, true);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QSignalSpy fractions(network.get(), &Network::sendPercentageRawExchange);
        QString problem;
        stopJobPathHearingProblem(*network, problem);

        const QString run = dataFolder() + "/output_data/dataset_1";
        const QString cut = run + "/LOGrover1.ubx";
        auto extracts = [this] { return only(m->operations(), {"Record.extractStream"}).size(); };
        if (stalled) {
            // The file's first bytes are on disk (under whatever name) and the service is silent.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cut).size() > 0 || QFileInfo(cut + ".part").size() > 0,
                                     kWaitMs);
            QVERIFY(!QFileInfo::exists(cut));
        }
        if (controllerGoes) {
            network.reset();
            // The job runs to its end all the same: the quiet module's
            // request ends on the bound, the ping that follows meets silence
            // too, and nothing is asked after it.
            QTRY_COMPARE_WITH_TIMEOUT(pingsAfter->load(), 1, 4 * kWaitMs);
            QVERIFY(m->module->waitForIdle(4 * kWaitMs));
            QTest::qWait(500);  // a request after the ping would be here by now
        } else {
            QVERIFY(done.count() == 1 || done.wait(4 * kWaitMs));
            QCOMPARE(done.first().first().toBool(), false);
            QCOMPARE(network->property("success_raw_trans").toBool(), false);
            QCOMPARE(fractions.count(), 7);
            QStringList expected;
            if (stalled)
                expected << QString("LOGrover1.ubx: stopped after %1 bytes (kept as LOGrover1.ubx.part): "
                                    "the module went quiet")
                                .arg(QFileInfo(cut + ".part").size());
            else
                expected << "LOGrover1.ubx: nothing came: the module went quiet";
            for (const char *name : {"LOGrover2.ubx", "LOGvrs.osr", "LOGcan.ubx", "TUK_solution.bin"})
                expected << QString(name) + ": not fetched: the module went quiet";
            QCOMPARE(problem.split('\n'), expected);
        }
        // The archive, LOGrover0.ubx and the file the module went quiet on;
        // one ping after it.
        QCOMPARE(extracts(), 3);
        QCOMPARE(pingsAfter->load(), 1);
        QVERIFY(!QFileInfo::exists(cut));
        if (stalled) {
            const QByteArray kept = readFile(cut + ".part");
            QVERIFY(!kept.isEmpty() && kept.size() < int(served.size()));
            QCOMPARE(kept, QByteArray(kept.size(), 'r'));
        } else {
            QVERIFY(!QFileInfo::exists(cut + ".part"));
        }
        QCOMPARE(readFile(run + "/LOGrover0.ubx"), QByteArray("LOGrover0.ubx of dataset_1"));
        for (const char *name : {"LOGrover2.ubx", "TUK_solution.bin"}) {
            QVERIFY2(!QFileInfo::exists(run + "/" + name), name);
            QVERIFY2(!QFileInfo::exists(run + "/" + name + ".part"), name);
        }
    }

    // Each file of a job-path download that did not come whole is named with
    // its own reason, and the files after it are still fetched: a service that
    // closes the connection before its response ended (after its success
    // text), and one that refuses a stream. Neither stands under its own
    // name. A file the service ends as complete with no byte is whole.
    void jobPathDownloadNamesEachFailure()
    {
        m->module->setHandler([this](const fake::Request &r) {
            if (r.operation() != "Record.extractStream")
                return m->device.handle(r);
            const std::string stream = r.option("-stream");
            if (stream == "LOGrover0.ubx") {
                fake::Reply reply = fake::Reply()
                                        .add(fake::Event::file("outStream", std::string(3000, 'c'), 7))
                                        .add(fake::Event::success("extracted"));
                reply.closeBeforeEnd = true;
                return reply;
            }
            if (stream == "LOGrover2.ubx")
                return fake::Reply().add(fake::Event::failure("no such stream"));
            if (stream == "LOGcan.ubx")
                return fake::Reply().add(fake::Event::success("extracted"));
            return m->device.handle(r);
        });
        auto network = m->network();
        startJobPath(*network, 5, true, true);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QString problem;
        stopJobPathHearingProblem(*network, problem);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(
            problem.split('\n'),
            QStringList({"LOGrover0.ubx: stopped after 3000 bytes (kept as LOGrover0.ubx.part): ERROR: The "
                         "device closed the connection before its response ended",
                         "LOGrover2.ubx: no such stream"}));

        const QString run = dataFolder() + "/output_data/dataset_1";
        QVERIFY(!QFileInfo::exists(run + "/LOGrover0.ubx"));
        QCOMPARE(readFile(run + "/LOGrover0.ubx.part"), QByteArray(3000, 'c'));
        QVERIFY(!QFileInfo::exists(run + "/LOGrover2.ubx"));
        QVERIFY(!QFileInfo::exists(run + "/LOGrover2.ubx.part"));
        QCOMPARE(readFile(run + "/LOGcan.ubx"), QByteArray());
        QVERIFY(!QFileInfo::exists(run + "/LOGcan.ubx.part"));
        QCOMPARE(readFile(run + "/LOGrover1.ubx"), QByteArray("LOGrover1.ubx of dataset_1"));
        QCOMPARE(readFile(run + "/LOGvrs.osr"), QByteArray("LOGvrs.osr of dataset_1"));
        QCOMPARE(readFile(run + "/TUK_solution.bin"), QByteArray("TUK_solution.bin of dataset_1"));
    }

    // A run whose inputs recorded nothing (no CAN bus, no corrections, no
    // solution log): the module ends those files as complete with no byte.
    // Each is a whole empty file under its own name, no ".part" is left, the
    // download succeeds and the empty files are named in one line that is
    // no problem. A file the module says it does not have stays a failure
    // with its reason beside them.
    void emptyRecordingIsWholeFile_data()
    {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no CAN bus") << QStringList{"LOGcan.ubx"} << QString();
        QTest::newRow("no corrections, no CAN bus") << QStringList{"LOGvrs.osr", "LOGcan.ubx"} << QString();
        QTest::newRow("empty solution log") << QStringList{"TUK_solution.bin"} << QString();
        QTest::newRow("no CAN bus, corrections log missing")
            << QStringList{"LOGcan.ubx"} << QString("LOGvrs.osr");
    }
    void emptyRecordingIsWholeFile()
    {
        QFETCH(QStringList, empty);
        QFETCH(QString, missing);
        m->device.modify([&](fake::DeviceState &s) {
            for (const QString &name : empty)
                s.recordedStreams[name.toStdString()] = std::string();
        });
        auto network = m->network();
        startJobPath(*network, 5, true, true);
        if (!missing.isEmpty())
            m->device.modify(
                [&](fake::DeviceState &s) { s.datasets["dataset_1"].erase(missing.toStdString()); });
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QString problem;
        QString emptyLine;
        QObject::connect(
            network.get(), &Network::transmission_RawData_completed, network.get(),
            [&emptyLine, n = network.get()] { emptyLine = n->property("downloadEmpty").toString(); });
        stopJobPathHearingProblem(*network, problem);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), missing.isEmpty());
        QCOMPARE(problem, missing.isEmpty() ? QString() : missing + ": no such stream");
        QCOMPARE(emptyLine, "Empty on the device: " + empty.join(", "));

        const QString run = dataFolder() + "/output_data/dataset_1";
        for (const QString &name : QStringList{"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                               "LOGvrs.osr", "LOGcan.ubx", "TUK_solution.bin"}) {
            if (name == missing)
                QVERIFY(!QFileInfo::exists(run + "/" + name));
            else if (empty.contains(name))
                QCOMPARE(readFile(run + "/" + name), QByteArray());
            else
                QCOMPARE(readFile(run + "/" + name), (name + " of dataset_1").toUtf8());
        }
        QCOMPARE(readFile(run + "/dataset_1.zip"), QByteArray("archive of dataset_1"));
        QCOMPARE(QDir(run).entryList({"*.part"}, QDir::Files), QStringList());
    }

    void autostartModes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ntrip");
        QTest::newRow("0, autostart") << 0 << true << "UNMANAGED" << "AUTO";
        QTest::newRow("4, autostart") << 4 << true << "TUK_1D_RTCM" << "AUTO";
        QTest::newRow("5, autostart") << 5 << true << "TUK_2D_RTCM" << "AUTO";
        QTest::newRow("6, autostart") << 6 << true << "TUK_3D_RTCM" << "AUTO";
        QTest::newRow("6, no autostart") << 6 << false << "UNMANAGED" << "OFF";
    }
    void autostartModes()
    {
        QFETCH(int, index);
        QFETCH(bool, autostart);
        QFETCH(QString, mode);
        QFETCH(QString, ntrip);
        auto network = m->network();
        startJobPath(*network, index, false, false);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, autostart, true, "", false, false, 0), 1);
        QCOMPARE(QString::fromStdString(m->device.state().navigationMode), mode);
        QCOMPARE(QString::fromStdString(m->device.state().ntripPolicy), ntrip);
    }

    // A second stop while the first waits inside its pause is ignored: the
    // module is stopped once.
    void secondStopIgnored()
    {
        auto network = m->network();
        startJobPath(*network, 4, false, false);
        m->module->clearRequests();
        int second = 0;
        // Fired by the first turn of the event loop, that is inside the pause.
        QTimer::singleShot(0, network.get(), [&] {
            second = network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", false, false, 0);
        });
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", false, false, 0), 1);
        QCOMPARE(second, 1);
        QCOMPARE(only(m->operations(), {"Record.setMode"}), QStringList{"Record.setMode -mode OFF"});
    }

    // No dataset name: the option file is still kept, nothing is
    // downloaded, the module still gets its role and mode back, and the end
    // of the download that was asked for is reported as failed (a page that
    // waits for it must not stay busy).
    void stopWithoutDataset()
    {
        m->device.modify([](fake::DeviceState &s) { s.role = "RTCM"; });
        auto network = m->network();
        startJobPath(*network, 4, false, false);  // recorder off: no dataset
        QCOMPARE(network->property("datasetname").toString(), QString());
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, true, 0), 1);
        QCOMPARE(readFile(dataFolder() + "/output_data/ZELVO.conf"), runfix::optionFileBytes());
        QVERIFY(m->operations().contains("Role.install -name KORTU_WIZARD"));
        // A download, were one started, would ask before it reports.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(only(m->operations(), {"Record.extractStream"}), QStringList());
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(network->property("success_raw_trans").toBool(), false);
    }

    // Keyword path with a run stamp that names no folder: nothing is saved or
    // requested, and the asked-for download ends as failed; without anything
    // to save, no download end is reported at all.
    void keywordStopWithoutUsableStamp_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<int>("reports");
        QTest::newRow("empty, saving") << "" << true << 1;
        QTest::newRow("parent, saving") << ".." << true << 1;
        QTest::newRow("empty, nothing saved") << "" << false << 0;
    }
    void keywordStopWithoutUsableStamp()
    {
        QFETCH(QString, stamp);
        QFETCH(bool, saving);
        QFETCH(int, reports);
        auto network = m->network();
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, stamp, saving, saving, 0), 1);
        QCOMPARE(done.count(), 0);  // reported after the stop has returned
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), reports, kWaitMs);
        if (!reports) {
            QTest::qWait(300);  // a report, were one owed, would be queued by now
            QCOMPARE(done.count(), 0);
        }
        if (reports)
            QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!m->keywordCommands().join(' ').contains("SENDRAWDATABACK"));
    }

    // The service cannot stop the software: -1, nothing copied or fetched,
    // role and mode untouched.
    void stopRefused()
    {
        auto network = m->network();
        network->gotdatasetName("run1");
        m->device.failCommand("Record.setMode");
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, true, true, "", true, true, 0), -1);
        QVERIFY(!QFile::exists(dataFolder() + "/output_data/run1/ZELVO.conf"));
        QCOMPARE(only(m->operations(), {"Role.", "Record.extractStream"}), QStringList());
    }

    // Names from the module become folder and file names: only a plain name
    // is taken.
    void datasetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taken");
        QTest::newRow("plain") << "dataset_7" << "dataset_7";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("slash") << "../escape" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("too long for .zip") << QString(252, 'n') << "";
        QTest::newRow("longest that fits") << QString(251, 'n') << QString(251, 'n');
    }
    void datasetNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, taken);
        auto network = m->network();
        QSignalSpy names(network.get(), &Network::datasetNameNewApproach);
        network->gotdatasetName(name);
        QCOMPARE(names.count(), 1);
        QCOMPARE(names.first().first().toString(), taken);
        QCOMPARE(network->property("datasetname").toString(), taken);
    }

    // A start without the option file ends in a result, heard after the
    // call has returned: when the start sends the file (the page's own file
    // on current software, or any start of older software) the missing file
    // is said and nothing starts, not even the monitor; when the module runs
    // on its own file the start goes on without it.
    void startWithoutOptionFile_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("newApproach");
        QTest::addColumn<bool>("started");
        QTest::newRow("file sent, current software") << true << true << false;
        QTest::newRow("file sent, older software") << false << false << false;
        QTest::newRow("module's own file") << false << true << true;
    }
    void startWithoutOptionFile()
    {
        QFETCH(bool, external);
        QFETCH(bool, newApproach);
        QFETCH(bool, started);
        QFile::remove(dataFolder() + "/configs/ZELVO.conf");
        auto network = m->network();
        QSignalSpy result(network.get(), &Network::success_StartTUK);
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, true, external, newApproach, false, true, true);
        QCOMPARE(result.count(), 0);
        QVERIFY(result.wait(kWaitMs));
        QCOMPARE(result.first().first().toBool(), started);
        if (started) {
            QVERIFY(only(m->operations(), {"Navigation.setMode"}).size() >= 1);
            network->stop_Zelvo_TUKSoftware_OnKORTU(true, false, true, "", false, false, 0);
            return;
        }
        QVERIFY(!console.isEmpty());
        QVERIFY2(console.first().first().toString().contains("ZELVO.conf is missing"),
                 qPrintable(console.first().first().toString()));
        QTest::qWait(300);
        QCOMPARE(m->keywordCommands(), QStringList());
        QCOMPARE(m->operations(), QStringList());
        QCOMPARE(m->monitorLog(), QString("<missing>"));
        QCOMPARE(network->runState().value("keywordPath").toBool(), false);
    }

    // A start that fails ends its attach job and the monitor it started; a
    // controller runs at most one attach job and one monitor, also when the
    // page starts again while an attach job still relays the console.
    void attachJobsOfOneStart()
    {
        // Each attach relays its own lines for a while.
        auto relaying = [](const std::string &line) {
            fake::Reply r;
            for (int i = 0; i < 100; ++i)
                r.add(fake::Event::out(line)).add(fake::Event::pause(100));
            return r.add(fake::Event::success("detached"));
        };
        m->module->script("Record.setMode", fake::Reply::fail("recorder busy"));
        m->module->script("Navigation.attach", fake::Reply::fail("not running"));
        roles::DebugLines log;
        auto network = m->network();
        QSignalSpy started(network.get(), &Network::success_StartTUK);
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, true, true, true, false, true, true);
        QVERIFY(started.wait(kWaitMs));
        QCOMPARE(started.last().first().toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(m->monitorLog().contains("terminated"), kWaitMs);

        m->module->clearScripts();
        m->module->scriptOnce("Navigation.attach", relaying("first\n"));
        m->module->scriptOnce("Navigation.attach", relaying("second\n"));
        network->start_Zelvo_TUKSoftware_OnKORTU(4, true, true, true, false, true, true);
        QVERIFY(started.wait(kWaitMs));
        QCOMPARE(started.last().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!console.isEmpty(), kWaitMs);
        // The failed start's job attached nowhere: this is the only attach.
        QCOMPARE(m->operations().count("Navigation.attach"), 1);
        // A new monitor (its log begins anew).
        QTRY_VERIFY_WITH_TIMEOUT(!m->monitorLog().contains("terminated"), kWaitMs);

        // Started again while the first job relays: that job ends, so every
        // line reaches the console once.
        network->start_Zelvo_TUKSoftware_OnKORTU(4, true, true, true, false, true, true);
        QVERIFY(started.wait(kWaitMs));
        QCOMPARE(started.last().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(console.last().first().toString() == "second\n", kWaitMs);
        console.clear();
        QTRY_VERIFY_WITH_TIMEOUT(console.count() >= 8, kWaitMs);
        for (const QList<QVariant> &line : console)
            QCOMPARE(line.first().toString(), QString("second\n"));
        QCOMPARE(m->operations().count("Navigation.attach"), 2);
        QVERIFY2(!log.mentions("already running"), qPrintable(log.lines().join(" | ")));
        QVERIFY(!m->monitorLog().contains("terminated"));
    }

    // A page left while the attach job runs: the job gives up retrying and
    // ends, and its thread goes away.
    void attachEndsWhenPageGoes()
    {
        m->module->script("Navigation.attach", fake::Reply::fail("not running"));
        auto network = m->network();
        QSignalSpy started(network.get(), &Network::success_StartTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, false, false, true, false, false, false);
        QVERIFY(started.wait(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m->operations().count("Navigation.attach") >= 2, kWaitMs);
        network.reset();
        const int attaches = m->operations().count("Navigation.attach");
        QTest::qWait(2500);
        QVERIFY(m->operations().count("Navigation.attach") <= attaches + 1);
    }

    // The module names a second run as it named the first: the second run
    // gets the next free folder, and the first run's files stay as they were.
    void repeatedDatasetNameGetsOwnFolder()
    {
        auto network = m->network();
        startJobPath(*network, 4, true, true);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        const QString first = dataFolder() + "/output_data/dataset_1";
        QCOMPARE(readFile(first + "/LOGcan.ubx"), QByteArray("LOGcan.ubx of dataset_1"));

        m->device.modify([](fake::DeviceState &s) { s.datasetCounter = 0; });  // the module counts anew
        QVERIFY(writeFile(dataFolder() + "/configs/ZELVO.conf", "second run"));
        startJobPath(*network, 4, true, true);
        m->device.modify([](fake::DeviceState &s) { s.datasets["dataset_1"]["LOGcan.ubx"] = "second run's CAN"; });
        done.clear();
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.last().first().toBool(), true);
        QCOMPARE(network->property("datasetname").toString(), QString("dataset_1_2"));
        const QString second = dataFolder() + "/output_data/dataset_1_2";
        QCOMPARE(readFile(second + "/LOGcan.ubx"), QByteArray("second run's CAN"));
        QCOMPARE(readFile(second + "/dataset_1.zip"), QByteArray("archive of dataset_1"));
        QCOMPARE(readFile(second + "/ZELVO.conf"), QByteArray("second run"));
        QCOMPARE(readFile(first + "/LOGcan.ubx"), QByteArray("LOGcan.ubx of dataset_1"));
        QCOMPARE(readFile(first + "/ZELVO.conf"), runfix::optionFileBytes());
    }

    // The run folder keeps the option file the run started with: the file
    // sent with the start, or, when the module runs on its own option file,
    // that one. A write of the editable file between start and stop (a
    // post-processing run) does not reach it.
    void runFolderKeepsRunsOptionFile_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::newRow("option file sent with the start") << true;
        QTest::newRow("the module's own option file") << false;
    }
    void runFolderKeepsRunsOptionFile()
    {
        QFETCH(bool, sent);
        const std::string moduleFile = "-rover antennas = 3\n-correction = ntrip://caster.example:2101/MOUNT\n";
        m->device.modify([&](fake::DeviceState &s) { s.optionFile = moduleFile; });
        auto network = m->network();
        QSignalSpy started(network.get(), &Network::success_StartTUK);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, false, sent, true, false, true, false);
        QVERIFY(started.wait(kWaitMs));
        QVERIFY(started.first().first().toBool());
        QVERIFY(writeFile(dataFolder() + "/configs/ZELVO.conf", "# post-processing run\n"));
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, false, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        const QString copy = dataFolder() + "/output_data/dataset_1/ZELVO.conf";
        QCOMPARE(readFile(copy), sent ? runfix::optionFileBytes() : QByteArray::fromStdString(moduleFile));
        QVERIFY(!(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    }

    // An attach that keeps failing: the console says so once, and the job
    // stops asking when the run is stopped.
    void attachEndsWithStop()
    {
        m->device.failCommand("Navigation.attach");
        auto network = m->network();
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        startJobPath(*network, 4, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(m->operations().count("Navigation.attach") >= 2, kWaitMs);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", false, false, 0), 1);
        const size_t after = m->module->requestCount();
        // At most the attach already under way; then nothing more asks.
        QVERIFY(!m->module->waitForRequests(after + 2, 3000));
        QCOMPARE(console.count(), 1);
        QCOMPARE(console.first().first().toString(),
                 QString("Cannot attach to the output of the sensor fusion on the module; trying again.\n"));
    }

    // A page that comes back to a run still going takes it over: its stop
    // stops that run and fetches that run's recordings, and the console
    // follows the run again.
    void resumedRunStopsAndDownloads()
    {
        QVariantMap state;
        {
            auto first = m->network();
            startJobPath(*first, 5, true, true);
            state = first->runState();
        }
        QCOMPARE(state.value("dataset").toString(), QString("dataset_1"));
        m->device.modify([](fake::DeviceState &s) { s.attachOutput = {"epoch 9\n"}; });
        auto network = m->network();
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        network->resumeRun(state);
        QVERIFY(console.wait(kWaitMs));
        QCOMPARE(console.first().first().toString(), QString("epoch 9\n"));
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        m->module->clearRequests();
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(m->operations().contains("Record.setMode -mode OFF"));
        QCOMPARE(m->device.state().navigationMode, std::string("UNMANAGED"));
        QCOMPARE(readFile(dataFolder() + "/output_data/dataset_1/LOGcan.ubx"), QByteArray("LOGcan.ubx of dataset_1"));
        QCOMPARE(readFile(dataFolder() + "/output_data/dataset_1/ZELVO.conf"), runfix::optionFileBytes());
        // Only the start's operations: nothing started again.
        QVERIFY(!m->operations().contains("Navigation.setMode -mode TUK_2D_RTCM"));
    }

    // The run's correction stream: written as given, or what the module
    // refused comes back.
    void correctionStream()
    {
        auto network = m->network();
        const QString stream = "user:secret@caster.example:2101/MOUNT";
        QCOMPARE(network->setCorrectionStream(Network::KORTU_DEVICE, stream), QString());
        QVERIFY(m->operations().contains("Navigation.TUK.properties -set ntripConfig -value " + stream + " -index 0"));
        m->device.failKey("ntripConfig");
        QCOMPARE(network->setCorrectionStream(Network::KORTU_DEVICE, stream),
                 QString("injected failure for ntripConfig"));
    }

    // A module that takes connections but never answers: one step of a page
    // (several operations in a row) tests the connection once, not once per
    // operation, and the page hears that the module is unreachable. The next
    // step tries again.
    void unreachableModuleEndsTheStep()
    {
        fake::Reply silent;
        silent.silenceMs = -1;
        m->module->script("SYS.ping", silent);
        auto network = m->network();
        QSignalSpy failed(network.get(), &Network::tcpConnectionFailed);
        network->getWLANstatus(Network::KORTU_DEVICE);
        network->getETHstatus(Network::KORTU_DEVICE);
        network->get4GConfiguration(Network::KORTU_DEVICE);
        network->getCANBusConfiguration();
        network->getGeometrieSettings(Network::KORTU_DEVICE);
        // The status poll tests the connection in its job; in a step that
        // found the module silent it starts none.
        network->getSystemStatus(Network::KORTU_DEVICE);
        const QString ping = QString("SYS.ping -server ") + kAddress;
        QCOMPARE(m->operations().count(ping), 1);
        QVERIFY(failed.wait(kWaitMs));
        network->getETHstatus(Network::KORTU_DEVICE);
        QCOMPARE(m->operations().count(ping), 2);
    }

    // A module that takes the request but does not answer holds the window
    // no longer than a moment (its event loop keeps turning), whatever the
    // step; after the first exchange of the step that gets no answer, the
    // rest of the step fails at once without asking the module again; and
    // what the step says is that the module did not answer, never that it
    // refused. Bounds are cut short here; the module's connection test
    // answers, so every step gets as far as its first real exchange.
    void unansweredExchangeEndsTheStep_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("step");
        for (const char *how : {"silent", "never ending", "stalled mid-reply"})
            for (const char *step : {"stop", "solution settings", "correction stream", "interface page"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(how, step))) << QString(how) << QString(step);
    }
    void unansweredExchangeEndsTheStep()
    {
        QFETCH(QString, how);
        QFETCH(QString, step);
        // What an earlier case's last step left for the next turn (a device
        // marked silent until then) is over first.
        QTest::qWait(10);
        constexpr long kBoundMs = 3000;
        KortuRequest::setIdleTimeoutMillis(kBoundMs);
        struct Restore {
            ~Restore() { KortuRequest::setIdleTimeoutMillis(20000); }
        } restore;
        const QStringList quiet{"Navigation.configNtripPolicy", "Record.setMode", "Navigation.setMode",
                                "Navigation.TUK.properties", "Role.get", "version", "LTE.config.read",
                                "Network.config"};
        for (const QString &op : quiet)
            m->module->script(op.toStdString(), unanswered(how));
        auto network = m->network();
        QSignalSpy said(network.get(), &Network::settingsWriteRefused);
        TurnWatch watch;
        if (step == "stop") {
            network->gotdatasetName("run1");
            QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, true, true, "", true, true, 0), -1);
        } else if (step == "solution settings") {
            QVERIFY(!network->setTukSolutionSettings(Network::KORTU_DEVICE, 0, false, "5", false, false, false,
                                                     false, "7"));
        } else if (step == "correction stream") {
            said << QVariantList{network->setCorrectionStream(Network::KORTU_DEVICE, "user:pw@caster.example:2101/M")};
        } else {
            network->getWLANstatus(Network::KORTU_DEVICE);
            network->getETHstatus(Network::KORTU_DEVICE);
            network->get4GConfiguration(Network::KORTU_DEVICE);
        }
        const qint64 took = watch.elapsed();
        qInfo("%s: step ended after %lld ms, the window went at most %lld ms without a turn", QTest::currentDataTag(),
              took, watch.longest());
        // Turning, not held for the bound: a loaded machine may leave the
        // loop waiting a while, but never as long as a blocked wait.
        QVERIFY2(watch.longest() < kBoundMs, qPrintable(QString::number(watch.longest())));
        if (step == "solution settings" || step == "correction stream") {
            QCOMPARE(said.count(), 1);
            const QString text = said.first().first().toString();
            QVERIFY2(text.startsWith(step == "correction stream" ? "The module does not answer."
                                                                 : "The module did not answer: ") &&
                         !text.contains("refused"),
                     qPrintable(text));
        }
        // One exchange met the quiet module; nothing else of the step reached it.
        QCOMPARE(only(m->operations(), quiet).size(), 1);
        // The next step asks again.
        QTest::qWait(50);
        m->module->clearRequests();
        QVERIFY(network->exportDBCFile(Network::KORTU_DEVICE, QString()));
        QCOMPARE(only(m->operations(), {"SYS.ping"}).size(), 1);
    }

    // The fake module program as a user runs it: with current software a
    // run's archive is a real zip of the run's files; with
    // --older-software alone the run goes the keyword way and its folder is
    // named by the start time. With --empty-input LOGcan.ubx (a run without
    // a CAN bus) the CAN log comes as a whole empty file on both ways, and
    // the download succeeds.
    void fakeModuleProgram_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("emptyCan");
        QTest::newRow("current software") << false << false;
        QTest::newRow("--older-software") << true << false;
        QTest::newRow("--empty-input LOGcan.ubx") << false << true;
        QTest::newRow("--older-software --empty-input LOGcan.ubx") << true << true;
    }
    void fakeModuleProgram()
    {
        QFETCH(bool, older);
        QFETCH(bool, emptyCan);
        m.reset();  // the program listens where the fixture's fakes would
        // No other test listens here: the controller tests share one namespace.
        const QString address = "127.0.0.45";
        QStringList args{"--address", address};
        if (older)
            args << "--older-software";
        if (emptyCan)
            args << "--empty-input"
                 << "LOGcan.ubx";
        FakeProgram fake(args);
        QVERIFY2(fake.start(), fake.output().constData());

        Network network;
        QVERIFY(optionFileSent(network, address));
        const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmm");
        QSignalSpy started(&network, &Network::success_StartTUK);
        QSignalSpy console(&network, &Network::consoleOutputTUK);
        network.start_Zelvo_TUKSoftware_OnKORTU(4, false, true, false, false, true, false);
        QVERIFY(console.wait(kWaitMs));
        QCOMPARE(started.count(), older ? 0 : 1);
        QSignalSpy done(&network, &Network::transmission_RawData_completed);
        QString problem;
        QString emptyLine;
        QObject::connect(&network, &Network::transmission_RawData_completed, &network, [&] {
            problem = network.property("downloadProblem").toString();
            emptyLine = network.property("downloadEmpty").toString();
        });
        QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, stamp, true, false, 0), 1);
        const bool ended = done.count() == 1 || done.wait(kWaitMs);
        QVERIFY2(ended, fake.output().right(600).constData());
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(problem, QString());
        QCOMPARE(emptyLine, emptyCan ? QString("Empty on the device: LOGcan.ubx") : QString());
        const QString run = dataFolder() + "/output_data/" + (older ? stamp : "dataset_1");
        QCOMPARE(network.property("datasetname").toString(), older ? stamp : QString("dataset_1"));
        const QByteArray can = readFile(run + "/LOGcan.ubx");
        if (emptyCan)
            QCOMPARE(can, QByteArray());
        else
            QVERIFY(can.size() > 1000);
        QCOMPARE(QDir(run).entryList({"*.part"}, QDir::Files), QStringList());
        if (older) {
            QVERIFY(!QFileInfo::exists(dataFolder() + "/output_data/dataset_1"));
            return;
        }
        // A stored zip: local entries, then the directory, then its end
        // record counting its two files; the CAN log stored as it came.
        const QByteArray zip = readFile(run + "/dataset_1.zip");
        QVERIFY(zip.startsWith("PK\x03\x04"));
        const int end = zip.lastIndexOf("PK\x05\x06");
        QCOMPARE(end, zip.size() - 22);
        QCOMPARE(int(uchar(zip.at(end + 10))), 2);
        const int entry = zip.indexOf("LOGcan.ubx" + can.left(16));
        QVERIFY(entry > 0);
        QCOMPARE(zip.mid(entry + 10, can.size()), can);
    }

    // The fake module program that goes away once a run has started
    // (--silent-after-start), on both software versions: the stop does not
    // count as done, says the module did not answer, and asks for no
    // recording.
    void fakeModuleProgramGoneAfterStart_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("current software") << false;
        QTest::newRow("--older-software") << true;
    }
    void fakeModuleProgramGoneAfterStart()
    {
        QFETCH(bool, older);
        m.reset();
        // Room for a loaded machine's healthy replies; the silent stop waits it out.
        KortuRequest::setIdleTimeoutMillis(4000);
        struct Restore {
            ~Restore() { KortuRequest::setIdleTimeoutMillis(20000); }
        } restore;
        // No other test listens here: the controller tests share one namespace.
        const QString address = "127.0.0.45";
        QStringList args{"--address", address, "--silent-after-start"};
        if (older)
            args << "--older-software";
        FakeProgram fake(args);
        QVERIFY2(fake.start(), fake.output().constData());
        Network network;
        QVERIFY(optionFileSent(network, address));
        network.start_Zelvo_TUKSoftware_OnKORTU(4, false, true, false, false, true, true);
        QVERIFY2(QTest::qWaitFor([&] { return fake.output().contains("answers nothing"); }, kWaitMs),
                 fake.output().right(600).constData());
        QSignalSpy done(&network, &Network::transmission_RawData_completed);
        const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmm");
        QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, stamp, true, true, 0), -1);
        QCOMPARE(network.property("stopFailure").toString(), QString("The module did not answer."));
        QTest::qWait(300);
        QCOMPARE(done.count(), 0);
        QVERIFY(!fake.output().contains("Record.extractStream"));
        QVERIFY(!fake.output().contains("keyword SENDRAWDATABACK"));
    }

    // The fake module program slow to begin one file only (--slow-file
    // ARCHIVE=-1: the archive never starts, everything else answers): the
    // archive ends on the idle bound and is named, the module still answers
    // the ping that follows, and every later file is asked for and comes
    // whole under its name.
    void fakeModuleProgramSlowFile()
    {
        m.reset();
        const runfix::ShortTransferBound bound;
        // No other test listens here: the controller tests share one namespace.
        const QString address = "127.0.0.45";
        FakeProgram fake({"--address", address, "--slow-file", "ARCHIVE=-1"});
        QVERIFY2(fake.start(), fake.output().constData());
        Network network;
        network.set_KORTU_ip(address);
        startJobPath(network, 4, true, false);
        QSignalSpy done(&network, &Network::transmission_RawData_completed);
        QSignalSpy fractions(&network, &Network::sendPercentageRawExchange);
        QString problem;
        QObject::connect(&network, &Network::transmission_RawData_completed, &network,
                         [&] { problem = network.property("downloadProblem").toString(); });
        QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, true, "", true, false, 0), 1);
        // One bound, a ping and five whole files, on a machine that may be busy.
        QVERIFY(done.count() == 1 || done.wait(4 * kWaitMs));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(fractions.count(), 6);
        QCOMPARE(problem, QString("ARCHIVE: nothing came: the module went quiet"));

        const QString run = dataFolder() + "/output_data/dataset_1";
        const QStringList later{"LOGcan.ubx", "LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                "LOGvrs.osr"};
        QCOMPARE(QDir(run).entryList(QDir::Files).filter(QRegularExpression("^(LOG|TUK|dataset)")), later);
        for (const QString &name : later)
            QVERIFY2(QFileInfo(run + "/" + name).size() > 0, qPrintable(name));
        // The program prints one line per request: every file was asked for,
        // and the module was pinged once, right after the archive.
        QTRY_COMPARE_WITH_TIMEOUT(fake.output().count("Record.extractStream"), 6, kWaitMs);
        const QByteArray printed = fake.output();
        const int archive = printed.indexOf("Record.extractStream");
        const int ping = printed.indexOf("SYS.ping", archive);
        QVERIFY(ping > archive && ping < printed.indexOf("Record.extractStream", archive + 1));
        QCOMPARE(printed.mid(archive).count("SYS.ping"), 1);
    }
};

QTEST_MAIN(tst_NetworkRun)
#include "tst_network_run.moc"
