// Station calibration, its stop with the raw-log download and the restart of
// the station's command service, and the updates, through the controller
// against the fake module (and the fake keyword server for the download).

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QDirIterator>
#include <QProcess>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_keyword_server.h"
#include "korturequest.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.114.50";
const QString kNowhere = QStringLiteral("127.0.114.245");
constexpr int kWaitMs = 15000;
const char *const kRawNames[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr"};

QString runFolder(const QString &stamp)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/ZelvoWizardAppData/output_data/") + stamp;
}

// The files in a run folder, with their sizes ("name:size"), sorted.
QStringList filesIn(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        out << it.fileName() + QLatin1Char(':') + QString::number(it.fileInfo().size());
    }
    out.sort();
    return out;
}

// The controller holds a file's end word and waits out the quiet that
// confirms it: its timer of that length runs.
bool holdsEndWord(const Network &n, int quietMs)
{
    for (const QTimer *timer : n.findChildren<QTimer *>())
        if (timer->isActive() && timer->interval() == quietMs)
            return true;
    return false;
}

// A listener on the keyword port whose accept queue is full: a further
// connection attempt is neither accepted nor refused, it hangs.
struct HangingListener {
    int listener = -1;
    int filler = -1;
    bool open(const std::string &address)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6010);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        return listener >= 0 && filler >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
               ::listen(listener, 0) == 0 && ::connect(filler, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~HangingListener()
    {
        if (filler >= 0)
            ::close(filler);
        if (listener >= 0)
            ::close(listener);
    }
};

// The client's bound for long device work shortened while it lives.
struct ShortLongWorkBound {
    explicit ShortLongWorkBound(long ms) { KortuRequest::setLongWorkIdleTimeoutMillis(ms); }
    ~ShortLongWorkBound() { KortuRequest::setLongWorkIdleTimeoutMillis(10 * 60 * 1000); }
};

// A reply that sends its first bytes (some output) and then nothing, while
// the connection stays up.
fake::Reply stalledReply()
{
    fake::Reply reply = fake::Reply().add(fake::Event::out("working\n")).add(fake::Event::success("done"));
    reply.stallAfterBytes = reply.preamble.size() + 40;
    return reply;
}

} // namespace

class tst_NetworkCalibration : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;
    QTemporaryDir m_appDir;

    std::unique_ptr<Network> controller(const QString &address = QString(),
                                        int idleMs = NetworkOptions::kDownloadIdleMs)
    {
        NetworkOptions options;
        options.applicationDir = m_appDir.path();
        options.downloadIdleMs = idleMs;
        // A short idle bound bounds the connection as well.
        if (idleMs < NetworkOptions::kKeywordReplyMs)
            options.keywordReplyMs = idleMs;
        auto n = std::make_unique<Network>(options);
        n->set_KORTU_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        n->set_RTCM_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return n;
    }
    QString monitorLog() const
    {
        QFile log(m_appDir.filePath(QStringLiteral("monitor.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
        f->device.makeStation();
        // The monitor stand-in in the application folder.
        QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("bin")));
        const QString stub =
            qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/tests/fakes/stubs/monitor_stub.sh");
        const QString target = m_appDir.filePath(QStringLiteral("bin/Zelvo_GUI.App"));
        QVERIFY(QFile::copy(stub, target));
        QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner));
    }
    void cleanupTestCase() { f.reset(); }
    void init()
    {
        f->reset();
        QFile::remove(m_appDir.filePath(QStringLiteral("monitor.log")));
    }

    void calibrationModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("epochs");
        QTest::addColumn<QString>("noise");
        QTest::addColumn<QString>("fix");
        QTest::addColumn<QString>("policy");
        QTest::newRow("mode 1: 360 epochs, 1.0, fixed") << 1 << "360"
                                                        << "1"
                                                        << "true"
                                                        << "AUTO";
        QTest::newRow("mode 2: 180 epochs, 5.0, float") << 2 << "180"
                                                        << "5"
                                                        << "false"
                                                        << "OFF";
    }
    void calibrationModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, epochs);
        QFETCH(QString, noise);
        QFETCH(QString, fix);
        QFETCH(QString, policy);
        auto n = controller();
        QSignalSpy finished(n.get(), &Network::rtcmCalibFinished);
        QSignalSpy console(n.get(), &Network::consoleOutputUpdate_KORTU);
        n->startRTCMCalibonKORTU(mode, true);
        QVERIFY(finished.wait(kWaitMs));
        const auto calibrations = f->requestsOf("Navigation.RTCM.calibrate");
        QCOMPARE(calibrations.size(), size_t(1));
        QCOMPARE(QString::fromStdString(calibrations[0].option("-epochs")), epochs);
        QCOMPARE(QString::fromStdString(calibrations[0].option("-noise")), noise);
        QCOMPARE(QString::fromStdString(calibrations[0].option("-fix")), fix);
        QCOMPARE(QString::fromStdString(calibrations[0].option("-externalConfig")), QStringLiteral("true"));
        QCOMPARE(QString::fromStdString(f->device.state().ntripPolicy), policy);
        QString text;
        for (const auto &args : console)
            text += args.at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("calibrating %1 epochs").arg(epochs)), qPrintable(text));
        QCOMPARE(n->property("consoleOutputUpdate_KORTU").toString(), console.last().at(0).toString());
        QTRY_VERIFY_WITH_TIMEOUT(monitorLog().contains(QStringLiteral("cwd:")), kWaitMs);
        n->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
    }

    // The monitor starts first and in every case; a wrong mode or an
    // unreachable station start no job.
    void calibrationRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 3") << 3 << true << "WRONG INPUT OF RTCM CALIBRATION MODE!"
                                << "Unknown calibration mode.";
        QTest::newRow("mode 0") << 0 << true << "WRONG INPUT OF RTCM CALIBRATION MODE!"
                                << "Unknown calibration mode.";
        QTest::newRow("station unreachable") << 1 << false << "TCP-connection for RTCM-Calibration failed"
                                             << "The station could not be reached.";
    }
    // A calibration that cannot begin says why and that it did not begin (no
    // end of a calibration that never ran), so that the page turns back to
    // where it was before the start; the monitor started for it is ended.
    void calibrationRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, reachable);
        QFETCH(QString, line);
        QFETCH(QString, reason);
        auto n = controller(reachable ? QString() : kNowhere);
        QStringList order;
        connect(n.get(), &Network::rtcmCalibFailed, this,
                [&](const QString &text) { order << "failed " + text; });
        connect(n.get(), &Network::rtcmCalibNotStarted, this, [&] { order << "not started"; });
        connect(n.get(), &Network::rtcmCalibFinished, this, [&] { order << "finished"; });
        roles::DebugLines log;
        n->startRTCMCalibonKORTU(mode, false);
        QVERIFY(log.contains(line));
        QCOMPARE(order, (QStringList{"failed " + reason, "not started"}));
        QCOMPARE(n->property("rtcmCalibFailure").toString(), reason);
        QProcess *monitor = n->findChild<QProcess *>();
        QVERIFY(monitor);
        QTRY_COMPARE_WITH_TIMEOUT(monitor->state(), QProcess::NotRunning, kWaitMs);
        QTest::qWait(200);
        QCOMPARE(order.size(), 2);
        QCOMPARE(f->requestsOf("Navigation.RTCM.calibrate").size(), size_t(0));
    }

    // Without saving, nothing is downloaded and the restart goes out at once;
    // the stop's end is reported before the call returns: stopped, or failed
    // with the reason when the station refused the restart, cannot be
    // reached or does not answer. A failed stop asked for again restarts the
    // station once it answers.
    void stopWithoutSaving_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("restarts") << "answers"
                                  << "COMMAND_SERVER restart succeeded!" << QString();
        QTest::newRow("refuses the restart") << "refuses"
                                             << "COMMAND_SERVER restart failed!"
                                             << "The station did not restart its command service.";
        QTest::newRow("unreachable") << "unreachable"
                                     << "TCP-connection for COMMAND_SERVER restart failed"
                                     << "The station could not be reached.";
        QTest::newRow("silent") << "silent"
                                << "TCP-connection for COMMAND_SERVER restart failed"
                                << "The station could not be reached.";
    }
    void stopWithoutSaving()
    {
        QFETCH(QString, station);
        QFETCH(QString, line);
        QFETCH(QString, reason);
        KortuRequest::setProbeIdleTimeoutMillis(500);
        struct Restore {
            ~Restore() { KortuRequest::setProbeIdleTimeoutMillis(3000); }
        } restore;
        if (station == "refuses")
            f->device.failCommand("SYS.restart");
        fake::Reply silent = fake::Reply::ok();
        silent.silenceMs = -1;
        if (station == "silent")
            f->module.script("SYS.ping", silent);
        auto n = controller(station == "unreachable" ? kNowhere : QString());
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        QStringList order;
        connect(n.get(), &Network::rtcmCalibStopped, this, [&] { order << "stopped"; });
        connect(n.get(), &Network::rtcmCalibStopFailed, this,
                [&](const QString &text) { order << "failed " + text; });
        const size_t restarts = f->device.state().restarts.size();
        roles::DebugLines log;
        n->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
        QVERIFY2(log.contains(line), qPrintable(log.lines().join('|')));
        QCOMPARE(order, QStringList{reason.isEmpty() ? QStringLiteral("stopped") : "failed " + reason});
        QCOMPARE(n->property("rtcmStopFailure").toString(), reason);
        QCOMPARE(f->device.state().restarts.size(), restarts + (station == "answers" ? 1 : 0));
        if (station == "answers")
            QCOMPARE(f->device.state().restarts.back(), std::string("0"));
        QCOMPARE(completed.size(), 0);
        if (reason.isEmpty())
            return;

        // The station answers again: the stop asked for again (a later step,
        // the event loop has turned) restarts it.
        f->reset();
        QTest::qWait(50);
        if (station == "unreachable")
            n->set_RTCM_ip(QString::fromStdString(kAddress));
        order.clear();
        log.clear();
        n->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
        QVERIFY2(order == QStringList{"stopped"}, qPrintable(log.lines().join('|')));
        QCOMPARE(n->property("rtcmStopFailure").toString(), QString());
        QCOMPARE(f->device.state().restarts.size(), restarts + 1);
    }

    // With saving, the station's four raw logs are fetched in order and
    // stored as raw bytes; the command service restarts only once the
    // download has ended, whether it completed or failed. Every download
    // that cannot start or cannot finish ends with a failed completion, and
    // leaves no file named like a recording that is not the whole recording:
    // an empty one is removed, one that holds bytes is kept as ".part".
    void stopWithSaving_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("success");
        QTest::newRow("download completes") << 0 << true;
        QTest::newRow("link closes in a file") << 1 << false;
        QTest::newRow("keyword server refuses") << 2 << false;
        QTest::newRow("keyword server silent") << 3 << false;
        QTest::newRow("connection hangs") << 4 << false;
    }
    void stopWithSaving()
    {
        QFETCH(int, kind);
        QFETCH(bool, success);
        const QString stamp = QStringLiteral("20260102_101%1").arg(kind);
        QDir(runFolder(stamp)).removeRecursively();
        std::unique_ptr<fake::FakeKeywordServer> keyword;
        HangingListener hanging;
        if (kind == 4) {
            QVERIFY(hanging.open(kAddress));
        } else if (kind != 2) {
            keyword = std::make_unique<fake::FakeKeywordServer>(kAddress, 6010);
            QVERIFY(keyword->start());
            for (int i = 0; i < 4; ++i)
                keyword->setFile(QStringLiteral("output_data/%1/%2").arg(stamp, kRawNames[i]).toStdString(),
                                 std::string("\xB5\x62\x00\xFF raw ", 9) + kRawNames[i] +
                                     std::string(4000, char(i)));
            keyword->setCloseMidFile(kind == 1);
            keyword->setSilent(kind == 3);
        }
        // A short idle bound: a silent server or a hanging connection must
        // not keep the test waiting for the real one.
        auto n = controller(QString(), kind >= 3 ? 1000 : NetworkOptions::kDownloadIdleMs);
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        QSignalSpy stopped(n.get(), &Network::rtcmCalibStopped);
        const size_t restarts = f->device.state().restarts.size();
        n->stopRTCMCalibonKORTU(stamp, true);
        // Not while the download runs: the restart takes the station's services down.
        QCOMPARE(f->device.state().restarts.size(), restarts);
        QCOMPARE(stopped.size(), 0);
        QVERIFY(completed.wait(kWaitMs));
        QCOMPARE(completed.at(0).at(0).toBool(), success);
        QTRY_COMPARE_WITH_TIMEOUT(f->device.state().restarts.size(), restarts + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, kWaitMs);
        QTest::qWait(200);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(f->device.state().restarts.size(), restarts + 1);

        const QString folder = runFolder(stamp);
        int parts = 0;
        for (const char *name : kRawNames) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            const std::string served =
                keyword ? keyword->fileBytes(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString())
                        : std::string();
            if (QFile::exists(path)) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(file.readAll().toStdString() == served,
                         qPrintable(QStringLiteral("incomplete file under a recording's name: ") + path));
            }
            if (QFile::exists(path + QStringLiteral(".part"))) {
                ++parts;
                QFile part(path + QStringLiteral(".part"));
                QVERIFY(part.open(QIODevice::ReadOnly));
                const std::string bytes = part.readAll().toStdString();
                QVERIFY(!bytes.empty());
                QVERIFY(bytes.size() < served.size());
                QCOMPARE(bytes, served.substr(0, bytes.size()));
            }
        }
        // A link lost inside a file costs that file: each file after it is
        // asked for on a new link (and here loses its link again).
        QCOMPARE(parts, kind == 1 ? 4 : 0);
        if (kind >= 2)
            QCOMPARE(filesIn(folder), QStringList());
        if (kind != 0)
            return;
        std::vector<std::string> expected;
        for (const char *name : kRawNames)
            expected.push_back(
                QStringLiteral("SENDRAWDATABACK:output_data/%1/%2").arg(stamp, name).toStdString());
        QCOMPARE(keyword->commandLines(), expected);
        for (const char *name : kRawNames)
            QVERIFY(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name)));
    }

    // The raw data come over the keyword server, but the station's command
    // service has gone silent: the stop's failure is reported after the
    // download's end, and the files stand whole.
    void restartAfterDownloadFails()
    {
        KortuRequest::setProbeIdleTimeoutMillis(500);
        struct Restore {
            ~Restore() { KortuRequest::setProbeIdleTimeoutMillis(3000); }
        } restore;
        const QString stamp = QStringLiteral("20260102_1040");
        QDir(runFolder(stamp)).removeRecursively();
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        for (const char *name : kRawNames)
            keyword.setFile(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString(),
                            std::string(name) + std::string(3000, 'q'));
        fake::Reply silent = fake::Reply::ok();
        silent.silenceMs = -1;
        f->module.script("SYS.ping", silent);
        auto n = controller();
        const size_t restarts = f->device.state().restarts.size();
        QStringList order;
        connect(n.get(), &Network::transmission_RawData_completed, this,
                [&](bool success) { order << (success ? "download whole" : "download failed"); });
        connect(n.get(), &Network::rtcmCalibStopped, this, [&] { order << "stopped"; });
        connect(n.get(), &Network::rtcmCalibStopFailed, this,
                [&](const QString &text) { order << "failed " + text; });
        n->stopRTCMCalibonKORTU(stamp, true);
        QVERIFY(order.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, kWaitMs);
        QCOMPARE(order, (QStringList{"download whole", "failed The station could not be reached."}));
        QCOMPARE(f->device.state().restarts.size(), restarts);
        for (const char *name : kRawNames)
            QCOMPARE(QFileInfo(runFolder(stamp) + QLatin1Char('/') + QLatin1String(name)).size(),
                     qint64(std::strlen(name) + 3000));
        QDir(runFolder(stamp)).removeRecursively();
    }

    // A second calibration in the minute of an earlier one saves into the
    // next free folder ("_2"), while the station is asked for the raw data by
    // its own name of the calibration, the minute: it has no other.
    void secondCalibrationOfTheMinute()
    {
        auto n = controller();
        QString minute, stamp;
        for (int attempt = 0; attempt < 3 && stamp != minute + QStringLiteral("_2"); ++attempt) {
            minute = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
            QDir(runFolder(minute + QStringLiteral("_2"))).removeRecursively();
            // The first calibration of this minute has its folder.
            QVERIFY(QDir().mkpath(runFolder(minute)));
            stamp = n->newCalibrationStamp();
        }
        QCOMPARE(stamp, minute + QStringLiteral("_2"));
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        for (const char *name : kRawNames)
            keyword.setFile(QStringLiteral("output_data/%1/%2").arg(minute, name).toStdString(),
                            std::string("station's ") + name + std::string(3000, 's'));
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        n->stopRTCMCalibonKORTU(stamp, true);
        QVERIFY(completed.wait(kWaitMs));
        QCOMPARE(n->property("downloadProblem").toString(), QString());
        QCOMPARE(completed.at(0).at(0).toBool(), true);
        std::vector<std::string> asked;
        for (const char *name : kRawNames) {
            asked.push_back(QStringLiteral("SENDRAWDATABACK:output_data/%1/%2").arg(minute, name).toStdString());
            QFile file(runFolder(stamp) + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().toStdString(), std::string("station's ") + name + std::string(3000, 's'));
        }
        QCOMPARE(keyword.commandLines(), asked);
        QCOMPARE(filesIn(runFolder(minute)), QStringList());
        QDir(runFolder(minute)).removeRecursively();
        QDir(runFolder(stamp)).removeRecursively();
    }

    // A station that answers with the end word alone (its inputs recorded
    // nothing) gives whole empty files: each stands under its own name, none
    // as ".part", the download succeeds, and the files are named in one line
    // that is no problem; the station is restarted after it.
    void stationWithEmptyFiles()
    {
        const QString stamp = QStringLiteral("20260102_1030");
        QDir(runFolder(stamp)).removeRecursively();
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        for (const char *name : kRawNames)
            keyword.setFile(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString(),
                            std::string());
        auto n = controller();
        const size_t restarts = f->device.state().restarts.size();
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        QString problem;
        QString empty;
        QObject::connect(n.get(), &Network::transmission_RawData_completed, n.get(),
                         [&problem, &empty, c = n.get()] {
                             problem = c->property("downloadProblem").toString();
                             empty = c->property("downloadEmpty").toString();
                         });
        n->stopRTCMCalibonKORTU(stamp, true);
        QVERIFY(completed.wait(kWaitMs));
        QCOMPARE(completed.at(0).at(0).toBool(), true);
        QCOMPARE(problem, QString());
        QCOMPARE(empty, QStringLiteral(
                            "Empty on the device: LOGrover0.ubx, LOGrover1.ubx, LOGrover2.ubx, LOGvrs.osr"));
        QCOMPARE(keyword.commandLines().size(), size_t(4));
        QStringList whole;
        for (const char *name : kRawNames)
            whole << QLatin1String(name) + QStringLiteral(":0");
        whole.sort();
        QCOMPARE(filesIn(runFolder(stamp)), whole);
        QTRY_COMPARE_WITH_TIMEOUT(f->device.state().restarts.size(), restarts + 1, kWaitMs);
    }

    // The controller goes away (page left, wizard closed) while the raw logs
    // are still coming: the station's command service is restarted all the
    // same, and the file that was coming is not left under its name (kept as
    // ".part" when bytes of it had arrived).
    void controllerGoneDuringDownload()
    {
        const QString stamp = QStringLiteral("20260102_1020");
        QDir(runFolder(stamp)).removeRecursively();
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        keyword.setChunkSize(100, 40);
        for (const char *name : kRawNames)
            keyword.setFile(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString(),
                            std::string(4000, 'r'));
        auto n = controller();
        QSignalSpy fractions(n.get(), &Network::sendPercentageRawExchange);
        const size_t restarts = f->device.state().restarts.size();
        n->stopRTCMCalibonKORTU(stamp, true);
        // The second file is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(fractions.size() == 1, kWaitMs);
        QVERIFY(keyword.waitForRequests(2, kWaitMs));
        QCOMPARE(f->device.state().restarts.size(), restarts);
        n.reset();
        QCOMPARE(f->device.state().restarts.size(), restarts + 1);
        const QString folder = runFolder(stamp);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/LOGrover0.ubx")).size(), qint64(4000));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/LOGrover1.ubx")));
        const QFileInfo part(folder + QStringLiteral("/LOGrover1.ubx.part"));
        QVERIFY(!part.exists() || part.size() > 0);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/LOGrover2.ubx")));
    }

    // The controller goes away just after an empty file's end word came (its
    // quiet wait still running): the file came whole and keeps its name,
    // empty, as it would had the wait ended.
    void controllerGoneAfterEmptyFile()
    {
        const QString stamp = QStringLiteral("20260102_1021");
        QDir(runFolder(stamp)).removeRecursively();
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        for (const char *name : kRawNames)
            keyword.setFile(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString(), std::string());
        NetworkOptions options;
        options.applicationDir = m_appDir.path();
        options.endWordQuietMs = 60000;  // the file is not completed by the wait
        auto n = std::make_unique<Network>(options);
        n->set_KORTU_ip(QString::fromStdString(kAddress));
        n->set_RTCM_ip(QString::fromStdString(kAddress));
        n->stopRTCMCalibonKORTU(stamp, true);
        QTRY_VERIFY_WITH_TIMEOUT(keyword.waitForRequests(1, 0), kWaitMs);
        const QString folder = runFolder(stamp);
        // The end word has reached the controller: it waits out the quiet
        // that confirms it (the only timer of that length).
        QTRY_VERIFY_WITH_TIMEOUT(holdsEndWord(*n, options.endWordQuietMs), kWaitMs);
        n.reset();
        const QFileInfo first(folder + QStringLiteral("/LOGrover0.ubx"));
        QVERIFY(first.isFile());
        QCOMPARE(first.size(), qint64(0));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/LOGrover0.ubx.part")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/LOGrover1.ubx")));
    }

    // The station refuses the calibration: it ends as a finished one does,
    // and the device's failure text is reported before the end.
    void calibrationRefusedByStation()
    {
        f->module.script("Navigation.RTCM.calibrate", fake::Reply::fail("no satellites in view"));
        auto n = controller();
        QStringList order;
        connect(n.get(), &Network::rtcmCalibFailed, this, [&](const QString &text) { order << "failed " + text; });
        connect(n.get(), &Network::rtcmCalibFinished, this, [&] { order << "finished"; });
        n->startRTCMCalibonKORTU(1, false);
        QTRY_VERIFY_WITH_TIMEOUT(order.contains("finished"), kWaitMs);
        QCOMPARE(order, (QStringList{"failed no satellites in view", "finished"}));
        QCOMPARE(n->property("rtcmCalibFailure").toString(), QStringLiteral("no satellites in view"));
        n->stopRTCMCalibonKORTU(QStringLiteral("x"), false);

        // A calibration that succeeds reports no failure.
        f->module.clearScripts();
        QSignalSpy failed(n.get(), &Network::rtcmCalibFailed);
        QSignalSpy finished(n.get(), &Network::rtcmCalibFinished);
        n->startRTCMCalibonKORTU(2, false);
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(failed.size(), 0);
        n->stopRTCMCalibonKORTU(QStringLiteral("x"), false);
    }

    // A station that goes silent in the middle of its calibration, or whose
    // connection ends before the result, ends the calibration with a reason
    // the page shows, instead of a page that waits for ever.
    void calibrationStationSilentOrGone_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent") << true << "ERROR: No response from device within 500 ms";
        QTest::newRow("connection closed") << false
                                           << "ERROR: The device closed the connection before its response ended";
    }
    void calibrationStationSilentOrGone()
    {
        QFETCH(bool, silent);
        QFETCH(QString, reason);
        ShortLongWorkBound bound(500);
        fake::Reply reply = silent ? stalledReply() : fake::Reply().add(fake::Event::out("working\n"));
        reply.closeBeforeEnd = !silent;
        f->module.script("Navigation.RTCM.calibrate", reply);
        auto n = controller();
        QStringList order;
        connect(n.get(), &Network::rtcmCalibFailed, this, [&](const QString &text) { order << "failed " + text; });
        connect(n.get(), &Network::rtcmCalibFinished, this, [&] { order << "finished"; });
        n->startRTCMCalibonKORTU(1, false);
        QTRY_VERIFY_WITH_TIMEOUT(order.contains("finished"), kWaitMs);
        QCOMPARE(order, (QStringList{"failed " + reason, "finished"}));
        QCOMPARE(n->property("rtcmCalibFailure").toString(), reason);
        n->stopRTCMCalibonKORTU(QStringLiteral("x"), false);
    }

    // The page's Stop ends a calibration at once while the station is silent
    // (its bound is minutes long); a stop asked for is no failure.
    void stopEndsSilentCalibration()
    {
        f->module.script("Navigation.RTCM.calibrate", stalledReply());
        auto n = controller();
        QSignalSpy failed(n.get(), &Network::rtcmCalibFailed);
        QSignalSpy finished(n.get(), &Network::rtcmCalibFinished);
        n->startRTCMCalibonKORTU(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(f->requestsOf("Navigation.RTCM.calibrate").size(), size_t(1), kWaitMs);
        n->stopRTCMCalibonKORTU(QStringLiteral("x"), false);
        QVERIFY(finished.count() == 1 || finished.wait(kWaitMs));
        QCOMPARE(failed.count(), 0);
    }

    // Saving without a usable run name fetches nothing (no file may land in
    // "output_data" itself), still restarts the station's service and ends
    // the asked-for download as failed, so that the page is not left busy.
    void stopWithoutUsableStamp_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("slash") << QStringLiteral("a/b");
    }
    void stopWithoutUsableStamp()
    {
        QFETCH(QString, stamp);
        fake::FakeKeywordServer keyword(kAddress, 6010);
        QVERIFY(keyword.start());
        auto n = controller();
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        const size_t restartsBefore = f->device.state().restarts.size();
        n->stopRTCMCalibonKORTU(stamp, true);
        QCOMPARE(f->device.state().restarts.size(), restartsBefore + 1);
        QVERIFY(completed.wait(kWaitMs));
        QCOMPARE(completed.first().first().toBool(), false);
        QTest::qWait(200);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(keyword.connectionCount(), size_t(0));
    }

    void updates_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("channel");
        QTest::newRow("module, stable channel") << 0 << int(Network::KORTU_DEVICE) << "SYS.update"
                                                << "qx-automotive-stable";
        QTest::newRow("station, unstable channel") << 1 << int(Network::RTCM_STATION_DEVICE) << "SYS.update"
                                                   << "qx-automotive-unstable";
        QTest::newRow("station, side-loaded file")
            << 2 << int(Network::RTCM_STATION_DEVICE) << "Server.installUpdate"
            << "";
    }
    void updates()
    {
        QFETCH(int, mode);
        QFETCH(int, device);
        QFETCH(QString, command);
        QFETCH(QString, channel);
        const QString package = m_appDir.filePath(QStringLiteral("update.pkg"));
        {
            QFile file(package);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("side-loaded package");
        }
        f->device.modify([](fake::DeviceState &s) {
            s.updateChannel.clear();
            s.versions[""] = "9.9.9";
        });
        auto n = controller();
        QSignalSpy finished(n.get(), &Network::updateKORTUFinished);
        QSignalSpy console(n.get(), &Network::consoleOutputUpdate_KORTU);
        n->get_Updates_for_KORTUModule(mode, Network::zelvo_device_t(device), package);
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(f->requestsOf(command.toStdString()).size(), size_t(1));
        QCOMPARE(QString::fromStdString(f->device.state().updateChannel), channel);
        if (mode == 2)
            QCOMPARE(f->device.state().sideloaded, std::string("side-loaded package"));
        // The version poll after the update closes the console.
        QCOMPARE(console.last().at(0).toString(), QStringLiteral("9.9.9\n"));
        QCOMPARE(n->property("consoleOutputUpdate_KORTU").toString(), QStringLiteral("9.9.9\n"));
    }

    // An update whose device goes silent in the middle fails with its reason.
    void updateDeviceSilent()
    {
        ShortLongWorkBound bound(500);
        f->module.script("SYS.update", stalledReply());
        auto n = controller();
        QSignalSpy failed(n.get(), &Network::updateKORTUFailed);
        QSignalSpy finished(n.get(), &Network::updateKORTUFinished);
        n->get_Updates_for_KORTUModule(0, Network::KORTU_DEVICE, QString());
        QVERIFY(finished.count() == 1 || finished.wait(kWaitMs));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("ERROR: No response from device within 500 ms"));
    }

    void updateUnreachable()
    {
        auto n = controller(kNowhere);
        QSignalSpy finished(n.get(), &Network::updateKORTUFinished);
        QSignalSpy console(n.get(), &Network::consoleOutputUpdate_KORTU);
        n->get_Updates_for_KORTUModule(1, Network::RTCM_STATION_DEVICE, QString());
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(0).toString(),
                 QStringLiteral("\n** RTCM Basestation not reachable over TCP/IP **\n"));

        roles::DebugLines log;
        n->get_Updates_for_KORTUModule(0, Network::zelvo_device_t(2), QString());
        QCOMPARE(log.lines(), QStringList{"get_Updates_for_KORTUModule(): Unknown device"});
    }
};

QTEST_MAIN(tst_NetworkCalibration)
#include "tst_network_calibration.moc"
