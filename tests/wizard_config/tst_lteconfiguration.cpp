// LTE state, reception and access settings.

#include <QtTest>

#include "config_test_support.h"

// Checks the LTE settings object against a fake module: state and reception replies turned into
// numbers, access settings written and read back, and the restart command. One-off replies come
// from f->module.scriptOnce(), while failures of single keys are set on f->device. Access settings
// go out together in one request but are read with one request for each of the five keys, so a
// read can fail in part. The last test makes sure that password and PIN stay out of printed output
// and call history.
class LteConfigurationTest : public DeviceTestCase {
    Q_OBJECT

public:
    LteConfigurationTest() : DeviceTestCase("127.0.33.5") {}

private:
    LteConfiguration& lte() { return f->system->lteConfiguration; }

private slots:
    void state_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("code");
        QTest::newRow("connected") << "CONNECTED" << true << 0;
        QTest::newRow("failed") << "FAILED" << true << 1;
        QTest::newRow("not ready") << "LTE_NOT_READY" << true << 2;
        // Texts are matched exactly, so lower case falls into code 3, the one for anything
        // unrecognised.
        QTest::newRow("lower case") << "connected" << true << 3;
        // The reply text would mean 0, but a failed call gives 3 whatever it says.
        QTest::newRow("call failed") << "CONNECTED" << false << 3;
    }
    void state()
    {
        QFETCH(QString, reply);
        QFETCH(bool, succeeds);
        QFETCH(int, code);
        f->module.scriptOnce("LTE.service.state", succeeds ? fake::Reply::ok(reply.toStdString())
                                                           : fake::Reply::fail(reply.toStdString()));
        QCOMPARE(lte().getLastStatus(), code);
    }

    void reception_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("level");
        QTest::newRow("plain") << "23" << true << 23;
        // Only a whole decimal text is a level: "4 (of 31)" is not four bars.
        QTest::newRow("minus") << "-7" << true << -7;
        // The minus itself is fine, as the row above shows; the blank in front makes the text
        // invalid.
        QTest::newRow("blank minus") << " -7" << true << -1;
        QTest::newRow("unit") << "23 dB" << true << -1;
        QTest::newRow("of 31") << "4 (of 31)" << true << -1;
        // Hexadecimal is not accepted here, unlike in the CAN number replies.
        QTest::newRow("hex") << "0x4" << true << -1;
        QTest::newRow("leading zero") << "04" << true << 4;
        QTest::newRow("n/a") << "n/a" << true << -1;
        QTest::newRow("empty") << "" << true << -1;
        // More than a 32-bit int can hold (2147483647), so it counts as no level and is not cut
        // down to some other number.
        QTest::newRow("too large") << "99999999999" << true << -1;
        QTest::newRow("call failed") << "23" << false << -1;
    }
    void reception()
    {
        QFETCH(QString, reply);
        QFETCH(bool, succeeds);
        QFETCH(int, level);
        CommaLocale comma;
        f->module.scriptOnce("LTE.service.reception", succeeds ? fake::Reply::ok(reply.toStdString())
                                                               : fake::Reply::fail(reply.toStdString()));
        QCOMPARE(lte().getReception(), level);
    }

    void settingsRoundTrip()
    {
        // The dial text has characters that are special to a shell; they must arrive unchanged.
        LteConfiguration_t c{"apn.example", "*99***1#", "someone", "isp-pass-1618", "4711"};
        QVERIFY(lte().setLteConfiguration(c));
        QCOMPARE(joinedOptions(f->module.lastRequest()),
                 std::string("-apn apn.example -dial *99***1# -user someone -isppw isp-pass-1618 -pin 4711"));
        LteConfiguration_t back;
        QVERIFY(lte().getLteConfiguration(back));
        QCOMPARE(back.apn, c.apn);
        QCOMPARE(back.dial, c.dial);
        QCOMPARE(back.user, c.user);
        QCOMPARE(back.isppw, c.isppw);
        QCOMPARE(back.pin, c.pin);

        // An empty setting is still sent. Five names with five values make ten words, and the last
        // one is the empty PIN; left out, the option would have lost its value.
        c.pin.clear();
        QVERIFY(lte().setLteConfiguration(c));
        const auto options = f->module.lastRequest().options();
        QCOMPARE(options.size(), size_t(10));
        QCOMPARE(options[8], std::string("-pin"));
        QCOMPARE(options[9], std::string());
    }

    void optionalFieldsFail()
    {
        // The PIN may be missing: the read still succeeds and the field is emptied, so the
        // caller's "x" does not survive.
        f->device.failKey("pin");
        LteConfiguration_t c{"x", "x", "x", "x", "x"};
        QVERIFY(lte().getLteConfiguration(c));
        QCOMPARE(c.pin, std::string());
        QCOMPARE(c.apn, f->device.state().lte.at("apn"));
        QCOMPARE(f->module.requestCount(), size_t(5));
    }

    // A failed read is no value: the field stays empty and the key is named
    // with the device's words.
    void requiredFieldFails()
    {
        f->device.failKey("dial");
        f->device.failKey("isppw");
        LteConfiguration_t c{"x", "x", "x", "x", "x"};
        std::vector<std::pair<std::string, std::string>> unread;
        QVERIFY(!lte().getLteConfiguration(c, unread));
        // Neither failure ends the read; all five keys are asked for, and user, which lies outside
        // the failed ones, still gets its value.
        QCOMPARE(f->module.requestCount(), size_t(5));
        QCOMPARE(c.dial, std::string());
        QCOMPARE(c.isppw, std::string());
        QCOMPARE(c.user, f->device.state().lte.at("user"));
        // The failed keys are listed in the order they were read, dial before isppw.
        QCOMPARE(unread.size(), size_t(2));
        QCOMPARE(unread[0], std::make_pair(std::string("dial"), std::string("injected failure for dial")));
        QCOMPARE(unread[1].first, std::string("isppw"));
        // The overload without a list reports the same failure through its return value alone.
        QVERIFY(!lte().getLteConfiguration(c));
        QCOMPARE(c.dial, std::string());
    }

    void restart()
    {
        QVERIFY(lte().restart());
        QCOMPARE(f->device.state().lteRestarts, 1);
        // Replaces the next reply only, to show that a refused restart is reported as false.
        f->module.scriptOnce("LTE.restart", fake::Reply::fail("modem absent"));
        QVERIFY(!lte().restart());
    }

    void credentialsStayOffStdoutAndHistory()
    {
        StdoutCapture capture;
        LteConfiguration_t c{"apn.example", "*99#", "someone", "isp-pass-2718", "8642"};
        // Results are kept in variables and checked only after finish(): QVERIFY leaves the
        // function on failure, and its message could end up in the captured text.
        const bool written = lte().setLteConfiguration(c);
        LteConfiguration_t back;
        const bool read = lte().getLteConfiguration(back);
        const std::string printed = capture.finish();
        QVERIFY(written && read);
        // Hiding the credentials must not alter them: they still arrive complete in the record.
        QCOMPARE(back.isppw, c.isppw);
        QCOMPARE(back.pin, c.pin);
        QVERIFY(printed.find("LTE configured") != std::string::npos);  // the echo itself still shows
        // Shows that ordinary values are printed. Without this, the searches for the secrets below
        // would also pass on empty output.
        QVERIFY(printed.find("apn is apn.example") != std::string::npos);
        QVERIFY(printed.find("isp-pass-2718") == std::string::npos);
        QVERIFY(printed.find("8642") == std::string::npos);
        // Looks through the command text of each retained call, because the settings travel as
        // options of the command.
        for (const auto& entry : KortuRequest::getStatisticsSnapshot()) {
            QVERIFY(entry.command.find("isp-pass-2718") == std::string::npos);
            QVERIFY(entry.command.find("8642") == std::string::npos);
        }
    }
};

QTEST_GUILESS_MAIN(LteConfigurationTest)
#include "tst_lteconfiguration.moc"
