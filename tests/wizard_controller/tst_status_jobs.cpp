// The device-status and settings jobs and the update job, each run on a
// thread of its own against the fake module.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <fstream>

#include "devicewait.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.114.1";
// Nothing listens here: the connection test is refused at once.
const QString kNowhere = QStringLiteral("127.0.114.250");

using Slot = void (Worker::*)();

} // namespace

// QTest::addColumn and QFETCH need a type known to the meta-type system, and a pointer to member
// function is not known by itself. The macro specialises a Qt template, so it has to stand at
// global scope, after the unnamed namespace that declares the alias.
Q_DECLARE_METATYPE(Slot)

class tst_StatusJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

    // Makes a fresh worker, so no properties carry over from an earlier case. An empty address
    // stands for the fake module. A test that needs an unreachable device passes kNowhere. The
    // caller owns the worker and has to keep it alive while its spies are in use.
    std::unique_ptr<Worker> worker(const QString &address = QString())
    {
        auto w = std::make_unique<Worker>();
        w->setProperty("ip_module", address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return w;
    }

private slots:
    void initTestCase()
    {
        // Record types such as WifiInfo travel as signal arguments. They have to be registered
        // before the first spy records them or a signal carries them between threads, so this
        // comes before everything else.
        Worker::registerMetaTypes();
        // One fake device serves all cases of the class and is started only once. State that a
        // case changes is therefore visible to the next one unless init() or the case itself puts
        // it back.
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
    }
    void cleanupTestCase() { f.reset(); }
    // QtTest calls this before each test function and again before each data row. The exact
    // request lists and counts checked below, such as a single SYS.ping, hold only because
    // requests of earlier rows are gone by then.
    void init() { f->reset(); }

    // The rows sit on both sides of two limits. A text of 50 characters is shown and one of 51
    // becomes N/A. The word ERROR becomes N/A only in capitals, so "error" is shown like any other
    // version text.
    void version_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        const QString fifty(50, QLatin1Char('v'));
        QTest::newRow("50 characters") << fifty << fifty;
        QTest::newRow("51 characters") << fifty + QLatin1Char('v') << QStringLiteral("N/A");
        QTest::newRow("lower-case error") << QStringLiteral("error") << QStringLiteral("error");
        QTest::newRow("ERROR") << QStringLiteral("ERROR") << QStringLiteral("N/A");
        QTest::newRow("non-Latin-1") << QString::fromUtf8("4.2.1-日本") << QString::fromUtf8("4.2.1-日本");
    }
    void version()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        f->device.modify([&](fake::DeviceState &s) {
            s.versions["TUK_1D_RTCM"] = reply.toStdString();
            // The current mode differs from the component whose version is set above. The two
            // shown texts therefore need two separate reads, and the request check at the end
            // proves that the version is asked for TUK_1D_RTCM whatever mode is running.
            s.navigationMode = "TUK_2D_RTCM";
        });
        auto w = worker();
        QSignalSpy out(w.get(), &Worker::gotTUKVersionOutput);
        QSignalSpy done(w.get(), &Worker::finished);
        // The spies are read directly after this call with no event loop wait in between, so the
        // job and the delivery of its signals have to be over when runJob returns.
        roles::runJob(*w, &Worker::get_TUKversion);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).at(0).toString(), shown);
        QCOMPARE(out.at(0).at(1).toString(), QStringLiteral("(Nav-Mode: TUK_2D_RTCM)"));
        QCOMPARE(done.size(), 1);
        QCOMPARE(f->requestsOf("version").at(0).option("-component"), std::string("TUK_1D_RTCM"));
    }

    // A failed read, or an answer that names no mode, is no mode.
    void navigationModeUnreadable_data()
    {
        QTest::addColumn<QString>("answer");  // empty: the read fails
        QTest::newRow("read fails") << "";
        // This answer begins with a valid mode name but has more text after it. It has to count as
        // unreadable, so a job that matched only the beginning would wrongly show UNMANAGED.
        QTest::newRow("no mode") << "UNMANAGED, fan off";
    }
    void navigationModeUnreadable()
    {
        QFETCH(QString, answer);
        // An empty answer selects the failure switch and any other text is sent as a successful
        // reply. Both have to stay in force for two reads, because the two jobs below each ask for
        // the mode.
        if (answer.isEmpty())
            f->device.failCommand("Navigation.getMode");
        else
            f->module.script("Navigation.getMode", fake::Reply::ok(answer.toStdString()));
        auto w = worker();
        QSignalSpy version(w.get(), &Worker::gotTUKVersionOutput);
        QSignalSpy station(w.get(), &Worker::gotRTCMConnection);
        roles::runJob(*w, &Worker::get_TUKversion);
        roles::runJob(*w, &Worker::get_RTCMConn);
        // The shown text is the same for a failed read and for an unusable answer, so the user
        // interface cannot tell them apart. The version signal carries it as its second argument,
        // after the version itself, and the station signal as its first.
        QCOMPARE(version.at(0).at(1).toString(), QStringLiteral("(Nav-Mode: n/a: no readable answer)"));
        QCOMPARE(station.at(0).at(0).toString(), QStringLiteral("(Nav-Mode: n/a: no readable answer)"));
    }

    void stationNavigationMode()
    {
        // From here on the fake answers the mode read with RTCM_NTRIP, which the job puts between
        // the brackets unchanged.
        f->device.makeStation();
        auto w = worker();
        QSignalSpy station(w.get(), &Worker::gotRTCMConnection);
        roles::runJob(*w, &Worker::get_RTCMConn);
        QCOMPARE(station.size(), 1);
        QCOMPARE(station.at(0).at(0).toString(), QStringLiteral("(Nav-Mode: RTCM_NTRIP)"));
        QCOMPARE(f->requestsOf("version").size(), size_t(0)); // no version is asked of a station
    }

    // A device that does not answer: the job's own debug line, its failure
    // signal where it has one, finished, and nothing else.
    void unreachable_data()
    {
        // QtTest checks at run time that a streamed value has exactly the type of its column. The
        // Slot(...) conversion in the rows spells that type out for the member function pointers.
        QTest::addColumn<Slot>("slot");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("emitted");
        // Jobs with this list send no result signal at all when the device is unreachable. A
        // requester that waits for the result of such a read has to watch finished() too, or it
        // would wait forever.
        const QStringList justFinished{"finished"};
        QTest::newRow("version") << Slot(&Worker::get_TUKversion) << "TCP connection failed"
                                 << QStringList{"finished", "tcpconnectionTUKVersionFailed"};
        QTest::newRow("station") << Slot(&Worker::get_RTCMConn) << "TCP connection to RTCM failed"
                                 << QStringList{"finished", "tcpconnectionRTCMFailed"};
        QTest::newRow("stream information")
            << Slot(&Worker::process_GetConnectionInfo)
            << "TCP-connection for process_GetConnectionInfo() failed" << justFinished;
        // Jobs whose requester waits for their result report the failure.
        QTest::newRow("LTE status") << Slot(&Worker::process_getting_4GStatus)
                                    << "TCP-connection for 4G-Status failed"
                                    << QStringList{"finished", "finished_4G_Status"};
        QTest::newRow("LTE settings") << Slot(&Worker::process_set_4GSim_Config)
                                      << "TCP-connection for SIM-Configuration failed"
                                      << QStringList{"finished", "emitprocessed_SIM_Settings"};
        QTest::newRow("LTE restart") << Slot(&Worker::restart_4G_Settings)
                                     << "TCP-connection for 4G-Restart failed"
                                     << QStringList{"finished", "emitprocessed_4GRestart"};
        QTest::newRow("Wi-Fi read") << Slot(&Worker::process_GetWiFiConfiguration)
                                    << "TCP-connection for WiFi-Configuration failed" << justFinished;
        QTest::newRow("Ethernet read") << Slot(&Worker::process_GetETHConfiguration)
                                       << "TCP-connection for Ethernet-Configuration failed" << justFinished;
        QTest::newRow("Wi-Fi apply") << Slot(&Worker::process_ApplyWiFiConfiguration)
                                     << "TCP-connection for applying WiFi-Configuration failed"
                                     << QStringList{"finished", "finished_ApplyWiFiConfiguration"};
        QTest::newRow("Ethernet apply")
            << Slot(&Worker::process_ApplyEthernetConfiguration)
            << "TCP-connection for applying Ethernet-Configuration failed"
            << QStringList{"finished", "finished_ApplyEthernetConfiguration"};
        QTest::newRow("CAN bus") << Slot(&Worker::process_GetCANBusConfiguration)
                                 << "TCP-connection for CAN failed" << justFinished;
        QTest::newRow("CAN solution") << Slot(&Worker::process_GetCANSolutionConfiguration)
                                      << "TCP-connection for CAN failed" << justFinished;
        // The system status job logs the same line as the two CAN jobs, so the log text alone does
        // not tell which of the three could not connect.
        QTest::newRow("system status")
            << Slot(&Worker::process_GetSystemStatus) << "TCP-connection for CAN failed" << justFinished;
        // The update job reports an unreachable device as console text through gotUpdateOutput and
        // not through error(), which is kept for updates that fail after the connection was made.
        QTest::newRow("update") << Slot(&Worker::process_update_KORTU) << "TCP connection failed"
                                << QStringList{"finished", "gotUpdateOutput"};
    }
    void unreachable()
    {
        QFETCH(Slot, slot);
        QFETCH(QString, line);
        QFETCH(QStringList, emitted);
        // The log is opened before the worker exists, so a line written while the worker is
        // constructed would be counted too. The last check wants exactly one line.
        roles::DebugLines log;
        auto w = worker(kNowhere);
        // The job runs inside the callback so that the signals are watched from before it starts.
        // The names are compared as an ordered list, in which finished stands first for every job.
        const QStringList names = roles::emittedSignals(*w, [&] { roles::runJob(*w, slot); });
        QCOMPARE(names, emitted);
        QCOMPARE(log.lines(), QStringList{line});
    }

    // What the waiting requester hears from a device that does not answer:
    // an undetermined LTE state with an unknown reception, or a failure.
    void unreachableResults_data()
    {
        QTest::addColumn<Slot>("slot");
        // The result signals have different argument lists, so no single pointer type fits them
        // all. The rows carry the text made by SIGNAL() instead, and QSignalSpy looks it up by
        // name.
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("LTE status") << Slot(&Worker::process_getting_4GStatus)
                                    << QByteArray(SIGNAL(finished_4G_Status(int, int))) << QVariantList{3, -1};
        QTest::newRow("LTE settings") << Slot(&Worker::process_set_4GSim_Config)
                                      << QByteArray(SIGNAL(emitprocessed_SIM_Settings(bool)))
                                      << QVariantList{false};
        QTest::newRow("LTE restart") << Slot(&Worker::restart_4G_Settings)
                                     << QByteArray(SIGNAL(emitprocessed_4GRestart(bool))) << QVariantList{false};
        QTest::newRow("Wi-Fi apply") << Slot(&Worker::process_ApplyWiFiConfiguration)
                                     << QByteArray(SIGNAL(finished_ApplyWiFiConfiguration(bool)))
                                     << QVariantList{false};
        QTest::newRow("Ethernet apply") << Slot(&Worker::process_ApplyEthernetConfiguration)
                                        << QByteArray(SIGNAL(finished_ApplyEthernetConfiguration(bool)))
                                        << QVariantList{false};
    }
    void unreachableResults()
    {
        QFETCH(Slot, slot);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        auto w = worker(kNowhere);
        QSignalSpy result(w.get(), signal.constData());
        // A signal given as text is not checked by the compiler. A misspelt or changed signature
        // makes the spy invalid here, which gives a clearer failure than a missing result further
        // down.
        QVERIFY(result.isValid());
        roles::runJob(*w, slot);
        QCOMPARE(result.size(), 1);
        // The whole argument list is compared, so a signal that gains or loses an argument fails
        // here as well as one with a wrong value.
        QCOMPARE(result.at(0), arguments);
    }

    // Up to three receivers are read; a count of 0 or less reads none, and a
    // receiver the module refuses stays in its initial state.
    void connectionInfo_data()
    {
        // The refused column counts receivers from 1, with 0 for none, while filled is indexed
        // from 0. In the last row receiver 2 is refused, so only filled[1] is false: receiver 3 is
        // still read after the refusal. A count of 5 is cut to 3.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QList<bool>>("filled");
        QTest::newRow("0") << 0 << 0 << QList<bool>{false, false, false};
        QTest::newRow("-1") << -1 << 0 << QList<bool>{false, false, false};
        QTest::newRow("2") << 2 << 0 << QList<bool>{true, true, false};
        QTest::newRow("5") << 5 << 0 << QList<bool>{true, true, true};
        QTest::newRow("receiver 2 of 3 refused") << 3 << 2 << QList<bool>{true, false, true};
    }
    void connectionInfo()
    {
        QFETCH(int, count);
        QFETCH(int, refused);
        QFETCH(QList<bool>, filled);
        if (refused)
            f->device.failPropertyIndex(refused);
        // Property indexes count from 1, so this changes the record checked at k = 0 and the next
        // line the one at k = 1. Both values are almost right, to show that the texts are matched
        // as a whole.
        f->device.setProperty("satellitesVisible", 1, "7 sats");
        f->device.setProperty("dataReceived", 2, "yes");
        auto w = worker();
        w->setProperty("countAntennas", count);
        QSignalSpy info(w.get(), &Worker::finished_GetConnectionInfo);
        roles::DebugLines log;
        roles::runJob(*w, &Worker::process_GetConnectionInfo);
        QCOMPARE(info.size(), 1);
        // The signal carries three records whatever the count was. Those that were not read are
        // recognised by their initial values.
        for (int k = 0; k < 3; ++k) {
            const auto r = info.at(0).at(k).value<Network::TukStreamInfoWizard>();
            if (!filled.at(k)) {
                QCOMPARE(r.tukId, 0);
                QCOMPARE(r.serialNumber, std::string());
                QCOMPARE(r.designator, std::string());
                QCOMPARE(r.dataReceived, false);
                QCOMPARE(r.satellitesVisible, 0);
                continue;
            }
            // The id counts from 0 but the device's own names count from 1, so k = 1 has id 1,
            // designator rcv2 and serial number SN-0002. Id 0 is also the initial value, which
            // means that the id alone does not show whether the first record was read.
            QCOMPARE(r.tukId, k);
            QCOMPARE(r.designator, "rcv" + std::to_string(k + 1));
            QCOMPARE(r.serialNumber, "SN-000" + std::to_string(k + 1));
            QCOMPARE(r.stream, "/dev/ttyRCV" + std::to_string(k + 1));
            QCOMPARE(r.inputFormat, std::string("UBX"));
            QCOMPARE(r.inputType, std::string(k == 0 ? "rover" : "aux"));
            QCOMPARE(r.dataReceived, k != 1); // "yes" is not "true"
            QCOMPARE(r.antennaStatus, std::string("OK"));
            // "7 sats" is no whole number: unknown, left at 0.
            QCOMPARE(r.satellitesVisible, k == 0 ? 0 : 21 + k);
            QCOMPARE(r.antennaPos, std::string(k == 0 ? "front" : "rear"));
        }
        // The line is logged once for the refused receiver and not for receivers beyond the count,
        // since those are not asked for at all.
        QCOMPARE(log.lines().count(QStringLiteral("Not supported function: getConnectionInfoTukId()")),
                 refused ? 1 : 0);
        // The device outlives this case, so the two changed properties go back to values the job
        // can read: 21 is the number the check above expects of receiver 1 by its rule 21 + k.
        f->device.setProperty("satellitesVisible", 1, "21");
        f->device.setProperty("dataReceived", 2, "true");
    }

    void lteJobs()
    {
        f->device.modify([](fake::DeviceState &s) {
            s.lteState = "FAILED";
            s.lteReception = "3";
        });
        auto w = worker();
        QSignalSpy status(w.get(), &Worker::finished_4G_Status);
        roles::runJob(*w, &Worker::process_getting_4GStatus);
        QCOMPARE(status.size(), 1);
        // The state text FAILED becomes code 1. The second argument is the reception, which is the
        // number in the device's text.
        QCOMPARE(status.at(0).at(0).toInt(), 1);
        QCOMPARE(status.at(0).at(1).toInt(), 3);

        // With both reads failing the device is still reachable, yet the requester gets the same
        // pair as from an unreachable one: 3 for an undetermined state and -1 for an unknown
        // reception. The 3 is a state code here and has nothing to do with the reception of 3
        // above.
        f->device.failCommand("LTE.service.state");
        f->device.failCommand("LTE.service.reception");
        roles::runJob(*w, &Worker::process_getting_4GStatus);
        QCOMPARE(status.at(1).at(0).toInt(), 3);
        QCOMPARE(status.at(1).at(1).toInt(), -1);

        QSignalSpy restarted(w.get(), &Worker::emitprocessed_4GRestart);
        roles::runJob(*w, &Worker::restart_4G_Settings);
        QCOMPARE(restarted.at(0).at(0).toBool(), true);
        QCOMPARE(f->device.state().lteRestarts, 1);
        // The same worker runs the job again, so the spy's second entry belongs to the refused
        // restart. The first entry and the restart counter were checked before the switch was set.
        f->device.failCommand("LTE.restart");
        roles::runJob(*w, &Worker::restart_4G_Settings);
        QCOMPARE(restarted.at(1).at(0).toBool(), false);
    }

    // The settings reach the module in their fields, and neither the password
    // nor the PIN reaches standard output or the debug log.
    void lteSettingsWrite()
    {
        auto w = worker();
        // The name holds a character outside ASCII. It has to leave the QString as UTF-8 again,
        // because the check below compares it with the bytes of the literal in the source.
        w->setProperty("apn", QString::fromUtf8("net.zelvo-ü"));
        w->setProperty("dialUP_Number", "*99#");
        w->setProperty("username", "rover");
        w->setProperty("password", "Pw-Secret-17");
        w->setProperty("pin", "4711");
        QSignalSpy done(w.get(), &Worker::emitprocessed_SIM_Settings);
        // Log and standard output are both captured before the job starts, since a secret could
        // leak through either one.
        roles::DebugLines log;
        roles::StdoutCapture capture;
        roles::runJob(*w, &Worker::process_set_4GSim_Config);
        const std::string out = capture.finish();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), true);
        // The module's field names differ from the worker's properties: dialUP_Number arrives as
        // dial, username as user and password as isppw. Looking them up with at() throws if a
        // field never arrived, so a missing field cannot pass as an empty one.
        const auto lte = f->device.state().lte;
        QCOMPARE(lte.at("apn"), std::string("net.zelvo-ü"));
        QCOMPARE(lte.at("dial"), std::string("*99#"));
        QCOMPARE(lte.at("user"), std::string("rover"));
        QCOMPARE(lte.at("isppw"), std::string("Pw-Secret-17"));
        QCOMPARE(lte.at("pin"), std::string("4711"));
        QVERIFY2(out.find("Pw-Secret-17") == std::string::npos, out.c_str());
        // This is a plain substring search, so the digits 4711 inside a longer number in the
        // output would fail the case too.
        QVERIFY2(out.find("4711") == std::string::npos, out.c_str());
        QVERIFY(!log.mentions("Pw-Secret-17") && !log.mentions("4711"));
    }

    void networkReads()
    {
        f->device.modify([](fake::DeviceState &s) {
            // The fake keeps its texts as UTF-8 in std::string. The names with accents and
            // Japanese characters check that nothing on the way to the record converts them to a
            // narrower encoding.
            s.network["WIFI"]["current.ssid"] = "Café 日本";
            s.network["WIFI"]["client.ssid3"] = "Büro";
            s.network["WIFI"]["current.profile"] = "CLI_STATIC";
        });
        auto w = worker();
        QSignalSpy wifi(w.get(), &Worker::finished_GetWiFiConfiguration);
        QSignalSpy eth(w.get(), &Worker::finished_GetETHConfiguration);
        roles::runJob(*w, &Worker::process_GetWiFiConfiguration);
        roles::runJob(*w, &Worker::process_GetETHConfiguration);
        QCOMPARE(wifi.size(), 1);
        // Each network signal carries two records, first what is in use now and then the stored
        // configuration. The keys starting with "current." end up in the first, and client.ssid3
        // in entry 3 of the second.
        const auto info = wifi.at(0).at(0).value<WifiInfo>();
        const auto configuration = wifi.at(0).at(1).value<WifiConfiguration>();
        QCOMPARE(info.profile, WifiProfile::CLI_STATIC);
        QCOMPARE(info.ssid, std::string("Café 日本"));
        QCOMPARE(configuration.clients[3].ssid, std::string("Büro"));
        QCOMPARE(configuration.apPsk, std::string("ap-secret"));
        QCOMPARE(eth.size(), 1);
        const auto ethInfo = eth.at(0).at(0).value<EthernetInfo>();
        const auto ethConfiguration = eth.at(0).at(1).value<EthernetConfiguration>();
        // None of the Ethernet values is set in this case, and neither is the access point key
        // above. They come from the fake's own starting state, so a change there has to be
        // followed here.
        QCOMPARE(ethInfo.linkLocalAddress, std::string("169.254.1.2"));
        QCOMPARE(ethConfiguration.staticAddress, std::string("192.168.77.1"));
        QCOMPARE(ethConfiguration.profile, EthernetProfile::DHCP);
    }

    void applyJobs()
    {
        auto w = worker();
        QSignalSpy wifi(w.get(), &Worker::finished_ApplyWiFiConfiguration);
        QSignalSpy eth(w.get(), &Worker::finished_ApplyEthernetConfiguration);
        roles::runJob(*w, &Worker::process_ApplyWiFiConfiguration);
        // Set between the two jobs, so the Wi-Fi apply before it succeeds and the Ethernet apply
        // after it is refused. The counter of 1 at the end shows that a refused apply changes
        // nothing on the device.
        f->device.failCommand("Network.config.apply");
        roles::runJob(*w, &Worker::process_ApplyEthernetConfiguration);
        QCOMPARE(wifi.size(), 1);
        QCOMPARE(wifi.at(0).at(0).toBool(), true);
        QCOMPARE(eth.size(), 1);
        QCOMPARE(eth.at(0).at(0).toBool(), false);
        QCOMPARE(f->device.state().applies, 1);
    }

    void canReads()
    {
        f->device.modify([](fake::DeviceState &s) {
            // The fake stores every CAN value as text. Speed, mode and rate are decimal here, mask
            // and offset are hexadecimal with a 0x prefix, and the switches are the word "on". The
            // jobs have to accept both number forms: 0x00000100 must arrive as 256.
            s.can["busSpeed"] = "250000";
            s.can["termination"] = "on";
            s.can["operatingMode"] = "2";
            s.can["outputEnable"] = "on";
            s.can["solutionMask"] = "0x000040000000008A";
            s.can["addressOffset"] = "0x00000100";
            s.can["rateLimit"] = "65";
        });
        auto w = worker();
        QSignalSpy bus(w.get(), &Worker::finished_CANBusConfiguration);
        QSignalSpy solution(w.get(), &Worker::finished_CANSolutionConfiguration);
        roles::runJob(*w, &Worker::process_GetCANBusConfiguration);
        roles::runJob(*w, &Worker::process_GetCANSolutionConfiguration);
        QCOMPARE(bus.size(), 1);
        QCOMPARE(bus.at(0).at(0).toUInt(), 250000u);
        QCOMPARE(bus.at(0).at(1).toBool(), true);
        QCOMPARE(bus.at(0).at(2).toUInt(), 2u);
        QCOMPARE(bus.at(0).at(3).toBool(), true);
        QCOMPARE(solution.size(), 1);
        QCOMPARE(solution.at(0).at(0).toULongLong(), 0x000040000000008AULL);
        QCOMPARE(solution.at(0).at(1).toUInt(), 0x100u);
        QCOMPARE(solution.at(0).at(2).toUInt(), 65u);

        // The arguments after the values are flags telling whether each number was read: speed and
        // mode for the bus, then mask, offset and rate for the solution. A receiver needs them
        // because 0 can be a real value. The extra parentheses keep the commas in the braces from
        // splitting the macro's arguments.
        QCOMPARE(bus.at(0).mid(4), (QVariantList{true, true}));
        QCOMPARE(solution.at(0).mid(3), (QVariantList{true, true, true}));

        // A failed read hands on the empty record, its numbers marked as not read.
        f->device.failKey("busSpeed");
        f->device.failKey("solutionMask");
        roles::runJob(*w, &Worker::process_GetCANBusConfiguration);
        roles::runJob(*w, &Worker::process_GetCANSolutionConfiguration);
        // One failed key empties the whole record. The termination is handed on as false although
        // the device still has it on, so values next to a false flag must not be shown as the
        // device's settings.
        QCOMPARE(bus.at(1), (QVariantList{0u, false, 0u, false, false, false}));
        QCOMPARE(solution.at(1), (QVariantList{0ULL, 0u, 0u, false, false, false}));

        // A value that is no number is marked as such; the others are read.
        f->device.clearKeySwitches();
        // The failing keys have to be released first, or the reads would fail again before these
        // texts were looked at. 1e308 is a valid floating point number but far too large for the
        // unsigned speed, and "nan" is not a usable offset.
        f->device.modify([](fake::DeviceState& s) {
            s.can["busSpeed"] = "1e308";
            s.can["addressOffset"] = "nan";
        });
        roles::runJob(*w, &Worker::process_GetCANBusConfiguration);
        roles::runJob(*w, &Worker::process_GetCANSolutionConfiguration);
        // Only the unreadable number turns to 0 with its flag false. Mode 2 and both switches keep
        // their values, unlike after a failed read, where everything is emptied.
        QCOMPARE(bus.at(2), (QVariantList{0u, true, 2u, true, false, true}));
        QCOMPARE(solution.at(2), (QVariantList{0x000040000000008AULL, 0u, 65u, true, false, true}));
    }

    void systemStatus_data()
    {
        QTest::addColumn<bool>("canFails");
        QTest::newRow("all answer") << false;
        QTest::newRow("CAN commands fail") << true;
    }
    void systemStatus()
    {
        QFETCH(bool, canFails);
        f->device.modify([](fake::DeviceState &s) {
            s.canStatus = "UP";
            s.canOverview = "can0 UP\n";
            s.temperature = "48.256";
            s.lteReception = "17";
            s.throttled = "5";
        });
        // Failing this one command turns both the status and the overview into ERROR. The job
        // carries on after it, so temperature, reception and throttling flags are still delivered
        // with their values.
        if (canFails)
            f->device.failCommand("CAN.getStatus");
        auto w = worker();
        QSignalSpy status(w.get(), &Worker::finished_CAN_status);
        QSignalSpy overview(w.get(), &Worker::finished_CAN_overview);
        QSignalSpy temperature(w.get(), &Worker::finished_Pi_Temp);
        QSignalSpy reception(w.get(), &Worker::finished_LTE_Recept);
        QSignalSpy throttled(w.get(), &Worker::finished_Get_Throttled);
        QSignalSpy done(w.get(), &Worker::finished);
        roles::runJob(*w, &Worker::process_GetSystemStatus);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), canFails ? QStringLiteral("ERROR") : QStringLiteral("UP"));
        // The overview keeps its line end, so the text is passed on as the device sent it.
        QCOMPARE(overview.at(0).at(0).toString(),
                 canFails ? QStringLiteral("ERROR") : QStringLiteral("can0 UP\n"));
        QCOMPARE(temperature.at(0).at(0).toDouble(), 48.256);
        QCOMPARE(reception.at(0).at(0).toInt(), 17);
        QCOMPARE(throttled.at(0).at(0).toInt(), 5);
        QCOMPARE(done.size(), 1);
    }

    // The throttling flags as the module ends its reply: a line end or blanks
    // after the number close it; text after it, or before it, leaves the
    // flags unknown (-1).
    void throttlingReplyEnd_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("flags");
        QTest::newRow("line feed") << "5\n" << 5;
        // The flags may be hexadecimal with a 0x prefix, and the carriage return counts as a blank
        // to be skipped at the end. Compare the reception value 0x1F further down, which is not
        // accepted.
        QTest::newRow("CR LF") << "0x5\r\n" << 5;
        QTest::newRow("blanks and line feed") << "2 \t\n" << 2;
        QTest::newRow("no line end") << "4" << 4;
        QTest::newRow("text after the line end") << "5\nx" << -1;
        QTest::newRow("blank before") << " 5\n" << -1;
        // Blanks may follow a number but cannot replace it. With no digit at all the reply is
        // unknown, not 0, which would read as no flag set.
        QTest::newRow("line end alone") << "\n" << -1;
    }
    void throttlingReplyEnd()
    {
        QFETCH(QString, reply);
        QFETCH(int, flags);
        f->device.modify([&](fake::DeviceState &s) { s.throttled = reply.toStdString(); });
        auto w = worker();
        QSignalSpy throttled(w.get(), &Worker::finished_Get_Throttled);
        roles::runJob(*w, &Worker::process_GetSystemStatus);
        QCOMPARE(throttled.size(), 1);
        QCOMPARE(throttled.at(0).at(0).toInt(), flags);
    }

    // A value that could not be read, or whose text is not a number as a
    // whole, is handed on as unknown (NaN, -1), never as 0.
    void systemStatusUnreadable_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("reception");
        QTest::addColumn<QString>("throttled");
        // The texts of this row are good numbers, so the unknown results can only come from the
        // failed reads.
        QTest::newRow("reads fail") << true << "48.3" << "17" << "5";
        // Each text begins with a number. A parser that stops at the first foreign character would
        // hand on 51.5, 4 and 5 here instead of unknown values.
        QTest::newRow("words after the numbers") << false << "51.5 degrees, fan off" << "4 (of 31)" << "5 flags";
        QTest::newRow("no numbers") << false << "abc" << "n/a" << "unknown";
        QTest::newRow("empty") << false << "" << "" << "";
        QTest::newRow("not finite") << false << "nan" << "0x1F" << "-1";
    }
    void systemStatusUnreadable()
    {
        QFETCH(bool, fail);
        QFETCH(QString, temperature);
        QFETCH(QString, reception);
        QFETCH(QString, throttled);
        f->device.modify([&](fake::DeviceState &s) {
            s.temperature = temperature.toStdString();
            s.lteReception = reception.toStdString();
            s.throttled = throttled.toStdString();
        });
        if (fail) {
            f->device.failCommand("SYS.temperature");
            f->device.failCommand("SYS.throttled");
            f->device.failCommand("LTE.service.reception");
        }
        auto w = worker();
        QSignalSpy celsius(w.get(), &Worker::finished_Pi_Temp);
        QSignalSpy level(w.get(), &Worker::finished_LTE_Recept);
        QSignalSpy flags(w.get(), &Worker::finished_Get_Throttled);
        roles::runJob(*w, &Worker::process_GetSystemStatus);
        QCOMPARE(celsius.size(), 1);
        // NaN compares unequal to itself, so it is recognised with isnan and not by comparison
        // with an expected value.
        QVERIFY2(std::isnan(celsius.at(0).at(0).toDouble()), qPrintable(celsius.at(0).at(0).toString()));
        QCOMPARE(level.at(0).at(0).toInt(), -1);
        QCOMPARE(flags.at(0).at(0).toInt(), -1);
    }

    // Update sources: the channel subscribed to (if any), the update command,
    // then the version poll whose output closes the console.
    void updateFlows_data()
    {
        // Branch 0 and 1 subscribe to a channel and then update. Branch 2 and 3 both install the
        // given file, and -1 updates from whatever channel the device follows. An empty channel in
        // a row means that no subscription is sent.
        QTest::addColumn<int>("branch");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("command");
        QTest::newRow("stable channel") << 0 << "qx-automotive-stable"
                                        << "SYS.update";
        QTest::newRow("unstable channel") << 1 << "qx-automotive-unstable"
                                          << "SYS.update";
        QTest::newRow("side-loaded file") << 2 << ""
                                          << "Server.installUpdate";
        QTest::newRow("side-loaded, branch 3") << 3 << ""
                                               << "Server.installUpdate";
        QTest::newRow("channel followed already") << -1 << ""
                                                  << "SYS.update";
    }
    void updateFlows()
    {
        QFETCH(int, branch);
        QFETCH(QString, channel);
        QFETCH(QString, command);
        // Adding 1 turns branches -1 to 3 into file names ending in 0 to 4. The file is written
        // for the channel rows too, where its bytes are not looked at.
        const QString package = QDir::temp().filePath(QStringLiteral("zelvo-update-%1.pkg").arg(branch + 1));
        {
            // The inner block closes the stream before the job starts. Otherwise the bytes could
            // still sit in the buffer and the job would read an empty package.
            std::ofstream out(package.toStdString(), std::ios::binary);
            out << "package bytes";
        }
        // The channel is cleared so that rows without a subscription can expect it to stay empty.
        // The version under the empty component name is the one the job asks for when the device
        // is back.
        f->device.modify([](fake::DeviceState &s) {
            s.updateChannel.clear();
            s.versions[""] = "7.1.0";
        });
        auto w = worker();
        w->setProperty("module", 0);
        w->setProperty("branch", branch);
        w->setProperty("path", package);
        QSignalSpy output(w.get(), &Worker::gotUpdateOutput);
        QSignalSpy done(w.get(), &Worker::finished);
        roles::DebugLines log;
        roles::runJob(*w, &Worker::process_update_KORTU);
        QFile::remove(package);

        // The first ping is the connection test. The ping after the update command is the poll for
        // the device's return, and the version is requested only once that ping is answered.
        std::vector<std::string> expectedOps{"SYS.ping"};
        if (!channel.isEmpty())
            expectedOps.push_back("SYS.subscribe");
        expectedOps.push_back(command.toStdString());
        expectedOps.push_back("SYS.ping");
        expectedOps.push_back("version");
        QCOMPARE(f->operations(), expectedOps);
        QCOMPARE(QString::fromStdString(f->device.state().updateChannel), channel);
        // Chunks arrive as the command client delivers them; the version
        // poll's text comes last.
        QString console;
        for (const auto &args : output)
            console += args.at(0).toString();
        const QString deviceText = command == QLatin1String("SYS.update")
                                       ? QStringLiteral("Downloading\nInstalling\nDone\n")
                                       : QStringLiteral("installing package\n");
        QCOMPARE(console, deviceText + QStringLiteral("7.1.0\n"));
        // The version arrives as a chunk of its own with a line end added, and nothing follows it.
        // Joining the chunks as above would not show whether it came separately.
        QCOMPARE(output.last().at(0).toString(), QStringLiteral("7.1.0\n"));
        if (command == QLatin1String("Server.installUpdate"))
            QCOMPARE(f->device.state().sideloaded, std::string("package bytes"));
        // The line is logged exactly when no subscription is sent. That includes branch -1, which
        // is a channel update in spite of the word Sideload in the text.
        QCOMPARE(log.contains(QStringLiteral("Sideload-Update-->No change of update branch necessary")),
                 channel.isEmpty());
        QCOMPARE(done.size(), 1);
    }

    // A failed subscription is logged; the update runs all the same.
    void updateAfterFailedSubscription()
    {
        // The scripted failure answers only the next subscription request. The update command
        // after it gets the fake's normal answer.
        f->module.scriptOnce("SYS.subscribe", fake::Reply::fail("no such channel"));
        auto w = worker();
        w->setProperty("branch", 1);
        roles::DebugLines log;
        roles::runJob(*w, &Worker::process_update_KORTU);
        QVERIFY(log.contains(QStringLiteral("no such channel")));
        QCOMPARE(f->requestsOf("SYS.update").size(), size_t(1));
    }

    // A refused update restarts nothing: the reason goes to the requester
    // through error(), and there is no device to wait for afterwards.
    void updateRefused_data()
    {
        QTest::addColumn<int>("branch");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");    // the update file: "written", "missing" or "" (no path)
        QTest::addColumn<QString>("refusal"); // the device's failure text, when the request reaches it
        QTest::addColumn<QString>("reason");  // start of the reason the requester hears
        QTest::newRow("channel update refused") << 0 << "SYS.update"
                                                << "" << "no space left on device" << "no space left on device";
        QTest::newRow("side-load refused") << 2 << "Server.installUpdate"
                                           << "written" << "package signature invalid"
                                           << "package signature invalid";
        // The device refuses with an empty text. The job puts in a sentence of its own, so the
        // requester never gets an empty reason.
        QTest::newRow("refused without a reason") << 1 << "SYS.update"
                                                  << "" << "" << "the device gave no reason";
        // The request is not sent in this row, so the reason comes from the command client. Had it
        // reached the device, the scripted empty refusal would give "the device gave no reason"
        // instead, which makes the two cases distinguishable.
        QTest::newRow("update file missing") << 2 << "Server.installUpdate"
                                             << "missing" << "" << "ERROR: Could not send request";
        QTest::newRow("empty path") << 3 << "Server.installUpdate"
                                    << "" << "" << "ERROR: Could not send request";
    }
    void updateRefused()
    {
        QFETCH(int, branch);
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QFETCH(QString, reason);
        const QString package =
            file.isEmpty() ? QString() : QDir::temp().filePath(QStringLiteral("zelvo-refused-update.pkg"));
        // The name is the same in every row, so a file left by an interrupted run is removed
        // first. Without this the row for the missing file would find one.
        if (!package.isEmpty())
            QFile::remove(package);
        if (file == QLatin1String("written")) {
            // The file object ends with this block, which closes the file and writes out its bytes
            // before the job opens it.
            QFile out(package);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("package bytes");
        }
        // Whatever reaches the device is refused.
        f->module.script(command.toStdString(), fake::Reply().add(fake::Event::failure(refusal.toStdString())));
        auto w = worker();
        w->setProperty("branch", branch);
        w->setProperty("path", package);
        QSignalSpy failed(w.get(), &Worker::error);
        QSignalSpy done(w.get(), &Worker::finished);
        roles::runJob(*w, &Worker::process_update_KORTU);
        if (!package.isEmpty())
            QFile::remove(package);

        QCOMPARE(failed.size(), 1);
        const QString heard = failed.at(0).at(0).toString();
        // Only the start is compared, because the client may add details such as the file's name
        // after its message.
        QVERIFY2(heard.startsWith(reason), qPrintable(heard));
        QCOMPARE(done.size(), 1);
        // No poll for the device's return after a refusal.
        QCOMPARE(f->requestsOf("SYS.ping").size(), size_t(1));
        // A version request would mean that the job had gone on to wait for the device. The single
        // ping before it is the connection test at the start of the job.
        QCOMPARE(f->requestsOf("version").size(), size_t(0));
        // An update file that cannot be read is never sent, not even empty.
        const bool sent = branch < 2 || file == QLatin1String("written");
        // Branch 0 and 1 need no file, so their command always goes out. For branch 2 and 3 it
        // goes out only if the file was written, which leaves a count of 0 for the missing file
        // and the empty path.
        QCOMPARE(f->requestsOf(command.toStdString()).size(), size_t(sent ? 1 : 0));
    }

    void updateUnreachableStation()
    {
        auto w = worker(kNowhere);
        // This property chooses which device the message names: 1 gives the base station text. The
        // second worker below leaves it unset and gets the text for the module.
        w->setProperty("module", 1);
        w->setProperty("branch", 1);
        QSignalSpy output(w.get(), &Worker::gotUpdateOutput);
        QSignalSpy done(w.get(), &Worker::finished);
        roles::runJob(*w, &Worker::process_update_KORTU);
        QCOMPARE(output.size(), 1);
        QCOMPARE(output.at(0).at(0).toString(),
                 QStringLiteral("\n** RTCM Basestation not reachable over TCP/IP **\n"));
        QCOMPARE(done.size(), 1);

        auto m = worker(kNowhere);
        QSignalSpy moduleOutput(m.get(), &Worker::gotUpdateOutput);
        roles::runJob(*m, &Worker::process_update_KORTU);
        QCOMPARE(moduleOutput.at(0).at(0).toString(),
                 QStringLiteral("\n** KORTU module not reachable over TCP/IP **\n"));
    }

    // The device restarts its services after the update: the first polls go
    // unanswered, then its version text ends the wait.
    void updateWaitsForDevice()
    {
        f->device.modify([](fake::DeviceState &s) {
            // Two polls stay unanswered and the third succeeds, which makes three pings after
            // SYS.update in the expected list, besides the connection test before it.
            s.silentPingsAfterUpdate = 2;
            s.versions[""] = "7.2.0";
        });
        auto w = worker();
        w->setProperty("branch", 0);
        QSignalSpy output(w.get(), &Worker::gotUpdateOutput);
        roles::runJob(*w, &Worker::process_update_KORTU);
        // Put back before the checks, since a failing QCOMPARE leaves the function at once and the
        // later cases would inherit the silent pings.
        f->device.modify([](fake::DeviceState &s) { s.silentPingsAfterUpdate = 0; });
        QCOMPARE(f->operations(), (std::vector<std::string>{"SYS.ping", "SYS.subscribe", "SYS.update",
                                                            "SYS.ping", "SYS.ping", "SYS.ping", "version"}));
        QCOMPARE(output.last().at(0).toString(), QStringLiteral("7.2.0\n"));
    }

    // The wait's budget is measured on a monotonic clock from where it starts,
    // so a wait that starts ten seconds before midnight of the clock's day
    // still polls for its whole budget, and one that is answered ends at once.
    void deviceWaitBudget_data()
    {
        QTest::addColumn<qint64>("startSeconds");
        QTest::newRow("morning") << qint64(8 * 3600);
        // This start is second 86390 of the clock, so the wait passes 86400 while it is polling.
        // Code that used only the time of day would see the clock jump back there and compute a
        // wrong remaining time.
        QTest::newRow("ten seconds before midnight") << qint64(24 * 3600 - 10);
        QTest::newRow("second day") << qint64(2 * 24 * 3600 + 5);
    }
    void deviceWaitBudget()
    {
        QFETCH(qint64, startSeconds);
        using namespace std::chrono;
        // The wait reads this variable instead of the real clock, and only its own pauses move it
        // forward. The case therefore takes no real waiting time, and the number of polls depends
        // on budget and pause alone.
        DeviceReturnWait::Clock::time_point clock{seconds(startSeconds)};
        DeviceReturnWait wait;
        wait.now = [&] { return clock; };
        wait.sleep = [&](milliseconds pause) { clock += pause; };
        int polls = 0;
        QVERIFY(!wait.run([&] {
            ++polls;
            return false;
        }));
        // The count has to be the same in all three rows, which shows that the starting time has
        // no influence on the budget.
        QCOMPARE(polls, 15);

        polls = 0;
        // The clock is not set back, so this run starts where the first one used up its budget. It
        // can reach a fourth poll only because every run measures from its own start. The poll
        // answers true on the fourth call and no fifth one follows.
        QVERIFY(wait.run([&] { return ++polls == 4; }));
        QCOMPARE(polls, 4);
    }
};

// The macro supplies main() and runs every private slot of the class as a test. The include after
// it is needed because a class with Q_OBJECT defined in a .cpp file has its generated code
// compiled in the same file.
QTEST_MAIN(tst_StatusJobs)
#include "tst_status_jobs.moc"
