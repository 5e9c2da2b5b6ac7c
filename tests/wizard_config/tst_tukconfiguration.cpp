// Control commands of the positioning software: modes, recorder and datasets,
// option file, ordered start and stop, calibration and attach.

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include "config_test_support.h"

namespace {

// Holds the next connection attempt of the command client at its start until
// the test lets it go: the window in which a request is still connecting.
struct ConnectGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;
    bool released = false;
};
ConnectGate g_connectGate;

std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Every connect() of this test binary passes here (the command client is
// linked in statically); only an armed gate holds one back.
extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const Connect next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    {
        std::unique_lock<std::mutex> lock(g_connectGate.mutex);
        if (g_connectGate.armed) {
            g_connectGate.armed = false;
            g_connectGate.entered = true;
            g_connectGate.changed.notify_all();
            g_connectGate.changed.wait_for(lock, std::chrono::seconds(10), [] { return g_connectGate.released; });
        }
    }
    return next(fd, address, length);
}

class TukConfigurationTest : public DeviceTestCase {
    Q_OBJECT

public:
    TukConfigurationTest() : DeviceTestCase("127.0.33.1") {}

private:
    TukConfiguration& tuk() { return f->system->tukConfiguration; }

private slots:
    void modeNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("descriptionStart");
        QTest::newRow("unmanaged") << 0 << "UNMANAGED" << "Don't automatically launch";
        QTest::newRow("ntrip") << 8 << "RTCM_NTRIP" << "Launch RTCM NTRIP software with NTP.";
        QTest::newRow("mosaic") << 9 << "RTCM_MOSAIC" << "Launch RTCM NTRIP software with NTP. Automatic";
        QTest::newRow("ppp") << 10 << "PPP_RT" << "Launch realtime-PPP software";
        QTest::newRow("beyond") << 11 << "UNKNOWN" << "Error when reading navigation mode";
        QTest::newRow("negative") << -1 << "UNKNOWN" << "Error when reading navigation mode";
    }
    void modeNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, descriptionStart);
        const auto m = static_cast<navigation_mode_t>(mode);
        QCOMPARE(QString::fromStdString(TukConfiguration::navigationModeToString(m)), name);
        QVERIFY(QString::fromStdString(TukConfiguration::navigationModeDescription(m)).startsWith(descriptionStart));
    }

    void navigationModeRoundTrip()
    {
        QVERIFY(tuk().setNavigationMode(TukConfiguration::RTCM_MOSAIC));
        QCOMPARE(f->device.state().navigationMode, std::string("RTCM_MOSAIC"));
        QCOMPARE(joinedOptions(f->module.lastRequest()), std::string("-mode RTCM_MOSAIC"));
        navigation_mode_t mode = TukConfiguration::UNMANAGED;
        QVERIFY(tuk().getNavigationMode(mode));
        QCOMPARE(mode, TukConfiguration::RTCM_MOSAIC);
    }

    void navigationModeRejected()
    {
        // PPP_RT has a name only: nothing is sent for it.
        QVERIFY(!tuk().setNavigationMode(TukConfiguration::PPP_RT));
        QVERIFY(!tuk().setNavigationMode(static_cast<navigation_mode_t>(42)));
        QCOMPARE(f->module.requestCount(), size_t(0));

        navigation_mode_t mode = TukConfiguration::TUK_2D_RTCM;
        for (const char* reply : {"PPP_RT", "", "tuk_1d_rtcm", "UNMANAGED "}) {
            f->module.scriptOnce("Navigation.getMode", fake::Reply::ok(reply));
            QVERIFY2(!tuk().getNavigationMode(mode), reply);
            QCOMPARE(mode, TukConfiguration::TUK_2D_RTCM);
        }
        f->module.scriptOnce("Navigation.getMode", fake::Reply::fail("UNMANAGED"));
        QVERIFY(!tuk().getNavigationMode(mode));
        QCOMPARE(mode, TukConfiguration::TUK_2D_RTCM);
    }

    void recorderModes()
    {
        std::string dataset = "keep";
        QVERIFY(!tuk().setRecorderMode(static_cast<recorder_mode_t>(4), dataset));
        QCOMPARE(dataset, std::string("keep"));
        QCOMPARE(f->module.requestCount(), size_t(0));

        QVERIFY(tuk().setRecorderMode(TukConfiguration::ALL, dataset));
        QVERIFY(dataset.rfind("dataset_", 0) == 0);
        QCOMPARE(f->device.state().recorderMode, std::string("ALL"));
        recorder_mode_t mode = TukConfiguration::OFF;
        QVERIFY(tuk().getRecorderMode(mode));
        QCOMPARE(mode, TukConfiguration::ALL);

        f->module.scriptOnce("Record.setMode", fake::Reply::fail("busy"));
        QVERIFY(!tuk().setRecorderMode(TukConfiguration::RAW, dataset));
        QCOMPARE(dataset, std::string());

        f->module.scriptOnce("Record.getMode", fake::Reply::ok("PAUSED"));
        QVERIFY(!tuk().getRecorderMode(mode));
        QCOMPARE(int(mode), 4);
        mode = TukConfiguration::RAW;
        f->module.scriptOnce("Record.getMode", fake::Reply::fail("SOLUTION"));
        QVERIFY(!tuk().getRecorderMode(mode));
        QCOMPARE(mode, TukConfiguration::RAW);
    }

    void optionFileRoundTrip()
    {
        QTemporaryDir dir;
        const QString up = dir.filePath("ZELVO.conf");
        const std::string content = "pos1-posmode =kinematic\nant1-pos = 0.1,0.2\n";
        std::ofstream(up.toStdString(), std::ios::binary) << content;
        QVERIFY(tuk().writeConfigFile(up.toStdString()));
        QCOMPARE(f->device.state().optionFile, content);

        const QString down = dir.filePath("ZELVO_KORTU.conf");
        QVERIFY(tuk().readConfigFile(down.toStdString()));
        QCOMPARE(readFile(down), content);
        QVERIFY(tuk().reloadConfigFile());
        QCOMPARE(f->device.state().configReloads, 1);

        // A missing local file is still sent (empty); the device refuses it.
        f->device.modify([](fake::DeviceState& s) { s.optionFile = "old"; });
        f->module.scriptOnce("Navigation.TUK.config.set", fake::Reply::fail("empty option file"));
        QVERIFY(!tuk().writeConfigFile(dir.filePath("missing.conf").toStdString()));
        QCOMPARE(f->device.state().optionFile, std::string("old"));
    }

    void datasets()
    {
        f->device.modify([](fake::DeviceState& s) { s.datasets.clear(); });
        std::string first, second;
        QVERIFY(tuk().setRecorderMode(TukConfiguration::RAW, first));
        QVERIFY(tuk().setRecorderMode(TukConfiguration::SOLUTION, second));
        std::vector<std::string> names{"stale"};
        QVERIFY(tuk().listDatasetNames(names));
        QCOMPARE(names, (std::vector<std::string>{first, second}));

        QTemporaryDir dir;
        const QString path = dir.filePath("TUK_solution.bin");
        QVERIFY(tuk().downloadDataset(second, "TUK_solution.bin", path.toStdString()));
        QCOMPARE(readFile(path), f->device.state().datasets.at(second).at("TUK_solution.bin"));
        const QString archive = dir.filePath("archive");
        QVERIFY(tuk().downloadDataset(first, archive.toStdString()));
        QCOMPARE(f->module.lastRequest().option("-stream"), std::string("ARCHIVE"));
        QCOMPARE(readFile(archive), f->device.state().datasets.at(first).at("ARCHIVE"));
        QVERIFY(!tuk().downloadDataset("nope", dir.filePath("x").toStdString()));

        QVERIFY(tuk().deleteDataset(first));
        QVERIFY(!tuk().deleteDataset(first));
        QVERIFY(tuk().listDatasetNames(names));
        QCOMPARE(names, (std::vector<std::string>{second}));

        f->module.scriptOnce("Record.listDatasets", fake::Reply::ok("a\n\nb\n"));
        QVERIFY(tuk().listDatasetNames(names));
        QCOMPARE(names, (std::vector<std::string>{"a", "b"}));
        f->module.scriptOnce("Record.listDatasets", fake::Reply::fail("a\nb"));
        QVERIFY(!tuk().listDatasetNames(names));
        QVERIFY(names.empty());
    }

    void startWithOptionFile()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath("ZELVO.conf");
        std::ofstream(conf.toStdString()) << "x=1\n";
        std::string dataset;
        QVERIFY(tuk().startTUK(conf.toStdString(), TukConfiguration::TUK_3D_RTCM, TukConfiguration::RAW, true, dataset));
        const auto s = f->device.state();
        QCOMPARE(s.navigationMode, std::string("TUK_3D_RTCM"));
        QCOMPARE(s.ntripPolicy, std::string("AUTO"));
        QCOMPARE(s.recorderMode, std::string("RAW"));
        QCOMPARE(s.optionFile, std::string("x=1\n"));
        QVERIFY(s.datasets.count(dataset));
        QCOMPARE(f->operations(),
                 (std::vector<std::string>{"Navigation.configNtripPolicy", "Navigation.TUK.config.set",
                                           "Record.setMode", "Navigation.setMode"}));
    }

    void startRollsBack_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("upload") << "Navigation.TUK.config.set";
        QTest::newRow("ntrip") << "Navigation.configNtripPolicy";
        QTest::newRow("recorder") << "Record.setMode";
    }
    void startRollsBack()
    {
        QFETCH(QString, failing);
        QTemporaryDir dir;
        const QString conf = dir.filePath("ZELVO.conf");
        std::ofstream(conf.toStdString()) << "x=1\n";
        f->module.scriptOnce(failing.toStdString(), fake::Reply::fail("refused"));
        std::string dataset = "old";
        QVERIFY(!tuk().startTUK(conf.toStdString(), TukConfiguration::TUK_2D_RTCM, TukConfiguration::ALL, true, dataset));
        const auto ops = f->operations();
        QCOMPARE(ops, (std::vector<std::string>{"Navigation.configNtripPolicy", "Navigation.TUK.config.set",
                                                "Record.setMode", "Navigation.setMode",
                                                "Navigation.configNtripPolicy", "Record.setMode"}));
        const auto requests = f->module.requests();
        QCOMPARE(requests[3].option("-mode"), std::string("UNMANAGED"));
        QCOMPARE(requests[4].option("-set"), std::string("OFF"));
        QCOMPARE(requests[5].option("-mode"), std::string("OFF"));
        const auto s = f->device.state();
        QCOMPARE(s.navigationMode, std::string("UNMANAGED"));
        QCOMPARE(s.ntripPolicy, std::string("OFF"));
        QCOMPARE(s.recorderMode, std::string("OFF"));
        QCOMPARE(dataset, std::string());  // the roll-back's "OFF" reply
    }

    void startWithoutOptionFile()
    {
        std::string dataset;
        f->module.scriptOnce("Navigation.setMode", fake::Reply::fail("launch failed"));
        QVERIFY(!tuk().startTUK(TukConfiguration::TUK_1D_RTCM, TukConfiguration::SOLUTION, false, dataset));
        QCOMPARE(f->operations(), (std::vector<std::string>{"Navigation.configNtripPolicy", "Record.setMode",
                                                            "Navigation.setMode"}));
        QVERIFY(!dataset.empty());  // no roll-back when only the launch failed
        f->reset();
        QVERIFY(tuk().startTUK(TukConfiguration::TUK_1D_RTCM, TukConfiguration::SOLUTION, false, dataset));
        QCOMPARE(f->device.state().navigationMode, std::string("TUK_1D_RTCM"));
        QCOMPARE(f->device.state().ntripPolicy, std::string("OFF"));
    }

    void stopSendsAllThree()
    {
        f->module.scriptOnce("Navigation.configNtripPolicy", fake::Reply::fail("no"));
        f->device.modify([](fake::DeviceState& s) {
            s.navigationMode = "TUK_2D_RTCM";
            s.recorderMode = "RAW";
        });
        QVERIFY(!tuk().stopTUK());
        QCOMPARE(f->operations(), (std::vector<std::string>{"Navigation.configNtripPolicy", "Record.setMode",
                                                            "Navigation.setMode"}));
        QCOMPARE(f->device.state().navigationMode, std::string("UNMANAGED"));
        QCOMPARE(f->device.state().recorderMode, std::string("OFF"));
        QVERIFY(tuk().stopTUK());

        // Nothing listens there: every step is still attempted and fails.
        TukConfiguration away(nullptr, "127.0.33.200", 5001);
        QVERIFY(!away.stopTUK());
    }

    void calibrateWords_data()
    {
        QTest::addColumn<double>("noise");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << "1";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("six digits") << 1234.5678 << "1234.57";
        QTest::newRow("large") << 1234567.0 << "1.23457e+06";
        QTest::newRow("small") << 0.00001 << "1e-05";
    }
    void calibrateWords()
    {
        QFETCH(double, noise);
        QFETCH(QString, text);
        CommaLocale comma;  // a decimal-comma user locale must not reach the wire
        std::string output;
        QVERIFY(tuk().rtcmCalibrate(360, noise, true, false, [&](std::string t) { output += t; }));
        QCOMPARE(f->module.lastRequest().words,
                 (std::vector<std::string>{"Navigation.RTCM.calibrate", "-epochs", "360", "-noise",
                                           text.toStdString(), "-fix", "true", "-externalConfig", "false"}));
        QVERIFY(output.find("calibrating 360 epochs") != std::string::npos);
        QVERIFY(output.find("noise " + text.toStdString()) != std::string::npos);  // error text too
    }

    void attachRelaysOutput()
    {
        std::string output;
        std::function<void()> handle;
        QVERIFY(tuk().attachToTUK([&](std::string t) { output += t; }, &handle));
        QCOMPARE(output, std::string("TUK started\nepoch 1\n"));
        QVERIFY(!handle);
        QVERIFY(tuk().attachToTUK([](std::string) {}, nullptr));
        f->module.scriptOnce("Navigation.attach", fake::Reply::fail("TUK not running"));
        QVERIFY(!tuk().attachToTUK([](std::string) {}, nullptr));
    }

    void attachAbortFromAnotherThread()
    {
        fake::Reply silent;
        silent.add(fake::Event::out("waiting\n"));
        silent.neverEnd = true;
        f->module.scriptOnce("Navigation.attach", silent);
        std::function<void()> handle;
        std::atomic<bool> seen{false};
        std::thread aborter([&] {
            for (int i = 0; i < 500 && !seen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Copied while the call is blocked, so the call may empty its handle meanwhile.
            std::function<void()> h = handle;
            h();
        });
        const bool ok = tuk().attachToTUK([&](std::string) { seen = true; }, &handle);
        aborter.join();
        QVERIFY(seen);
        QVERIFY(!ok);
        QVERIFY(!handle);
    }

    // The abort arrives while the attach request is still connecting; the
    // device would answer at once with success.
    void attachAbortWhileConnecting()
    {
        f->module.scriptOnce("Navigation.attach",
                             fake::Reply().add(fake::Event::out("attached\n")).add(fake::Event::success("")));
        {
            std::lock_guard<std::mutex> lock(g_connectGate.mutex);
            g_connectGate.armed = true;
            g_connectGate.entered = g_connectGate.released = false;
        }
        std::function<void()> handle;
        bool aborted = false;
        std::thread aborter([&] {
            std::unique_lock<std::mutex> lock(g_connectGate.mutex);
            if (g_connectGate.changed.wait_for(lock, std::chrono::seconds(10), [] { return g_connectGate.entered; })) {
                std::function<void()> h = handle;  // the call is held in connect, its handle set
                lock.unlock();
                if (h) {
                    h();
                    aborted = true;
                }
                lock.lock();
            }
            g_connectGate.released = true;
            g_connectGate.changed.notify_all();
        });
        std::string output;
        const bool ok = tuk().attachToTUK([&](std::string t) { output += t; }, &handle);
        aborter.join();
        QVERIFY(aborted);
        QVERIFY(!ok);
        QCOMPARE(output, std::string());
        QVERIFY(f->module.waitForIdle(5000));
        for (const auto& r : f->requestsOf("Navigation.attach"))
            QVERIFY(!r.complete);
        QVERIFY(!handle);
    }
};

QTEST_GUILESS_MAIN(TukConfigurationTest)
#include "tst_tukconfiguration.moc"
