// LTE settings and the periodic system status through the controller, against
// the fake module.

#include <QSignalSpy>
#include <QTest>

#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.114.20";
// The fixture starts its fake device at kAddress and nothing here, so a controller pointed at this
// address plays the part of one whose device does not answer.
const QString kNowhere = QStringLiteral("127.0.114.248");
// Upper bound for each asynchronous wait. A wait ends as soon as its signal or condition arrives,
// so a large value costs time only when a test is failing.
constexpr int kWaitMs = 10000;

} // namespace

// Drives a real Network controller against one fake device that is started once and shared by
// every test. Each test sets up the fake's state or failures, creates its own controller, calls a
// slot, and then checks three sides: the signals and properties the page sees, the console and log
// text, and what reached the fake. Some results are there when the call returns, others come from
// a job and need a wait, and the tests rely on that difference.
class tst_NetworkLte : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

    // Both device addresses are set to the same place, so a call for KORTU_DEVICE and one for
    // RTCM_STATION_DEVICE end at the same fake. An empty argument selects the fixture's address;
    // passing kNowhere makes both devices unreachable.
    std::unique_ptr<Network> controller(const QString &address = QString())
    {
        auto n = std::make_unique<Network>();
        n->set_KORTU_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        n->set_RTCM_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return n;
    }

private slots:
    void initTestCase()
    {
        // Done once, before the first controller exists, because signals carrying custom types can
        // only be queued between threads once those types are registered.
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        // A failed check in initTestCase() makes Qt Test skip the test functions, so a fake that
        // could not start gives one clear failure instead of a timeout in test after test.
        QVERIFY(f->started());
    }
    // f.reset() destroys the fixture, whereas f->reset() in init() calls the device's own reset
    // and keeps it alive. Mixing up the two would leave the next test with a null pointer.
    void cleanupTestCase() { f.reset(); }
    void init()
    {
        // Qt Test calls init() before every test function and again before every data row, so
        // failures, scripted replies and state from one row do not carry over to the next.
        f->reset();
        f->device.modify([](fake::DeviceState &s) {
            // The starting values many tests compare with: an "apn" still reading "internet"
            // proves that nothing was written. The assignment replaces the whole map, so these
            // five keys are the complete set.
            s.lte = {{"apn", "internet"},
                     {"dial", "*99#"},
                     {"user", "rover"},
                     {"isppw", "Isp-Secret-5"},
                     {"pin", "9876"}};
        });
    }

    // Every key read is published; a key whose read failed is unknown: empty
    // in its property, named in lteUnreadKeys and said with the device's
    // words, never a value.
    void settingsRead_data()
    {
        // The key as the device names it, which is also how lteUnreadKeys lists it. It differs
        // from the user's word in the next column: "isppw" is shown as "password".
        QTest::addColumn<QString>("failingKey");
        QTest::addColumn<QString>("name"); // as the console says it
        QTest::newRow("all keys") << "" << "";
        QTest::newRow("user fails") << "user" << "username";
        QTest::newRow("password fails") << "isppw" << "password";
        QTest::newRow("pin fails") << "pin" << "PIN";
        QTest::newRow("apn fails") << "apn" << "APN";
        QTest::newRow("dial fails") << "dial" << "dial-up number";
    }
    void settingsRead()
    {
        QFETCH(QString, failingKey);
        QFETCH(QString, name);
        // The failure is switched on before the controller reads. The "all keys" row has an empty
        // key and leaves every read working.
        if (!failingKey.isEmpty())
            f->device.failKey(failingKey.toStdString());
        auto n = controller();
        QStringList order;
        // The four value signals and the closing lteSettingsRead append to one list, so their
        // order can be checked as well as their arrival. Separate spies would show the counts but
        // not the sequence.
        connect(n.get(), &Network::send_4G_APN, this, [&] { order << "apn"; });
        connect(n.get(), &Network::send_4G_Username_PW, this, [&] { order << "user"; });
        connect(n.get(), &Network::send_4G_DialNumber, this, [&] { order << "dial"; });
        connect(n.get(), &Network::send_4G_Pin, this, [&] { order << "pin"; });
        connect(n.get(), &Network::lteSettingsRead, this, [&] { order << "read"; });
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        roles::DebugLines log;
        roles::StdoutCapture capture;
        // There is no wait after this call: the read is complete and its signals have been emitted
        // by the time it returns.
        n->get4GConfiguration(Network::KORTU_DEVICE);
        const std::string out = capture.finish();
        // Five keys give four value signals because username and password travel together. The
        // sequence is the same in the failing rows, so a failed key still gets its signal, with an
        // empty value, and "read" still comes last.
        QCOMPARE(order, (QStringList{"apn", "user", "dial", "pin", "read"}));
        // Gives the expected property value for the current row. In the "pin fails" row,
        // value("pin", ...) is empty while value("apn", "internet") stays "internet", so one
        // failed key must not blank the others.
        const auto value = [&](const char *key, const char *read) {
            return failingKey == QLatin1String(key) ? QString() : QString::fromUtf8(read);
        };
        QCOMPARE(n->property("m_4G_APN").toString(), value("apn", "internet"));
        QCOMPARE(n->property("m_4G_DialNumber").toString(), value("dial", "*99#"));
        const QStringList userPw = n->property("m_4G_Username_PW").value<QList<QString>>();
        // The list keeps two entries even when one read failed: username first, password second. A
        // missing username therefore leaves an empty first entry and does not move the password
        // forward.
        QCOMPARE(userPw, (QStringList{value("user", "rover"), value("isppw", "Isp-Secret-5")}));
        QCOMPARE(n->property("m_4G_Pin").toString(), value("pin", "9876"));
        QCOMPARE(n->property("lteUnreadKeys").toStringList(),
                 failingKey.isEmpty() ? QStringList() : QStringList{failingKey});
        if (failingKey.isEmpty()) {
            QCOMPARE(console.size(), 0);
        } else {
            // One failed key gives exactly one message. For the "pin" row it begins with "The PIN
            // could not be read from the device: injected failure for pin" and a line end;
            // whatever follows is left open here.
            QCOMPARE(console.size(), 1);
            QVERIFY(console.at(0).at(0).toString().startsWith("The " + name + " could not be read from the device: "
                                                              "injected failure for " + failingKey + "\n"));
        }
        // The password and the PIN reach the page, never the terminal or the log.
        QVERIFY2(out.find("Isp-Secret-5") == std::string::npos && out.find("9876") == std::string::npos,
                 out.c_str());
        QVERIFY(!log.mentions(QStringLiteral("Isp-Secret-5")) && !log.mentions(QStringLiteral("9876")));
    }

    // A setting whose read failed is never written back blank: SEND CONFIG
    // with it empty sends nothing and says why; entered, it goes out, and
    // after the write every value is known again.
    void unreadSettingNeverSentBlank()
    {
        f->device.failKey("apn");
        auto n = controller();
        n->get4GConfiguration(Network::KORTU_DEVICE);
        // The device can answer again from here on, so the refusal below has to come from what the
        // controller remembers about its failed read, not from a device that still fails.
        f->device.clearKeySwitches();
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        QSignalSpy lock(n.get(), &Network::deactivateWLANSettings);
        f->module.clearRequests();
        // The APN property is empty because its read failed, while the dial property holds "*99#".
        // This is what the page would send if the user pressed the button without filling the gap.
        n->send4GConfig(Network::KORTU_DEVICE, n->property("m_4G_APN").toString(),
                        n->property("m_4G_DialNumber").toString(), "rover", "Isp-Secret-5", "9876");
        // The refusal is already in the spy when the call returns, and the page was not locked for
        // it.
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(0).toString(),
                 QStringLiteral("Set LTE-Conf failed: nothing sent, the APN could not be read from the device and "
                                "is empty here: enter it, so that no setting is written blank"));
        QCOMPARE(lock.size(), 0);
        // Counting before the module is idle could miss a request that is still on its way, and
        // the zero below would then prove nothing.
        QVERIFY(f->module.waitForIdle(kWaitMs));
        QCOMPARE(f->requestsOf("LTE.config").size(), size_t(0));
        QCOMPARE(f->device.state().lte.at("apn"), std::string("internet"));

        // Created after the first read, so the single signal expected below belongs to the read
        // that follows the successful write. That read is also what empties lteUnreadKeys.
        QSignalSpy read(n.get(), &Network::lteSettingsRead);
        n->send4GConfig(Network::KORTU_DEVICE, "web.apn", "*99#", "rover", "Isp-Secret-5", "9876");
        QVERIFY(console.wait(kWaitMs));
        QCOMPARE(console.last().at(0).toString(), QStringLiteral("Set LTE-Conf successfully"));
        QCOMPARE(f->device.state().lte.at("apn"), std::string("web.apn"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(n->property("lteUnreadKeys").toStringList(), QStringList());
    }

    void settingsReadUnreachable()
    {
        auto n = controller(kNowhere);
        QSignalSpy apn(n.get(), &Network::send_4G_APN);
        roles::DebugLines log;
        n->get4GConfiguration(Network::KORTU_DEVICE);
        // The cast produces a device value the controller does not know. It must be reported in
        // its own words, apart from the failed connection of the call before, and the exact list
        // comparison also rules out further log lines.
        n->get4GConfiguration(Network::zelvo_device_t(7));
        QCOMPARE(log.lines(), (QStringList{"TCP-connection for SIM-Configuration failed",
                                           "get4GConfiguration(): Unknown device"}));
        QCOMPARE(apn.size(), 0);
    }

    void statusCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("console");
        QTest::newRow("failed")
            << 1
            << "The LTE hardware and setup seems to be active and working, but there is "
               "currently no connection. The SIM-card could be missing or wrong SIM-settings "
               "for example.";
        QTest::newRow("not ready")
            << 2
            << "LTE hardware and/or configuration is not ready. This won't change without "
               "user intervention.";
        QTest::newRow("undetermined") << 3
                                      << "The current state of the LTE system could not be determined for an "
                                         "unspecified reason.";
        // A code without a text of its own leaves the console silent instead of showing an empty
        // message.
        QTest::newRow("other") << 9 << "";
    }
    void statusCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, console);
        auto n = controller();
        QSignalSpy text(n.get(), &Network::consoleOutputTUK);
        QSignalSpy active(n.get(), &Network::active_4GModule);
        // Hands the result straight to the controller, so no device or job is involved and the
        // signals can be checked at once. The 4 passed along must not be stored for these codes:
        // i_lte_reception stays 0 and the modem is not reported as active.
        n->emitSignal4GStatusFinished(code, 4);
        QCOMPARE(text.size(), console.isEmpty() ? 0 : 1);
        if (!console.isEmpty())
            QCOMPARE(text.at(0).at(0).toString(), console);
        QCOMPARE(active.size(), 0);
        QCOMPARE(n->property("i_lte_reception").toInt(), 0);
    }

    // Through the job: a connected modem publishes its reception, then itself.
    void statusConnected()
    {
        f->device.modify([](fake::DeviceState &s) {
            s.lteState = "CONNECTED";
            s.lteReception = "3";
        });
        auto n = controller();
        QStringList order;
        connect(n.get(), &Network::send_4GReception, this,
                [&](int r) { order << QStringLiteral("reception %1").arg(r); });
        // arg() renders the bool as a number, hence "active 1" in the expected list.
        connect(n.get(), &Network::active_4GModule, this,
                [&](bool a) { order << QStringLiteral("active %1").arg(a); });
        n->get4Gstatus(Network::KORTU_DEVICE);
        // Waits for both signals before comparing, since they come out of a job. Reception has to
        // come first, so that a page reacting to the active modem already has its value.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, kWaitMs);
        QCOMPARE(order, (QStringList{"reception 3", "active 1"}));
        QCOMPARE(n->property("i_lte_reception").toInt(), 3);
        QCOMPARE(n->property("b_active_4GModule").toBool(), true);
    }

    // The write locks the page's Wi-Fi controls until its result arrives;
    // neither the password nor the PIN is printed on the way.
    void settingsWrite()
    {
        auto n = controller();
        QSignalSpy lock(n.get(), &Network::deactivateWLANSettings);
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        roles::DebugLines log;
        roles::StdoutCapture capture;
        n->send4GConfig(Network::KORTU_DEVICE, "web.apn", "*98#", "driver", "New-Isp-Pass-3", "1357");
        // The lock is set within the call itself, before the job has a result, so there is no
        // moment in which the page could start a second operation.
        QCOMPARE(lock.size(), 1);
        QCOMPARE(lock.at(0).at(0).toBool(), true);
        QCOMPARE(n->property("b_4G_Execution").toBool(), true);
        QVERIFY(console.wait(kWaitMs));
        const std::string out = capture.finish();
        // The first signal carried true and the second carries false. The release must have
        // happened by the time the success message has been received, so the user never reads the
        // result on a locked page.
        QCOMPARE(lock.size(), 2);
        QCOMPARE(lock.at(1).at(0).toBool(), false);
        QCOMPARE(n->property("b_4G_Execution").toBool(), false);
        QCOMPARE(console.at(0).at(0).toString(), QStringLiteral("Set LTE-Conf successfully"));
        const auto lte = f->device.state().lte;
        QCOMPARE(lte.at("apn"), std::string("web.apn"));
        QCOMPARE(lte.at("isppw"), std::string("New-Isp-Pass-3"));
        QCOMPARE(lte.at("pin"), std::string("1357"));
        QVERIFY2(out.find("New-Isp-Pass-3") == std::string::npos && out.find("1357") == std::string::npos,
                 out.c_str());
        QVERIFY(!log.mentions(QStringLiteral("New-Isp-Pass-3")) && !log.mentions(QStringLiteral("1357")));

        // A refusal is said with the device's words, without the secrets
        // it may repeat.
        f->module.script("LTE.config", fake::Reply::fail("SIM rejected PIN 2468 for password Pw-Refused-1"));
        n->send4GConfig(Network::KORTU_DEVICE, "web.apn", "*98#", "driver", "Pw-Refused-1", "2468");
        QVERIFY(console.wait(kWaitMs));
        const QString said = console.last().at(0).toString();
        // The expected text stops right before the place where the PIN stood, so the test does not
        // fix what is put there instead. The check after it only demands that neither value
        // appears.
        QVERIFY2(said.startsWith(QStringLiteral("Set LTE-Conf failed: the device refused the settings: SIM rejected "
                                                "PIN ")),
                 qPrintable(said));
        QVERIFY2(!said.contains("2468") && !said.contains("Pw-Refused-1"), qPrintable(said));
    }

    // The controller is the last guard before the modem: a setting the modem
    // cannot take, above all one with a line break, is refused whole and
    // nothing is sent; settings within the rules are sent exactly as given.
    void settingsChecked_data()
    {
        QTest::addColumn<QString>("apn");
        QTest::addColumn<QString>("dial");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("refused"); // the setting named, empty: sent
        // The PIN rows mark the bounds from outside: three and nine digits are refused, while four
        // digits are used in settingsWrite() and eight in the "limits" row, and both are accepted.
        QTest::newRow("PIN letters") << "web.apn" << "*99#" << "u" << "p" << "abc" << "PIN";
        QTest::newRow("PIN three digits") << "web.apn" << "*99#" << "u" << "p" << "123" << "PIN";
        QTest::newRow("PIN nine digits") << "web.apn" << "*99#" << "u" << "p" << "123456789" << "PIN";
        // One character over the bound; the "limits" row sends 100 characters and is accepted.
        QTest::newRow("APN 101") << QString(101, 'a') << "*99#" << "u" << "p" << "1234" << "APN";
        QTest::newRow("APN 5000") << QString(5000, 'a') << "*99#" << "u" << "p" << "1234" << "APN";
        QTest::newRow("APN blank") << "web apn" << "*99#" << "u" << "p" << "1234" << "APN";
        QTest::newRow("APN line break") << "web\n.apn" << "*99#" << "u" << "p" << "1234" << "APN";
        // The text after the break has the form of a modem command of its own, which is why a line
        // break must be stopped and not merely trimmed or passed on.
        QTest::newRow("dial line break") << "web.apn" << "*99#\nATZ" << "u" << "p" << "1234" << "dial-up number";
        QTest::newRow("dial letters") << "web.apn" << "ATD*99#" << "u" << "p" << "1234" << "dial-up number";
        QTest::newRow("user tab") << "web.apn" << "*99#" << "a\tb" << "p" << "1234" << "username";
        // U+2028 is a line separator outside ASCII, so a check that looks only for the control
        // characters below 0x20 would let it through.
        QTest::newRow("user line separator") << "web.apn" << "*99#" << QString::fromUtf8("a\u2028b") << "p"
                                             << "1234" << "username";
        QTest::newRow("password line break") << "web.apn" << "*99#" << "u" << "pw\r\nrate=1" << "1234"
                                             << "password";
        // DEL is 0x7f and lies above the printable ASCII characters, so it too would slip past a
        // check for codes below 0x20.
        QTest::newRow("password DEL") << "web.apn" << "*99#" << "u" << "pw\x7f" << "1234" << "password";
        // Empty settings are allowed here because this controller has not read anything, so no key
        // counts as unread. After a failed read, the same blank is refused, as
        // unreadSettingNeverSentBlank() shows.
        QTest::newRow("all empty") << "" << "" << "" << "" << "" << "";
        // The widest values that must still pass: 100 characters of APN, a dial string with plus,
        // stars and hash, non-ASCII letters and a blank in the username, quotes and dollar signs
        // in the password, and eight PIN digits.
        QTest::newRow("limits") << QString(100, 'a') << "+49*99***1#" << QString::fromUtf8("jörg müller")
                                << "p a$$ \"word\"" << "12345678" << "";
    }
    void settingsChecked()
    {
        QFETCH(QString, apn);
        QFETCH(QString, dial);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, pin);
        QFETCH(QString, refused);
        auto n = controller();
        QSignalSpy lock(n.get(), &Network::deactivateWLANSettings);
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        n->send4GConfig(Network::KORTU_DEVICE, apn, dial, user, password, pin);
        // A refusal is complete when send4GConfig() returns, so it is checked without a wait. The
        // idle check then makes sure that no job was started behind it, and the seeded APN shows
        // that the device was left untouched.
        if (!refused.isEmpty()) {
            QCOMPARE(console.size(), 1);
            const QString text = console.at(0).at(0).toString();
            QVERIFY2(text.startsWith(QStringLiteral("Set LTE-Conf failed: nothing sent, the ") + refused), qPrintable(text));
            QCOMPARE(lock.size(), 0);
            QCOMPARE(n->property("b_4G_Execution").toBool(), false);
            QVERIFY(f->module.waitForIdle(kWaitMs));
            QCOMPARE(f->requestsOf("LTE.config").size(), size_t(0));
            QCOMPARE(f->device.state().lte.at("apn"), std::string("internet"));
            return;
        }
        QVERIFY(console.wait(kWaitMs));
        QCOMPARE(console.last().at(0).toString(), QStringLiteral("Set LTE-Conf successfully"));
        const auto lte = f->device.state().lte;
        // Reading all five values back from the fake proves that nothing was trimmed, escaped or
        // re-encoded on the way; the "limits" row is the one that would show it.
        QCOMPARE(QString::fromStdString(lte.at("apn")), apn);
        QCOMPARE(QString::fromStdString(lte.at("dial")), dial);
        QCOMPARE(QString::fromStdString(lte.at("user")), user);
        QCOMPARE(QString::fromStdString(lte.at("isppw")), password);
        QCOMPARE(QString::fromStdString(lte.at("pin")), pin);
    }

    void writeToUnknownDevice()
    {
        auto n = controller();
        QSignalSpy lock(n.get(), &Network::deactivateWLANSettings);
        roles::DebugLines log;
        n->send4GConfig(Network::zelvo_device_t(4), "a", "b", "c", "d", "e");
        n->restart4G(Network::zelvo_device_t(4));
        n->get4Gstatus(Network::zelvo_device_t(4));
        n->getSystemStatus(Network::zelvo_device_t(4));
        // Each of the four entry points checks the device by itself and logs under its own name,
        // in call order.
        QCOMPARE(log.lines(),
                 (QStringList{"Wrong device in send4GConfig()", "restart4G(): Unknown device",
                              "get4Gstatus(): Unknown device", "getSystemStatus(): Unknown device"}));
        QCOMPARE(lock.size(), 0);
        // A job started by mistake would need a moment to reach the module; without this pause the
        // count could be zero merely because it was taken too early.
        QTest::qWait(100);
        QCOMPARE(f->module.requestCount(), size_t(0));
    }

    void restart()
    {
        auto n = controller();
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        // Uses the other device kind on purpose. It arrives at the same fake because controller()
        // gives both kinds one address.
        n->restart4G(Network::RTCM_STATION_DEVICE);
        QVERIFY(console.wait(kWaitMs));
        QCOMPARE(console.at(0).at(0).toString(), QStringLiteral("Restarted LTE-Module successfully"));
        QCOMPARE(f->device.state().lteRestarts, 1);

        f->device.failCommand("LTE.restart");
        roles::DebugLines log;
        n->restart4G(Network::KORTU_DEVICE);
        QVERIFY(console.wait(kWaitMs));
        // Index 1, because the success message of the first restart is still in the spy at index
        // 0. The failure must reach both the user's console and the log, and it must clear
        // b_4G_Execution.
        QCOMPARE(console.at(1).at(0).toString(), QStringLiteral("Restart of LTE-Module failed"));
        QVERIFY(log.contains(QStringLiteral("Restart of LTE-Module failed")));
        QCOMPARE(n->property("b_4G_Execution").toBool(), false);
    }

    void systemStatus_data()
    {
        QTest::addColumn<bool>("canFails");
        QTest::newRow("module answers") << false;
        QTest::newRow("CAN commands fail") << true;
    }
    void systemStatus()
    {
        QFETCH(bool, canFails);
        f->device.modify([](fake::DeviceState &s) {
            s.canStatus = "UP";
            s.canOverview = "can0: UP, 500 kbit/s\n";
            s.temperature = "48.256";
            s.lteReception = "12";
            s.throttled = "2";
        });
        if (canFails)
            f->device.failCommand("CAN.getStatus");
        auto n = controller();
        QSignalSpy status(n.get(), &Network::send_CAN_status);
        QSignalSpy overview(n.get(), &Network::send_CAN_overview);
        QSignalSpy temperature(n.get(), &Network::send_temp_RPi);
        QSignalSpy reception(n.get(), &Network::send_4GReception);
        QSignalSpy throttling(n.get(), &Network::throttling_occured);
        n->getSystemStatus(Network::KORTU_DEVICE);
        // Throttling is the last of the five values to be published. Waiting for it is what allows
        // at(0) on the other four spies; if the order changed, those calls could hit an empty
        // list.
        QVERIFY(throttling.wait(kWaitMs));
        QCOMPARE(status.at(0).at(0).toString(), canFails ? QStringLiteral("ERROR") : QStringLiteral("UP"));
        // The overview loses its line end; the failure text stays whole.
        QCOMPARE(overview.at(0).at(0).toString(),
                 canFails ? QStringLiteral("ERROR") : QStringLiteral("can0: UP, 500 kbit/s"));
        // Rounded to two decimals: 48.256 becomes "48.26".
        QCOMPARE(temperature.at(0).at(0).toString(), QStringLiteral("48.26"));
        QCOMPARE(reception.at(0).at(0).toInt(), 12);
        QCOMPARE(throttling.at(0).at(0).toString(),
                 QStringLiteral("KORTU-MODULE INSTABLE:\n* ARM frequency capped\n"));
        QCOMPARE(n->property("CAN_status").toString(), status.at(0).at(0).toString());
        QCOMPARE(n->property("temp_RPi").toString(), QStringLiteral("48.26"));
    }

    // Values the module does not give as whole numbers, or does not give at
    // all, are published as unknown: never as 0.00 degrees or "not throttled".
    void systemStatusUnreadable_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("throttled");
        // The stored values are readable in this row, so "n/a" can only result from the failing
        // commands.
        QTest::newRow("reads fail") << true << "48.3" << "0";
        // Both texts begin with a number. A parser that stops at the first foreign character would
        // accept 51.5 and 0, and the latter would pass for a board that is not throttled.
        QTest::newRow("words after the numbers") << false << "51.5 degrees, fan off" << "0 (none)";
        QTest::newRow("empty") << false << "" << "";
    }
    void systemStatusUnreadable()
    {
        QFETCH(bool, fail);
        QFETCH(QString, temperature);
        QFETCH(QString, throttled);
        f->device.modify([&](fake::DeviceState &s) {
            s.temperature = temperature.toStdString();
            s.throttled = throttled.toStdString();
        });
        if (fail) {
            f->device.failCommand("SYS.temperature");
            f->device.failCommand("SYS.throttled");
        }
        auto n = controller();
        QSignalSpy celsius(n.get(), &Network::send_temp_RPi);
        QSignalSpy throttling(n.get(), &Network::throttling_occured);
        n->getSystemStatus(Network::KORTU_DEVICE);
        QVERIFY(throttling.wait(kWaitMs));
        QCOMPARE(celsius.at(0).at(0).toString(), QStringLiteral("n/a"));
        QCOMPARE(n->property("temp_RPi").toString(), QStringLiteral("n/a"));
        QCOMPARE(throttling.at(0).at(0).toString(), Network::throttlingUnknownText());
    }

    // The pages ask every few seconds. While a status job of this controller
    // still runs, a new request starts no second one.
    void statusJobsDoNotPileUp()
    {
        fake::Reply slow = fake::Reply::ok("UP");
        // Holds the reply back for 1.5 seconds, which keeps the first job running while the two
        // further requests are made.
        slow.silenceMs = 1500;
        f->module.scriptOnce("CAN.getStatus", slow);
        auto n = controller();
        QSignalSpy throttling(n.get(), &Network::throttling_occured);
        n->getSystemStatus(Network::KORTU_DEVICE);
        QVERIFY(f->module.waitForRequests(2, kWaitMs)); // ping, then the slow status read
        n->getSystemStatus(Network::KORTU_DEVICE);
        n->getSystemStatus(Network::KORTU_DEVICE);
        QVERIFY(throttling.wait(kWaitMs));
        // Leaves time for a wrongly started second job to publish its own result before the
        // signals are counted.
        QTest::qWait(300);
        QCOMPARE(throttling.size(), 1);
        // One job asks twice, once for the status and once for the overview, so a second job would
        // raise this to four.
        QCOMPARE(f->requestsOf("CAN.getStatus").size(), size_t(2));

        // Once it has ended, the next request starts a job again.
        QTRY_VERIFY_WITH_TIMEOUT(f->module.waitForIdle(0), kWaitMs);
        n->getSystemStatus(Network::KORTU_DEVICE);
        QTRY_COMPARE_WITH_TIMEOUT(throttling.size(), 2, kWaitMs);
    }

    // LTE work against a device that does not answer ends with its failure:
    // the page's lock is released and the user reads why.
    void lteWorkUnreachable_data()
    {
        QTest::addColumn<QString>("operation");
        // Whether the operation locks the page. Write and restart do; the status query changes
        // nothing on the device and leaves the page usable.
        QTest::addColumn<bool>("locks");
        QTest::addColumn<QString>("console");
        QTest::newRow("write") << "send4GConfig" << true << "Set LTE-Conf failed";
        QTest::newRow("restart") << "restart4G" << true << "Restart of LTE-Module failed";
        QTest::newRow("status") << "get4Gstatus" << false
                                << "The current state of the LTE system could not be determined for an "
                                   "unspecified reason.";
    }
    void lteWorkUnreachable()
    {
        QFETCH(QString, operation);
        QFETCH(bool, locks);
        QFETCH(QString, console);
        auto n = controller(kNowhere);
        QSignalSpy lock(n.get(), &Network::deactivateWLANSettings);
        QSignalSpy text(n.get(), &Network::consoleOutputTUK);
        QSignalSpy active(n.get(), &Network::active_4GModule);
        if (operation == QLatin1String("send4GConfig"))
            n->send4GConfig(Network::KORTU_DEVICE, "web.apn", "*98#", "driver", "Pass-1234", "1357");
        else if (operation == QLatin1String("restart4G"))
            n->restart4G(Network::KORTU_DEVICE);
        else
            n->get4Gstatus(Network::KORTU_DEVICE);
        QVERIFY(text.wait(kWaitMs));
        QCOMPARE(text.size(), 1);
        QCOMPARE(text.at(0).at(0).toString(), console);
        // Two signals mean one lock and one release. A single one would leave the page locked for
        // good after a failed connection.
        QCOMPARE(lock.size(), locks ? 2 : 0);
        if (locks)
            QCOMPARE(lock.at(1).at(0).toBool(), false);
        QCOMPARE(n->property("b_4G_Execution").toBool(), false);
        QCOMPARE(active.size(), 0);
    }

    // A temperature that is no number, or none a board can have, reads "n/a"
    // rather than "nan" or hundreds of digits.
    void temperatureText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("48.256") << "48.256" << "48.26";
        QTest::newRow("-12.5") << "-12.5" << "-12.50";
        QTest::newRow("nan") << "nan" << "n/a";
        QTest::newRow("inf") << "inf" << "n/a";
        QTest::newRow("-inf") << "-inf" << "n/a";
        // A finite number, so testing for nan and infinity is not enough. Printed with two
        // decimals it would fill more than 300 characters, which is why the range has to be
        // checked as well.
        QTest::newRow("1e308") << "1e308" << "n/a";
        QTest::newRow("-1e308") << "-1e308" << "n/a";
        // Absolute zero is -273.15 degrees Celsius, so -300 is a well-formed number but an
        // impossible temperature. The "-12.5" row shows that negative values as such are accepted.
        QTest::newRow("below absolute zero") << "-300" << "n/a";
    }
    void temperatureText()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        f->device.modify([&](fake::DeviceState &s) { s.temperature = reply.toStdString(); });
        auto n = controller();
        QSignalSpy temperature(n.get(), &Network::send_temp_RPi);
        n->getSystemStatus(Network::KORTU_DEVICE);
        QVERIFY(temperature.wait(kWaitMs));
        QCOMPARE(temperature.at(0).at(0).toString(), shown);
        QCOMPARE(n->property("temp_RPi").toString(), shown);
    }

    // The poll tests the connection in its job, off the window's thread:
    // an unreachable device is said there, and nothing is shown.
    void systemStatusUnreachable()
    {
        auto n = controller(kNowhere);
        QSignalSpy status(n.get(), &Network::send_CAN_status);
        roles::DebugLines log;
        n->getSystemStatus(Network::KORTU_DEVICE);
        // The failure is reported through the log alone, so the log is polled here instead of
        // waiting for a signal. The pause that follows gives a stray status signal the chance to
        // appear before the count.
        QTRY_VERIFY_WITH_TIMEOUT(log.mentions("TCP-connection for CAN failed"), kWaitMs);
        QTest::qWait(200);
        QCOMPARE(status.size(), 0);
    }
};

// Supplies main() with the application object whose event loop the waits depend on. The moc
// include after it has to stay, because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(tst_NetworkLte)
#include "tst_network_lte.moc"
