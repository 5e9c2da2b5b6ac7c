// Station calibration, its stop with the raw-log download and the restart of
// the station's command service, and the updates, through the controller
// against the fake module (and the fake keyword server for the download).

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "fake_keyword_server.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.114.50";
const QString kNowhere = QStringLiteral("127.0.114.245");
constexpr int kWaitMs = 15000;

} // namespace

class tst_NetworkCalibration : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;
    QTemporaryDir m_appDir;

    std::unique_ptr<Network> controller(const QString &address = QString())
    {
        NetworkOptions options;
        options.applicationDir = m_appDir.path();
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
        QTest::newRow("mode 3") << 3 << true << "WRONG INPUT OF RTCM CALIBRATION MODE!";
        QTest::newRow("mode 0") << 0 << true << "WRONG INPUT OF RTCM CALIBRATION MODE!";
        QTest::newRow("station unreachable") << 1 << false << "TCP-connection for RTCM-Calibration failed";
    }
    void calibrationRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, reachable);
        QFETCH(QString, line);
        auto n = controller(reachable ? QString() : kNowhere);
        QSignalSpy finished(n.get(), &Network::rtcmCalibFinished);
        roles::DebugLines log;
        n->startRTCMCalibonKORTU(mode, false);
        QVERIFY(log.contains(line));
        QTRY_VERIFY_WITH_TIMEOUT(monitorLog().contains(QStringLiteral("cwd:")), kWaitMs);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(f->requestsOf("Navigation.RTCM.calibrate").size(), size_t(0));
        n->stopRTCMCalibonKORTU(QStringLiteral("x"), false);
        QTRY_VERIFY_WITH_TIMEOUT(monitorLog().contains(QStringLiteral("terminated")), kWaitMs);
    }

    // Without saving, nothing is downloaded and the restart goes out at once.
    void stopWithoutSaving()
    {
        auto n = controller();
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        roles::DebugLines log;
        n->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
        QCOMPARE(f->device.state().restarts.back(), std::string("0"));
        QVERIFY(log.contains(QStringLiteral("COMMAND_SERVER is restarting ...")));
        QVERIFY(log.contains(QStringLiteral("COMMAND_SERVER restart succeeded!")));
        QCOMPARE(completed.size(), 0);

        f->device.failCommand("SYS.restart");
        log.clear();
        n->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
        QVERIFY(log.contains(QStringLiteral("COMMAND_SERVER restart failed!")));

        auto gone = controller(kNowhere);
        log.clear();
        gone->stopRTCMCalibonKORTU(QStringLiteral("20260101_0900"), false);
        QCOMPARE(log.lines(), QStringList{"TCP-connection for COMMAND_SERVER restart failed"});
    }

    // With saving, the station's four raw logs are fetched in order and
    // stored as raw bytes; the command service restarts only once the
    // download has ended, whether it completed or failed.
    void stopWithSaving_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("success");
        QTest::newRow("download completes") << 0 << true;
        QTest::newRow("link closes in a file") << 1 << false;
        QTest::newRow("no keyword server") << 2 << false;
    }
    void stopWithSaving()
    {
        QFETCH(int, kind);
        QFETCH(bool, success);
        const QString stamp = QStringLiteral("20260102_101%1").arg(kind);
        const char *const names[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr"};
        std::unique_ptr<fake::FakeKeywordServer> keyword;
        if (kind != 2) {
            keyword = std::make_unique<fake::FakeKeywordServer>(kAddress, 6010);
            QVERIFY(keyword->start());
            for (int i = 0; i < 4; ++i)
                keyword->setFile(QStringLiteral("output_data/%1/%2").arg(stamp, names[i]).toStdString(),
                                 std::string("\xB5\x62\x00\xFF raw ", 9) + names[i] +
                                     std::string(4000, char(i)));
            keyword->setCloseMidFile(kind == 1);
        }
        auto n = controller();
        QSignalSpy completed(n.get(), &Network::transmission_RawData_completed);
        const size_t restarts = f->device.state().restarts.size();
        n->stopRTCMCalibonKORTU(stamp, true);
        // Not while the download runs: the restart takes the station's services down.
        QCOMPARE(f->device.state().restarts.size(), restarts);
        if (kind != 2) {
            QVERIFY(completed.wait(kWaitMs));
            QCOMPARE(completed.at(0).at(0).toBool(), success);
        }
        QTRY_COMPARE_WITH_TIMEOUT(f->device.state().restarts.size(), restarts + 1, kWaitMs);
        QTest::qWait(200);
        QCOMPARE(f->device.state().restarts.size(), restarts + 1);
        if (kind != 0)
            return;
        std::vector<std::string> expected;
        for (const char *name : names)
            expected.push_back(
                QStringLiteral("SENDRAWDATABACK:output_data/%1/%2").arg(stamp, name).toStdString());
        QCOMPARE(keyword->commandLines(), expected);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                               QStringLiteral("/ZelvoWizardAppData/output_data/") + stamp;
        for (const char *name : names) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(file.readAll().toStdString(),
                     keyword->fileBytes(QStringLiteral("output_data/%1/%2").arg(stamp, name).toStdString()));
        }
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
