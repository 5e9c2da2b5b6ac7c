// Role switching with the reconnection wait, and the system commands.

#include <QtTest>

#include <fstream>
#include <thread>

#include "config_test_support.h"

class RoleSysCommandsTest : public DeviceTestCase {
    Q_OBJECT

public:
    RoleSysCommandsTest() : DeviceTestCase("127.0.33.6") {}

private:
    RoleConfiguration& role() { return f->system->roleConfiguration; }
    SysCommands& sys() { return f->system->sysCommands; }
    void prepare(fake::DeviceState& s) override
    {
        s.role = "KORTU_WIZARD";
        s.silentPingsAfterChange = 0;
        s.silentPingsLeft = 0;
    }

private slots:
    void activeRoleReadOnly()
    {
        std::string wanted = "KORTU_WIZARD";
        QVERIFY(role().ensureActiveRole(wanted));
        QCOMPARE(f->operations(), std::vector<std::string>{"Role.get"});

        std::string r = "keep";
        f->module.scriptOnce("Role.get", fake::Reply::fail("RTCM"));
        QVERIFY(!role().getActiveRole(r));
        QCOMPARE(r, std::string("keep"));
    }

    void roleChangeWaitsForDevice()
    {
        f->device.modify([](fake::DeviceState& s) {
            s.role = "RTCM";
            s.silentPingsAfterChange = 2;
        });
        std::string wanted = "KORTU_WIZARD";
        QVERIFY(role().ensureActiveRole(wanted));
        QCOMPARE(f->operations(), (std::vector<std::string>{"Role.get", "Role.install", "SYS.ping", "SYS.ping",
                                                            "SYS.ping", "Role.get"}));
        QCOMPARE(f->module.requests()[1].option("-name"), std::string("KORTU_WIZARD"));
        QCOMPARE(f->device.state().role, std::string("KORTU_WIZARD"));
    }

    void roleChangeFails()
    {
        std::string wanted = "RTCM";
        f->module.scriptOnce("Role.get", fake::Reply::fail("busy"));
        QVERIFY(!role().ensureActiveRole(wanted));
        QCOMPARE(f->operations(), std::vector<std::string>{"Role.get"});

        f->reset();
        f->module.scriptOnce("Role.install", fake::Reply::fail("no such role"));
        QVERIFY(!role().ensureActiveRole(wanted));
        QCOMPARE(f->operations(), (std::vector<std::string>{"Role.get", "Role.install"}));

        // Installed, but the device comes back with another role.
        f->reset();
        f->module.scriptOnce("Role.get", fake::Reply::ok("KORTU_WIZARD"));
        f->module.scriptOnce("Role.get", fake::Reply::ok("KORTU_WIZARD"));
        QVERIFY(!role().ensureActiveRole(wanted));
        QCOMPARE(f->operations().back(), std::string("Role.get"));
    }

    void deviceNeverReturns()
    {
        // A device of its own, stopped once the first probe arrives: every
        // later probe is refused until the wait gives up (about 10 s).
        DeviceFixture gone("127.0.33.7");
        QVERIFY(gone.started());
        gone.device.modify([](fake::DeviceState& s) {
            s.role = "RTCM";
            s.silentPingsAfterChange = 1000000;
        });
        std::thread stopper([&] {
            for (size_t n = 3; n < 100 && gone.module.waitForRequests(n, 5000); ++n) {
                if (gone.module.requests().back().operation() == "SYS.ping") {
                    gone.module.stop();
                    return;
                }
            }
        });
        std::string wanted = "KORTU_WIZARD";
        const bool ok = gone.system->roleConfiguration.ensureActiveRole(wanted);
        stopper.join();
        QVERIFY(!ok);
        const auto ops = gone.operations();
        QCOMPARE(ops[1], std::string("Role.install"));
        QCOMPARE(ops.back(), std::string("SYS.ping"));  // no role read after the time limit
    }

    void updates()
    {
        kortu_res_t res = sys().subscribeUpdateChannel(SysCommands::QX_AUTOMOTIVE_UNSTABLE);
        QVERIFY(res.success);
        QCOMPARE(f->device.state().updateChannel, std::string("qx-automotive-unstable"));
        QCOMPARE(SysCommands::QX_AUTOMOTIVE_STABLE, std::string("qx-automotive-stable"));

        std::string output;
        res = sys().update([&](std::string t) { output += t; });
        QVERIFY(res.success);
        QCOMPARE(res.message, std::string("updated"));
        QCOMPARE(output, std::string("Downloading\nInstalling\nDone\n"));

        QTemporaryDir dir;
        const QString package = dir.filePath("update.pkg");
        const std::string bytes("PKG\0\1\2 payload", 14);
        std::ofstream(package.toStdString(), std::ios::binary) << bytes;
        output.clear();
        res = sys().updateSideload(package.toStdString(), [&](std::string t) { output += t; });
        QVERIFY(res.success);
        QCOMPARE(f->device.state().sideloaded, bytes);
        QCOMPARE(output, std::string("installing package\n"));
        QCOMPARE(f->module.lastRequest().option("-rupdate"), package.toStdString());
    }

    void throttled_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("flags");
        QTest::newRow("flags") << "5" << true << true << 5;
        // Flags as decimal digits or after "0x", closed by the reply's line
        // end or blanks; anything else around them is no number.
        QTest::newRow("hex") << "0x50005" << true << true << 0x50005;
        QTest::newRow("leading zero") << "010" << true << true << 10;
        QTest::newRow("trailing") << " 7 bits" << true << false << -99;
        QTest::newRow("line end") << "5\n" << true << true << 5;
        QTest::newRow("text after the line end") << "5\nbits" << true << false << -99;
        QTest::newRow("negative") << "-1" << true << false << -99;
        QTest::newRow("not a number") << "throttled" << true << false << -99;
        QTest::newRow("empty") << "" << true << false << -99;
        QTest::newRow("failed numeric") << "4" << false << false << 4;
    }
    void throttled()
    {
        QFETCH(QString, reply);
        QFETCH(bool, succeeds);
        QFETCH(bool, result);
        QFETCH(int, flags);
        f->module.scriptOnce("SYS.throttled", succeeds ? fake::Reply::ok(reply.toStdString())
                                                       : fake::Reply::fail(reply.toStdString()));
        int got = -99;
        QCOMPARE(sys().getThrottled(got), result);
        QCOMPARE(got, flags);
    }

    void temperature_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<double>("celsius");
        QTest::newRow("decimal") << "48.5" << true << 48.5;
        // Only a whole decimal text is a temperature.
        QTest::newRow("unit") << " 61.25'C" << false << -1.0;
        QTest::newRow("words") << "51.5 degrees, fan off" << false << -1.0;
        QTest::newRow("negative") << "-3.5" << true << -3.5;
        QTest::newRow("comma") << "48,5" << false << -1.0;
        QTest::newRow("nan") << "nan" << false << -1.0;
        QTest::newRow("exponent") << "4.8e1" << false << -1.0;
        QTest::newRow("no number") << "hot" << false << -1.0;
    }
    void temperature()
    {
        QFETCH(QString, reply);
        QFETCH(bool, result);
        QFETCH(double, celsius);
        CommaLocale comma;  // the wire stays C locale whatever the user's locale
        f->module.scriptOnce("SYS.temperature", fake::Reply::ok(reply.toStdString()));
        double got = -1.0;
        QCOMPARE(sys().getPiJunctionTempCelsius(got), result);
        QCOMPARE(got, celsius);
    }

    void restart()
    {
        QVERIFY(sys().restart(RESTART_REBOOT));
        QCOMPARE(f->device.state().restarts, std::vector<std::string>{"0"});
        f->module.scriptOnce("SYS.restart", fake::Reply::fail("denied"));
        QVERIFY(!sys().restart(RESTART_REBOOT));
    }
};

QTEST_GUILESS_MAIN(RoleSysCommandsTest)
#include "tst_rolesyscommands.moc"
