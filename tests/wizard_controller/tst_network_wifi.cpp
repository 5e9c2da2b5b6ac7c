// Wi-Fi and Ethernet settings through the controller against the fake
// module: reads behind the version gate, the staged apply with its slot
// rules, UTF-8 texts both ways, secrets kept off the terminal, and the
// access-point toggle over the keyword server's port.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <set>

#include "korturequest.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

// Both are loopback addresses, so no test needs a real network. The fake device is started on the
// first; the second is used where a connection has to fail.
const std::string kAddress = "127.0.114.30";
const QString kNowhere = QStringLiteral("127.0.114.247");
// An upper bound only: a wait returns as soon as its signal arrives, so the full ten seconds pass
// only when a test is failing.
constexpr int kWaitMs = 10000;

// The form of the network page, with valid access-point fields.
struct Form {
    // The numbers are those of the Wi-Fi profiles: 0 OFF, 1 CLI_STATIC, 2 CLI_DHCP, 3 AP_STATIC, 4
    // UNKNOWN. The default is a client profile, for which the access-point fields are not checked.
    int profile = 2;
    QString apSsid = QStringLiteral("KORTU-AP");
    QString apPsk = QStringLiteral("Ap-Key-77");
    QString apIp = QStringLiteral("192.168.42.1");
    QString apNetmask = QStringLiteral("255.255.255.0");
    int scanIndex = 0; // 0: no network chosen; n: entry n-1 of the scan
    QString psk;
    // This also decides what scanIndex counts in: for adding it is the list of the last scan, for
    // deleting it is the list of known networks from the last read.
    int addDelete = 0; // 1 add, 2 delete
};

// Passes the form on in the order the controller expects, for the module only. Tests change single
// fields of a Form and leave the others valid, so a refusal can be traced to the field they
// changed.
void apply(Network &n, const Form &form)
{
    n.applyWiFiConfiguration(Network::KORTU_DEVICE, form.profile, form.apSsid, form.apPsk, form.apIp,
                             form.apNetmask, form.scanIndex, form.psk, form.addDelete);
}

} // namespace

// One fake device serves the whole class. init() puts it back to a known state before each test or
// data row, and each test builds its own controller, so known networks, scan lists and refusal
// texts do not carry over between tests.
class tst_NetworkWifi : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

    // Sets both addresses, so a call for the station reaches the same fake as one for the module,
    // and whatever the constructor found in the address table has no influence. An empty argument
    // means the fake's address.
    std::unique_ptr<Network> controller(const QString &address = QString())
    {
        auto n = std::make_unique<Network>();
        n->set_KORTU_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        n->set_RTCM_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return n;
    }
    // Looks at what the fake holds, not at what the controller shows. at() throws for a key that
    // is not there, so a misspelt key cannot pass as an empty value. Some tests have a local
    // `wifi` that hides this helper.
    std::string wifi(const std::string &key) const { return f->device.state().network.at("WIFI").at(key); }
    // Counts the write requests since the last clearRequests(); reads use the same command without
    // "-set" and add 0. The interface is not looked at, so Ethernet writes are counted as well,
    // which applyWithUnreadKeyWritesNothing relies on.
    size_t wifiWrites() const
    {
        size_t n = 0;
        for (const auto &r : f->requestsOf("Network.config"))
            n += r.hasOption("-set");
        return n;
    }
    // Scans so that the page's drop-down holds `ssids`.
    void scan(Network &n, const QStringList &ssids)
    {
        // One line per network, with the name after the semicolon. An empty list gives an empty
        // reply, which still counts as a finished scan and ends in the same signal.
        std::string reply;
        for (const QString &s : ssids)
            reply += "60;" + s.toStdString() + "\n";
        f->device.modify([&](fake::DeviceState &s) { s.scanReply = reply; });
        // The spy has to exist before the scan is started, or the signal could be missed. The scan
        // order fixes the numbering of scanIndex: the first name is 1, since 0 stands for no
        // choice.
        QSignalSpy scanned(&n, &Network::gotScannedWiFis);
        n.getScannedWiFis(Network::KORTU_DEVICE);
        QVERIFY(scanned.wait(kWaitMs));
    }
    // Reads the settings, so the controller knows the known networks.
    void read(Network &n)
    {
        // Tests that delete a network need this first, since the number they pass is looked up
        // among the known networks this read delivers.
        QSignalSpy done(&n, &Network::gotWiFiConfiguration);
        n.getWLANstatus(Network::KORTU_DEVICE);
        QVERIFY(done.wait(kWaitMs));
    }

private slots:
    // Starts the fake once, as the tests differ only in its state. If the check fails, QtTest runs
    // none of the test functions, so a device that did not start shows up as one failure instead
    // of many.
    void initTestCase()
    {
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
    }
    void cleanupTestCase() { f.reset(); }
    // Runs before each test and each data row. Version 4.2.0 is above the network gate, so reads
    // and writes go through unless a test changes it. With all ten client slots blank, the first
    // network added lands in slot 0, and with the counter at 0 tests can compare `applies` with
    // plain numbers.
    void init()
    {
        f->reset();
        f->device.modify([](fake::DeviceState &s) {
            s.versions["MAINTENANCE_TOOL"] = "4.2.0";
            auto &w = s.network["WIFI"];
            for (int i = 0; i < 10; ++i) {
                w["client.ssid" + std::to_string(i)] = "";
                w["client.psk" + std::to_string(i)] = "";
            }
            s.applies = 0;
        });
    }

    void wifiRead()
    {
        f->device.modify([](fake::DeviceState &s) {
            auto &w = s.network["WIFI"];
            w["current.ssid"] = "Café 日本";
            w["current.profile"] = "CLI_DHCP";
            w["current.quality"] = "64";
            // Slots 0 and 4 are filled and the ones between are blank. The known list is expected
            // to close that gap, so the position in the list is not the slot number: "Werkstatt"
            // is second in the list but lives in slot 4.
            w["client.ssid0"] = "Büro";
            w["client.ssid4"] = "Werkstatt";
            w["ap.ssid"] = "KORTU-é";
            w["ap.psk"] = "Ap-Secret-1";
            // The profile in use and the configured one are separate keys. They differ here, so a
            // mix-up between the two would show in the checks below.
            w["profile"] = "AP_STATIC";
        });
        auto n = controller();
        QSignalSpy known(n.get(), &Network::gotKnownWiFis);
        QSignalSpy done(n.get(), &Network::gotWiFiConfiguration);
        // The capture covers the whole read and ends before the checks, so anything printed while
        // the settings came in is in `out`.
        roles::StdoutCapture capture;
        n->getWLANstatus(Network::KORTU_DEVICE);
        QVERIFY(done.wait(kWaitMs));
        const std::string out = capture.finish();
        QCOMPARE(known.size(), 1);
        QCOMPARE(known.at(0).at(0).value<QList<QString>>(), (QList<QString>{"Büro", "Werkstatt"}));
        QCOMPARE(n->property("WiFiconnectedSSID").toString(), QString::fromUtf8("Café 日本"));
        QCOMPARE(n->property("WiFiprofile").toString(), QStringLiteral("CLI_DHCP"));
        QCOMPARE(n->property("WiFisignalQuality").toString(), QStringLiteral("64"));
        // 3 is AP_STATIC, the configured profile, while WiFiprofile above shows CLI_DHCP, the one
        // in use.
        QCOMPARE(n->property("WiFiConfigProfile").toInt(), 3);
        QCOMPARE(n->property("WiFiConfigStaticSSID").toString(), QString::fromUtf8("KORTU-é"));
        QCOMPARE(n->property("WiFiConfigStaticPsk").toString(), QStringLiteral("Ap-Secret-1"));
        QCOMPARE(n->property("WiFiConfigStaticAddress").toString(), QStringLiteral("192.168.42.1"));
        QVERIFY2(out.find("Ap-Secret-1") == std::string::npos, out.c_str());
    }

    // The test sets nothing on the device, so the expected values are those the fake has after its
    // reset. The call names the station and still reaches the fake because controller() sets both
    // addresses.
    void ethernetRead()
    {
        auto n = controller();
        QSignalSpy done(n.get(), &Network::gotETHConfiguration);
        n->getETHstatus(Network::RTCM_STATION_DEVICE);
        QVERIFY(done.wait(kWaitMs));
        QCOMPARE(n->property("ETHprofile").toString(), QStringLiteral("DHCP"));
        QCOMPARE(n->property("ETHcurrentAddress").toString(), QStringLiteral("10.0.0.5"));
        QCOMPARE(n->property("ETHcurrentNetmask").toString(), QStringLiteral("255.0.0.0"));
        QCOMPARE(n->property("ETHlinkLocalAddress").toString(), QStringLiteral("169.254.1.2"));
        // Ethernet has its own numbering: 0 OFF, 1 DHCP, 2 STATIC, 3 UNKNOWN. So 1 means DHCP
        // here, while among the Wi-Fi profiles it means CLI_STATIC.
        QCOMPARE(n->property("ETHConfigProfile").toInt(), 1);
        QCOMPARE(n->property("ETHConfigStaticAddress").toString(), QStringLiteral("192.168.77.1"));
        QCOMPARE(n->property("ETHConfigStaticNetmask").toString(), QStringLiteral("255.255.255.0"));
    }

    // A key whose read failed (one in the middle of the read) is unknown:
    // its value is empty, never the failure text, and the key is named with
    // the device's words. The page's fields then hold what the controller
    // gave them, so an Apply after a read that works again leaves the key as
    // the device holds it.
    void unreadKeyIsUnknown_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("property");
        QTest::newRow("WIFI ap.ssid") << true << "ap.ssid" << "WiFiConfigStaticSSID";
        QTest::newRow("WIFI static.netmask") << true << "static.netmask" << "WiFiConfigStaticNetmask";
        QTest::newRow("WIFI current.address") << true << "current.address" << "WiFicurrentAddress";
        QTest::newRow("ETH static.address") << false << "static.address" << "ETHConfigStaticAddress";
        QTest::newRow("ETH current.netmask") << false << "current.netmask" << "ETHcurrentNetmask";
    }
    // Goes through three stages with one controller: a read in which a single key fails, an apply
    // made from the values shown after it, and a read without failures. The same steps serve both
    // interfaces, with `wifi` choosing the calls and the property names.
    void unreadKeyIsUnknown()
    {
        QFETCH(bool, wifi);
        QFETCH(QString, key);
        QFETCH(QString, property);
        const std::string interface = wifi ? "WIFI" : "ETH";
        // Known profiles on both interfaces give the later check its numbers: 3 for AP_STATIC and
        // 1 for DHCP. The snapshot below is taken after this change and before any apply, so it is
        // what the device must still hold at the end.
        f->device.modify([](fake::DeviceState &s) {
            s.network["WIFI"]["profile"] = "AP_STATIC";
            s.network["ETH"]["profile"] = "DHCP";
        });
        const auto before = f->device.state().network.at(interface);
        auto n = controller();
        f->device.failKey(key.toStdString());
        if (wifi) {
            read(*n);
        } else {
            QSignalSpy done(n.get(), &Network::gotETHConfiguration);
            n->getETHstatus(Network::KORTU_DEVICE);
            QVERIFY(done.wait(kWaitMs));
        }
        // The failure has to be lifted before the apply. An apply reads the keys itself and would
        // refuse if one still failed, which is the case applyWithUnreadKeyWritesNothing covers.
        f->device.clearKeySwitches();
        // The prefix completes the property names, for example "wifi" + "UnreadKeys" or "eth" +
        // "ReadProblem".
        const char *prefix = wifi ? "wifi" : "eth";
        QCOMPARE(n->property(property.toLatin1()).toString(), QString());
        QCOMPARE(n->property((QByteArray(prefix) + "UnreadKeys").constData()).toStringList(), QStringList{key});
        const QString said = n->property((QByteArray(prefix) + "ReadProblem").constData()).toString();
        QVERIFY2(said.contains("\"" + key + "\" could not be read from the device: injected failure for " + key),
                 qPrintable(said));
        // The keys around it were read.
        QCOMPARE(n->property(wifi ? "WiFiConfigProfile" : "ETHConfigProfile").toInt(), wifi ? 3 : 1);

        // Apply with what the page shows, in a profile that does not use the
        // static fields: the unknown key keeps the device's value.
        QSignalSpy applied(n.get(), wifi ? &Network::signal_ApplyWiFiConfigurationSucceeded
                                         : &Network::signal_ApplyEthernetConfigurationSucceeded);
        // The field of the failed key is empty at this point and is passed on as it is. Wi-Fi goes
        // out with the form's profile 2 and Ethernet with profile 1, DHCP; neither uses the static
        // fields, so the blank is not a reason to refuse.
        if (wifi) {
            Form form;
            form.apSsid = n->property("WiFiConfigStaticSSID").toString();
            form.apNetmask = n->property("WiFiConfigStaticNetmask").toString();
            apply(*n, form);
        } else {
            n->applyEthConfiguration(Network::KORTU_DEVICE, 1, n->property("ETHConfigStaticAddress").toString(),
                                     n->property("ETHConfigStaticNetmask").toString());
        }
        QVERIFY(applied.wait(kWaitMs));
        const auto after = f->device.state().network.at(interface);
        // The same three keys are looked up for both interfaces; the count() check skips one that
        // the interface does not have.
        for (const char *k : {"ap.ssid", "static.address", "static.netmask"})
            if (before.count(k))
                QCOMPARE(after.at(k), before.at(k));

        // A read that works again shows the key and names none.
        if (wifi) {
            read(*n);
        } else {
            QSignalSpy done(n.get(), &Network::gotETHConfiguration);
            n->getETHstatus(Network::KORTU_DEVICE);
            QVERIFY(done.wait(kWaitMs));
        }
        QCOMPARE(n->property((QByteArray(prefix) + "UnreadKeys").constData()).toStringList(), QStringList());
        QCOMPARE(n->property((QByteArray(prefix) + "ReadProblem").constData()).toString(), QString());
        // The value is back, so the empty one seen earlier came from the failed read and not from
        // a blank setting on the device.
        QCOMPARE(n->property(property.toLatin1()).toString().isEmpty(), false);
    }

    // An Apply whose own read of a key fails writes nothing (the write sends
    // every key, so that one would go out blank) and names the key.
    void applyWithUnreadKeyWritesNothing_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QString>("key");
        // init() left this slot blank on the device. The apply has to stop all the same, because a
        // blank that was read and a key that could not be read are different things.
        QTest::newRow("WIFI client.ssid4") << true << "client.ssid4";
        QTest::newRow("ETH static.netmask") << false << "static.netmask";
    }
    // There is no separate read before the apply, so the refusal comes from the read the apply
    // makes for itself.
    void applyWithUnreadKeyWritesNothing()
    {
        QFETCH(bool, wifi);
        QFETCH(QString, key);
        auto n = controller();
        QSignalSpy wifiRefused(n.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy ethRefused(n.get(), &Network::signal_setEthernetConfigurationFailed);
        f->device.failKey(key.toStdString());
        f->module.clearRequests();
        if (wifi)
            apply(*n, Form());
        else
            n->applyEthConfiguration(Network::KORTU_DEVICE, 2, "10.0.0.9", "255.0.0.0");
        // The switches can be cleared right after the call, and the refusal is checked without
        // waiting: it is emitted before the apply returns.
        f->device.clearKeySwitches();
        QCOMPARE(wifiRefused.size() + ethRefused.size(), 1);
        QCOMPARE(wifiWrites(), size_t(0));
        const QString said = n->property("networkRefusal").toString();
        QVERIFY2(said.contains("\"" + key + "\" could not be read from the device: injected failure for " + key),
                 qPrintable(said));
        QVERIFY2(said.contains("never written back"), qPrintable(said));
    }

    // A profile the device names in no known way was not read: it is never
    // written, and after a refusal further on it is said that it could not
    // be put back (never written back as "UNKNOWN").
    void unknownProfileIsNeverWritten_data()
    {
        QTest::addColumn<int>("profile");
        QTest::newRow("profile chosen") << 2;
        QTest::newRow("profile left as read") << 4;
    }
    // Two faults work together. The profile is read as "dhcp", which is not one of the known
    // names, and the refused client.ssid1 stops the write part of the way, so the keys written
    // before it have to be put back.
    void unknownProfileIsNeverWritten()
    {
        QFETCH(int, profile);
        f->device.modify([](fake::DeviceState &s) { s.network["WIFI"]["profile"] = "AP_STATIC"; });
        auto n = controller();
        f->device.replyForKey("profile", "dhcp");
        f->device.refuseWrite("client.ssid1");
        QSignalSpy refused(n.get(), &Network::signal_setWifiConfigurationFailed);
        f->module.clearRequests();
        Form form;
        form.profile = profile;
        apply(*n, form);
        f->device.clearKeySwitches();
        QCOMPARE(refused.size(), 1);
        // Looks at each write, including those that put values back. Reads pass the check because
        // they have no "-set".
        for (const auto &r : f->requestsOf("Network.config"))
            QVERIFY2(!r.hasOption("-set") || r.option("-value") != "UNKNOWN", r.option("-set").c_str());
        const QString said = n->property("networkRefusal").toString();
        QVERIFY2(said.contains("\"client.ssid1\": client.ssid1 is locked by the device"), qPrintable(said));
        // Profile 2 was written before client.ssid1 was refused. Its earlier value is unknown, so
        // CLI_DHCP stays on the device and the message says so. With profile 4 the key was not
        // written at all, so there was nothing about it to put back.
        if (profile == 2) {
            QCOMPARE(wifi("profile"), std::string("CLI_DHCP"));
            QVERIFY2(said.contains("\"profile\" could not be put back: its earlier value was not read"),
                     qPrintable(said));
        } else {
            QCOMPARE(wifi("profile"), std::string("AP_STATIC"));  // untouched
            QVERIFY2(said.contains("were put back"), qPrintable(said));
        }
    }

    // Wi-Fi has names for 0 to 4 and Ethernet for 0 to 3, each ending in UNKNOWN. A number past
    // the end gives an empty text, so 4 is UNKNOWN for Wi-Fi but empty for Ethernet, and 5 is
    // empty for both.
    void profileNames_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("wifi");
        QTest::addColumn<QString>("ethernet");
        QTest::newRow("0") << 0 << "OFF"
                           << "OFF";
        QTest::newRow("1") << 1 << "CLI_STATIC"
                           << "DHCP";
        QTest::newRow("2") << 2 << "CLI_DHCP"
                           << "STATIC";
        QTest::newRow("3") << 3 << "AP_STATIC"
                           << "UNKNOWN";
        QTest::newRow("4") << 4 << "UNKNOWN"
                           << "";
        QTest::newRow("5") << 5 << ""
                           << "";
    }
    void profileNames()
    {
        QFETCH(int, profile);
        QFETCH(QString, wifi);
        QFETCH(QString, ethernet);
        auto n = controller();
        // The results are handed to the controller directly, so no device read is involved and
        // numbers outside the enumeration can be tried as well.
        WifiInfo info;
        info.profile = WifiProfile::WifiProfile(profile);
        n->emitSignal_GetWiFiConfiguration(info, WifiConfiguration());
        EthernetInfo eth;
        eth.profile = EthernetProfile::EthernetProfile(profile);
        n->emitSignal_GetETHConfiguration(eth, EthernetConfiguration());
        QCOMPARE(n->property("WiFiprofile").toString(), wifi);
        QCOMPARE(n->property("ETHprofile").toString(), ethernet);
    }

    // The rows lie just below and just at the limit of 4.1.3902. "5.0" has two parts instead of
    // three and is treated like older software, although its number is higher.
    void versionGate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        QTest::newRow("4.1.3901") << "4.1.3901" << false;
        QTest::newRow("4.1.3902") << "4.1.3902" << true;
        QTest::newRow("5.0") << "5.0" << false;
    }
    void versionGate()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        f->device.modify(
            [&](fake::DeviceState &s) { s.versions["MAINTENANCE_TOOL"] = version.toStdString(); });
        auto n = controller();
        QSignalSpy old(n.get(), &Network::signal_oldNetworkApproach);
        QSignalSpy wifi(n.get(), &Network::gotWiFiConfiguration);
        QSignalSpy eth(n.get(), &Network::gotETHConfiguration);
        n->getWLANstatus(Network::KORTU_DEVICE);
        n->getETHstatus(Network::KORTU_DEVICE);
        if (newer) {
            QTRY_VERIFY_WITH_TIMEOUT(wifi.size() == 1 && eth.size() == 1, kWaitMs);
            QCOMPARE(old.size(), 0);
        } else {
            // The old-software signal comes during the calls, one for each read. The short wait
            // after it gives a read that was started by mistake time to deliver its result.
            QCOMPARE(old.size(), 2);
            QTest::qWait(200);
            QCOMPARE(wifi.size() + eth.size(), 0);
            // Nor does it take settings: an apply writes nothing and says why.
            QSignalSpy refused(n.get(), &Network::signal_setWifiConfigurationFailed);
            f->module.clearRequests();
            apply(*n, Form());
            n->applyEthConfiguration(Network::KORTU_DEVICE, 2, "192.168.77.9", "255.255.0.0");
            // Two from the reads above and two from the applies. Old software is reported by this
            // signal alone; the refusal signal stays silent.
            QCOMPARE(old.size(), 4);
            QCOMPARE(refused.size(), 0);
            // Not even a read of the settings was sent: the version is checked before any
            // Network.config request.
            QCOMPARE(f->requestsOf("Network.config").size(), size_t(0));
        }
    }

    // A version read that fails (the module closes before its reply ends,
    // or refuses) is said as a failed read, never as older software; an
    // apply writes nothing.
    void versionUnread_data()
    {
        QTest::addColumn<bool>("closeEarly");
        QTest::newRow("closed early") << true;
        QTest::newRow("refused") << false;
    }
    // The version is asked for by the reads and again by the applies, so the scripted failure
    // meets all four calls.
    void versionUnread()
    {
        QFETCH(bool, closeEarly);
        // The reply cut short carries 4.2.0, a version that would pass the gate. It must not be
        // used, because the module closed the connection before the reply was complete.
        fake::Reply reply = closeEarly ? fake::Reply::ok("4.2.0") : fake::Reply::fail("no version");
        reply.closeBeforeEnd = closeEarly;
        f->module.script("version", reply);
        auto n = controller();
        QSignalSpy old(n.get(), &Network::signal_oldNetworkApproach);
        QSignalSpy unread(n.get(), &Network::signal_networkReadFailed);
        QSignalSpy wifiRefused(n.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy ethRefused(n.get(), &Network::signal_setEthernetConfigurationFailed);
        n->getWLANstatus(Network::KORTU_DEVICE);
        n->getETHstatus(Network::KORTU_DEVICE);
        // Each of the two reads reports its own failure, and does so before the call returns.
        QCOMPARE(unread.size(), 2);
        QVERIFY(unread.at(0).at(0).toString().contains("version could not be read"));
        f->module.clearRequests();
        apply(*n, Form());
        n->applyEthConfiguration(Network::KORTU_DEVICE, 2, "192.168.77.9", "255.255.0.0");
        QCOMPARE(wifiRefused.size(), 1);
        QCOMPARE(ethRefused.size(), 1);
        QVERIFY(n->property("networkRefusal").toString().contains("version could not be read"));
        QCOMPARE(old.size(), 0);
        // Without a known version no settings request goes out, neither to read nor to write.
        QCOMPARE(f->requestsOf("Network.config").size(), size_t(0));
    }

    // An unreachable module: the page hears tcpConnectionFailed about two
    // seconds later, and nothing else.
    void readUnreachable()
    {
        auto n = controller(kNowhere);
        QSignalSpy failed(n.get(), &Network::tcpConnectionFailed);
        QSignalSpy old(n.get(), &Network::signal_oldNetworkApproach);
        roles::DebugLines log;
        n->getWLANstatus(Network::KORTU_DEVICE);
        // The failure must not be reported from inside the call; it arrives later through the
        // event loop, which the wait below runs.
        QCOMPARE(failed.size(), 0);
        QVERIFY(failed.wait(kWaitMs));
        // Compares the whole log, so a second message about the same failure would fail the test
        // too.
        QCOMPARE(log.lines(), QStringList{"TCP-connection for Network-Settings failed"});
        QCOMPARE(old.size(), 0);
    }

    // The list keeps the order of the reply and names outside ASCII. A later scan that finds
    // nothing replaces it with an empty list, unlike a failed scan, which leaves the old one in
    // place.
    void scanList()
    {
        auto n = controller();
        scan(*n, {QString::fromUtf8("Café"), QString::fromUtf8("日本"), "plain"});
        QCOMPARE(n->property("wifiList").value<QList<QString>>(),
                 (QList<QString>{QString::fromUtf8("Café"), QString::fromUtf8("日本"), "plain"}));
        scan(*n, {});
        QCOMPARE(n->property("wifiList").value<QList<QString>>(), QList<QString>{});
    }

    // A scan the device never answers runs as a job: the call returns at
    // once, and the end of the idle bound reports a failed scan, never an
    // empty list; the list scanned before stays.
    void scanFailure_data()
    {
        QTest::addColumn<bool>("silent"); // else refused
        QTest::newRow("silent service") << true;
        QTest::newRow("refused") << false;
    }
    void scanFailure()
    {
        QFETCH(bool, silent);
        auto n = controller();
        // Fills the list first, so that the check at the end can tell a list that was kept from
        // one that was emptied.
        scan(*n, {"home"});
        fake::Reply reply = fake::Reply::fail("scan refused");
        if (silent)
            reply.silenceMs = -1;
        f->module.script("Network.wifi.scan", reply);
        // With 600 ms the silent row ends well inside the ten seconds of the wait; the 30000 ms
        // set again below would outlast it. The bound is a static setting shared by all requests,
        // so it is put back for the tests that follow.
        KortuRequest::setTransferIdleTimeoutMillis(600);
        QSignalSpy failed(n.get(), &Network::signal_ScanWiFisFailed);
        QSignalSpy scanned(n.get(), &Network::gotScannedWiFis);
        n->getScannedWiFis(Network::KORTU_DEVICE);
        // Holds for the refused row as well: even an immediate refusal reaches the page only after
        // the call has returned.
        QCOMPARE(failed.size(), 0);
        QVERIFY(failed.wait(kWaitMs));
        KortuRequest::setTransferIdleTimeoutMillis(30000);
        QCOMPARE(scanned.size(), 0);
        QCOMPARE(n->property("wifiList").value<QList<QString>>(), QList<QString>{"home"});
    }

    // Rules of the staged Wi-Fi write: the result signal, and the client
    // slots and access-point settings the module holds afterwards. The form
    // is valid but for one field (`field` := `value`); scanned are "Other"
    // and "Feld", the known networks are those of `before`.
    void slotRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("addDelete");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("before"); // client slots 0..9 before
        QTest::addColumn<QStringList>("after");  // expected afterwards
        QTest::addColumn<bool>("written");
        // The lists describe the ten slots: `full` has no free one, `gap` has only slot 6 free,
        // `added` is `gap` with "Feld" in slot 6, and `known` is `gap` with "Feld" already in slot
        // 3.
        QStringList empty;
        for (int i = 0; i < 10; ++i)
            empty << QString();
        QStringList full;
        for (int i = 0; i < 10; ++i)
            full << QStringLiteral("net%1").arg(i);
        QStringList gap = full;
        gap[6].clear();
        QStringList added = gap;
        added[6] = QStringLiteral("Feld");
        QStringList known = gap;
        known[3] = QStringLiteral("Feld");
        // Index 2 is "Feld", the second of the two scanned names, and slot 6 is the only free one
        // in `gap`.
        QTest::newRow("add to first free slot") << "" << "" << 1 << 2 << gap << added << true;
        // Slot 6 is free here too, but the network is already in slot 3. The lists before and
        // after are equal, so no second entry appears; only the key of slot 3 changes.
        QTest::newRow("add again: new key in its own slot") << "" << "" << 1 << 2 << known << known << true;
        QTest::newRow("add with no free slot") << "" << "" << 1 << 2 << full << full << false;
        // A key to be added has 8 to 63 characters. This row and the next lie one below and one
        // above that range.
        QTest::newRow("add with a 7-character key") << "psk" << "Feld-K7" << 1 << 2 << empty << empty << false;
        QTest::newRow("add with a 64-character key") << "psk" << QString(64, 'k') << 1 << 2 << empty << empty
                                                     << false;
        QTest::newRow("add with a non-ASCII key") << "psk" << QString::fromUtf8("pässwörd€1") << 1 << 2 << empty
                                                  << empty << false;
        // Adding with nothing chosen is not an error: the other settings are written and the slots
        // stay as they are. Deleting with nothing chosen is refused, as a later row shows.
        QTest::newRow("no network chosen") << "" << "" << 1 << 0 << gap << gap << true;
        QStringList homeOffice = empty;
        homeOffice[0] = "home";
        homeOffice[1] = "office";
        QStringList home = empty;
        home[0] = "home";
        // Delete names an entry of the known list, not of the scan.
        QTest::newRow("delete the known network chosen") << "" << "" << 2 << 2 << homeOffice << home << true;
        QStringList twice = empty;
        twice[2] = "Feld";
        twice[5] = "Feld";
        QStringList first = twice;
        first[2].clear();
        // Both slots with the same name appear among the known networks. Entry 1 stands for slot
        // 2, so that slot is cleared and slot 5 keeps its copy.
        QTest::newRow("delete the first of two") << "" << "" << 2 << 1 << twice << first << true;
        QTest::newRow("delete none chosen") << "" << "" << 2 << 0 << gap << gap << false;
        // The access point's fields hold for the access-point profile.
        const QString ap = QStringLiteral("ap:");
        // From here on the "ap:" prefix makes slotRules use profile 3, under which the
        // access-point fields are checked. Both numbers are 0, so the client slots play no part in
        // these rows.
        QTest::newRow("AP key of 7 characters") << ap + "apPsk" << "1234567" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP key of 64 characters") << ap + "apPsk" << QString(64, 'k') << 0 << 0 << empty << empty
                                                 << false;
        QTest::newRow("AP key with a tab") << ap + "apPsk" << "Ap-Key\t77" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP SSID missing") << ap + "apSsid" << "" << 0 << 0 << empty << empty << false;
        // The limit counts UTF-8 bytes, not characters: eleven characters of three bytes each make
        // 33, one too many. The accepted row further down has ten of them and two ASCII letters,
        // 32 bytes.
        QTest::newRow("AP SSID of 33 bytes") << ap + "apSsid" << QString::fromUtf8("日本日本日本日本日本日")
                                             << 0 << 0 << empty << empty << false;
        QTest::newRow("AP SSID of 5000 characters") << ap + "apSsid" << QString(5000, 's') << 0 << 0 << empty
                                                    << empty << false;
        QTest::newRow("AP SSID with a tab") << ap + "apSsid" << "KORTU\tAP" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP address missing") << ap + "apIp" << "" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP address 0.0.0.0") << ap + "apIp" << "0.0.0.0" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP address 255.255.255.255") << ap + "apIp" << "255.255.255.255" << 0 << 0 << empty
                                                    << empty << false;
        QTest::newRow("AP address with a leading zero") << ap + "apIp" << "192.168.01.1" << 0 << 0 << empty
                                                        << empty << false;
        QTest::newRow("AP netmask missing") << ap + "apNetmask" << "" << 0 << 0 << empty << empty << false;
        QTest::newRow("AP netmask 0.0.0.0") << ap + "apNetmask" << "0.0.0.0" << 0 << 0 << empty << empty << false;
        // Each part is a valid number, but the one bits do not stand together: after 255.0 they
        // start again, so this is no netmask.
        QTest::newRow("AP netmask with holes") << ap + "apNetmask" << "255.0.255.0" << 0 << 0 << empty << empty
                                               << false;
        QTest::newRow("AP SSID of 32 bytes") << ap + "apSsid" << QString::fromUtf8("日本日本日本日本日本ab")
                                             << 0 << 0 << empty << empty << true;
        // The longest key accepted, made of the last printable ASCII character, so the upper end
        // of both ranges is tried at once.
        QTest::newRow("AP key of 63 characters") << ap + "apPsk" << QString(63, '~') << 0 << 0 << empty << empty
                                                 << true;
        // A client profile does not use them: one that does not hold keeps
        // what the device has.
        QTest::newRow("client profile, AP address 0.0.0.0") << "apIp" << "0.0.0.0" << 0 << 0 << empty << empty
                                                            << true;
    }
    // Sets the slots, reads and scans so that the controller knows both lists, changes one field
    // and applies. Afterwards all ten slots are compared in either case, so a refused row also
    // proves that the slots were left alone.
    void slotRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, addDelete);
        QFETCH(int, index);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, written);
        f->device.modify([&](fake::DeviceState &s) {
            for (int i = 0; i < 10; ++i) {
                s.network["WIFI"]["client.ssid" + std::to_string(i)] = before.at(i).toStdString();
                // "old-key" has seven characters and would be refused as a new key. Rows with such
                // slots are still written, so keys already on the device are not measured by the
                // rule for new ones.
                s.network["WIFI"]["client.psk" + std::to_string(i)] = before.at(i).isEmpty() ? "" : "old-key";
            }
        });
        const std::string apBefore = wifi("static.address");
        auto n = controller();
        read(*n);
        scan(*n, {"Other", "Feld"});
        Form form;
        form.psk = QStringLiteral("Feld-Key-9");
        form.scanIndex = index;
        form.addDelete = addDelete;
        // The prefix only selects the access-point profile and is cut off, which leaves the bare
        // field name for the lookup below.
        if (field.startsWith("ap:")) {
            form.profile = 3;
            field = field.mid(3);
        }
        // Maps the names used in the rows to the members of `form`. at() throws for a name that is
        // not listed, so a typing error in a row cannot pass unnoticed; an empty name leaves the
        // form valid.
        const std::map<QString, QString *> fields{{"apSsid", &form.apSsid},
                                                  {"apPsk", &form.apPsk},
                                                  {"apIp", &form.apIp},
                                                  {"apNetmask", &form.apNetmask},
                                                  {"psk", &form.psk}};
        if (!field.isEmpty())
            *fields.at(field) = value;
        QSignalSpy setFailed(n.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy applied(n.get(), &Network::signal_ApplyWiFiConfigurationSucceeded);
        // Drops the requests of the read and the scan, so that wifiWrites() counts only what the
        // apply sends.
        f->module.clearRequests();
        apply(*n, form);
        if (written) {
            QVERIFY(applied.wait(kWaitMs));
            QCOMPARE(setFailed.size(), 0);
            QCOMPARE(f->device.state().applies, 1);
            QCOMPARE(wifi("profile"), std::string(form.profile == 3 ? "AP_STATIC" : "CLI_DHCP"));
            // The access-point key is written under a client profile too, not only under
            // AP_STATIC.
            QCOMPARE(QString::fromStdString(wifi("ap.psk")), form.apPsk);
            if (field == "apIp" && form.profile != 3)
                QCOMPARE(wifi("static.address"), apBefore);
            QVERIFY(n->property("networkRefusal").toString().isEmpty());
        } else {
            // A refusal is emitted before the call returns and before the first write. The wait
            // below catches an apply that would still report success later.
            QCOMPARE(setFailed.size(), 1);
            QCOMPARE(wifiWrites(), size_t(0));
            // The page can say why.
            QVERIFY(!n->property("networkRefusal").toString().isEmpty());
            QTest::qWait(200);
            QCOMPARE(applied.size(), 0);
        }
        for (int i = 0; i < 10; ++i) {
            const std::string slot = std::to_string(i);
            QCOMPARE(QString::fromStdString(wifi("client.ssid" + slot)), after.at(i));
            // Shows that the new key went into the slot with the network's name. In the row that
            // adds a known network again, it replaces "old-key" in slot 3.
            if (written && addDelete == 1 && after.at(i) == "Feld")
                QCOMPARE(wifi("client.psk" + slot), std::string("Feld-Key-9"));
        }
    }

    // A key the module does not take stops the write: the keys this apply
    // wrote before it go back to what the module held, nothing is applied
    // (the apply names no interface, so a later Ethernet apply would have
    // activated half-written Wi-Fi keys), and the refusal names the key with
    // the module's words and says whether putting back worked. `stuck`
    // takes its new value but refuses the old one back.
    // A refusal at the first key wrote nothing, so nothing is said to be put
    // back; a refusal without words says so.
    void refusedKeyPutsBack_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("stuck");
        QTest::addColumn<bool>("withWords");
        QTest::newRow("profile") << "profile" << "" << true;
        QTest::newRow("ap.ssid") << "ap.ssid" << "" << true;
        QTest::newRow("client.psk4, in the middle of the slots") << "client.psk4" << "" << true;
        QTest::newRow("client.ssid7, after the added slot") << "client.ssid7" << "" << true;
        QTest::newRow("static.address, the first key") << "static.address" << "" << true;
        QTest::newRow("static.address, no reason") << "static.address" << "" << false;
        QTest::newRow("ap.ssid, no reason") << "ap.ssid" << "" << false;
        QTest::newRow("client.psk4, ap.ssid not taken back") << "client.psk4" << "ap.ssid" << true;
    }
    void refusedKeyPutsBack()
    {
        QFETCH(QString, refused);
        QFETCH(QString, stuck);
        QFETCH(bool, withWords);
        // Slots 0 to 3 are taken, so the new network goes to slot 4 and client.psk4 is the key of
        // the slot being added. The access-point values all differ from those in the form below,
        // so a value that was not put back is visible.
        f->device.modify([](fake::DeviceState &s) {
            auto &w = s.network["WIFI"];
            for (int i = 0; i < 4; ++i) {
                w["client.ssid" + std::to_string(i)] = "net" + std::to_string(i);
                w["client.psk" + std::to_string(i)] = "old-key-" + std::to_string(i);
            }
            w["profile"] = "CLI_DHCP";
            w["ap.ssid"] = "Old-AP";
            w["ap.psk"] = "Old-AP-Key";
            w["static.address"] = "192.168.42.1";
        });
        const auto before = f->device.state().network.at("WIFI");
        auto n = controller();
        read(*n);
        scan(*n, {"Feld"});
        if (withWords)
            f->device.refuseWrite(refused.toStdString());
        else
            f->device.refuseWriteSaying(refused.toStdString(), "");
        // Accepts one write of this key and refuses those after it. The new value gets in, and the
        // attempt to restore the old one fails.
        if (!stuck.isEmpty())
            f->device.refuseWriteAfter(stuck.toStdString(), 1);
        Form form;
        form.profile = 3;
        form.apSsid = QStringLiteral("New-AP");
        form.apPsk = QStringLiteral("New-AP-Key-1");
        form.apIp = QStringLiteral("192.168.50.1");
        form.scanIndex = 1;
        form.psk = QStringLiteral("Feld-Key-9");
        form.addDelete = 1;
        QSignalSpy setFailed(n.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy applied(n.get(), &Network::signal_ApplyWiFiConfigurationSucceeded);
        QSignalSpy applyFailed(n.get(), &Network::signal_ApplyWiFiConfigurationFailed);
        f->module.clearRequests();
        apply(*n, form);
        f->device.clearKeySwitches();
        QCOMPARE(setFailed.size(), 1);

        // The write stopped at the refused key: later writes only put back.
        std::vector<std::string> order;
        // Collects the keys in the order they were sent, which shows where the write stopped and
        // what came after it.
        for (const auto &r : f->requestsOf("Network.config"))
            if (r.hasOption("-set"))
                order.push_back(r.option("-set"));
        const auto first = std::find(order.begin(), order.end(), refused.toStdString());
        QVERIFY(first != order.end());
        // The refused key is sent once: it is not tried again, and it is not put back because it
        // did not change. QCOMPARE wants the same type on both sides, hence the long.
        QCOMPARE(std::count(order.begin(), order.end(), refused.toStdString()), 1L);
        const std::set<std::string> writtenBefore(order.begin(), first);
        // What follows the refused key may only be keys that were written before it; another key
        // here would mean that the write had gone on.
        for (auto it = first + 1; it != order.end(); ++it)
            QVERIFY2(writtenBefore.count(*it), it->c_str());

        const auto after = f->device.state().network.at("WIFI");
        // Compares the whole interface, not only the keys the form changes. The stuck key is the
        // one exception and has to differ, since its new value could not be taken back.
        for (const auto &[key, value] : before) {
            if (key == stuck.toStdString())
                QVERIFY(after.at(key) != value);
            else
                QVERIFY2(after.at(key) == value, key.c_str());
        }
        const QString said = n->property("networkRefusal").toString();
        const QString words =
            withWords ? refused + " is locked by the device" : QStringLiteral("no reason given");
        QVERIFY2(said.startsWith("The device refused the WiFi setting \"" + refused + "\": " + words + ". "),
                 qPrintable(said));
        // True for static.address, the first key sent. The full text is compared here, so a
        // sentence about putting back would make the test fail.
        if (writtenBefore.empty()) {
            QCOMPARE(said, "The device refused the WiFi setting \"" + refused + "\": " + words +
                               ". The device holds its earlier WiFi settings.");
        } else if (stuck.isEmpty()) {
            QVERIFY2(said.contains("were put back"), qPrintable(said));
        } else {
            QVERIFY2(said.contains("Putting back the settings written before it failed for \"" + stuck + "\""),
                     qPrintable(said));
        }
        // The message names keys and quotes the device, but must not contain the new passwords
        // that were being written.
        QVERIFY(!said.contains("Feld-Key-9") && !said.contains("New-AP-Key-1"));
        QTest::qWait(200);
        QCOMPARE(applied.size() + applyFailed.size(), 0);
        QCOMPARE(f->device.state().applies, 0);
    }

    void ethernetRefusedKeyPutsBack_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("static.netmask") << "static.netmask";
        QTest::newRow("profile") << "profile";
    }
    // The controller has read nothing beforehand, so the earlier values it puts back come from the
    // apply's own read.
    void ethernetRefusedKeyPutsBack()
    {
        QFETCH(QString, refused);
        f->device.modify([](fake::DeviceState &s) {
            s.network["ETH"]["profile"] = "DHCP";
            s.network["ETH"]["static.address"] = "192.168.77.1";
            s.network["ETH"]["static.netmask"] = "255.255.255.0";
        });
        const auto before = f->device.state().network.at("ETH");
        auto n = controller();
        QSignalSpy setFailed(n.get(), &Network::signal_setEthernetConfigurationFailed);
        f->device.refuseWrite(refused.toStdString());
        n->applyEthConfiguration(Network::KORTU_DEVICE, 2, "10.0.0.9", "255.0.0.0");
        f->device.clearKeySwitches();
        QCOMPARE(setFailed.size(), 1);
        // Profile, address and netmask all change in this call, so equal maps mean that each key
        // written before the refusal was restored.
        QVERIFY(f->device.state().network.at("ETH") == before);
        QCOMPARE(f->device.state().applies, 0);
        const QString said = n->property("networkRefusal").toString();
        QVERIFY2(said.contains("Ethernet setting \"" + refused + "\": " + refused + " is locked by the device"),
                 qPrintable(said));
    }

    // Delete with no known network chosen writes nothing and says so.
    void deleteWithoutChoice()
    {
        // A known network exists, so the refusal is due to the missing choice and not to an empty
        // list.
        f->device.modify([](fake::DeviceState &s) { s.network["WIFI"]["client.ssid0"] = "home"; });
        auto n = controller();
        read(*n);
        QSignalSpy setFailed(n.get(), &Network::signal_setWifiConfigurationFailed);
        f->module.clearRequests();
        Form form;
        form.addDelete = 2;
        form.scanIndex = 0;
        apply(*n, form);
        QCOMPARE(setFailed.size(), 1);
        QCOMPARE(n->property("networkRefusal").toString(), QStringLiteral("Choose a known network to delete"));
        QCOMPARE(wifiWrites(), size_t(0));
        QCOMPARE(f->device.state().applies, 0);
    }

    // Scan replies end their lines with "\n" or "\r\n"; a scanned name that
    // breaks the SSID rule is listed but never added.
    void scannedNames()
    {
        // The first line ends in "\r\n"; if the "\r" were kept, the list would hold "crnet\r". The
        // second name contains a tab and the third has 33 bytes, so both break the SSID rule while
        // still being shown.
        f->device.modify([](fake::DeviceState &s) {
            s.scanReply = "60;crnet\r\n50;tab\tnet\r\n40;" + std::string(33, 'x') + "\r\n";
        });
        auto n = controller();
        QSignalSpy scanned(n.get(), &Network::gotScannedWiFis);
        n->getScannedWiFis(Network::KORTU_DEVICE);
        QVERIFY(scanned.wait(kWaitMs));
        QCOMPARE(n->property("wifiList").value<QList<QString>>(),
                 (QList<QString>{"crnet", "tab\tnet", QString(33, 'x')}));
        QSignalSpy applied(n.get(), &Network::signal_ApplyWiFiConfigurationSucceeded);
        QSignalSpy setFailed(n.get(), &Network::signal_setWifiConfigurationFailed);
        Form form;
        form.addDelete = 1;
        form.psk = QStringLiteral("Cr-Net-Key-1");
        form.scanIndex = 1;
        apply(*n, form);
        QVERIFY(applied.wait(kWaitMs));
        QCOMPARE(wifi("client.ssid0"), std::string("crnet"));
        // The spy keeps counting through the loop, so index 2 expects one refusal and index 3
        // expects two.
        for (int index : {2, 3}) {
            f->module.clearRequests();
            form.scanIndex = index;
            apply(*n, form);
            QCOMPARE(setFailed.size(), index - 1);
            QVERIFY(n->property("networkRefusal").toString().endsWith(
                "cannot be added: an SSID has 1 to 32 bytes without control characters."));
            QCOMPARE(wifiWrites(), size_t(0));
        }
        // Slot 0 took "crnet". The next free slot is still blank, so neither of the refused names
        // was stored.
        QCOMPARE(wifi("client.ssid1"), std::string());
    }

    // Non-Latin-1 SSIDs survive a scan, an add and a read unchanged; the
    // access point's SSID too. No key reaches the terminal or the log.
    void utf8RoundTrip()
    {
        auto n = controller();
        scan(*n, {QString::fromUtf8("Café"), QString::fromUtf8("日本")});
        Form form;
        form.apSsid = QString::fromUtf8("Zelvo-é-日本");
        // The second scanned name is added first, so it takes slot 0 and "Café" takes slot 1. The
        // known list read back follows the slots and is therefore the reverse of the scan.
        form.scanIndex = 2;
        form.psk = QStringLiteral("Client-Psk-42");
        form.addDelete = 1;
        QSignalSpy applied(n.get(), &Network::signal_ApplyWiFiConfigurationSucceeded);
        // Log and terminal are recorded from before the first apply until after the read, so both
        // directions in which a key travels are covered.
        roles::DebugLines log;
        roles::StdoutCapture capture;
        apply(*n, form);
        // The first apply has to be finished before the second starts; the second looks for a free
        // slot and must find slot 0 taken.
        QVERIFY(applied.wait(kWaitMs));
        form.scanIndex = 1;
        apply(*n, form);
        QVERIFY(applied.wait(kWaitMs));
        QCOMPARE(wifi("client.ssid0"), std::string("日本"));
        QCOMPARE(wifi("client.ssid1"), std::string("Café"));
        QCOMPARE(wifi("ap.ssid"), std::string("Zelvo-é-日本"));

        QSignalSpy known(n.get(), &Network::gotKnownWiFis);
        n->getWLANstatus(Network::KORTU_DEVICE);
        QVERIFY(known.wait(kWaitMs));
        const std::string out = capture.finish();
        QCOMPARE(known.at(0).at(0).value<QList<QString>>(),
                 (QList<QString>{QString::fromUtf8("日本"), QString::fromUtf8("Café")}));
        QCOMPARE(n->property("WiFiConfigStaticSSID").toString(), QString::fromUtf8("Zelvo-é-日本"));
        // The first is the client key given above, the second the access-point key that each Form
        // starts with.
        for (const char *secret : {"Client-Psk-42", "Ap-Key-77"}) {
            QVERIFY2(out.find(secret) == std::string::npos, out.c_str());
            QVERIFY(!log.mentions(QString::fromLatin1(secret)));
        }
    }

    // Keeps three outcomes apart: the settings were written but activating them failed, the
    // device's settings could not be read first, and the device could not be reached.
    void applyFailures()
    {
        auto n = controller();
        QSignalSpy setFailed(n.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy applyFailed(n.get(), &Network::signal_ApplyWiFiConfigurationFailed);
        f->device.failCommand("Network.config.apply");
        apply(*n, Form());
        QVERIFY(applyFailed.wait(kWaitMs));
        f->device.clearKeySwitches();
        // The form adds no network and slot 3 is blank, yet the failed read of its key stops the
        // whole write.
        f->device.failKey("client.psk3");
        apply(*n, Form());
        QCOMPARE(setFailed.size(), 1); // the read of the record failed
        QVERIFY(!n->property("networkRefusal").toString().isEmpty());

        auto gone = controller(kNowhere);
        QSignalSpy goneFailed(gone.get(), &Network::signal_setWifiConfigurationFailed);
        roles::DebugLines log;
        apply(*gone, Form());
        gone->applyWiFiConfiguration(Network::zelvo_device_t(3), 2, "a", "123456", "b", "c", 0, "", 0);
        // Checked without running the event loop: neither call reports a refusal or logs a line
        // before it returns. The later signal for an unreachable device is the subject of
        // applyUnreachable.
        QCOMPARE(goneFailed.size(), 0);
        QCOMPARE(log.lines(), QStringList{});
    }

    // The page's busy indicator turns until a result arrives: a device that
    // does not answer is a failed apply, never silence.
    void applyUnreachable_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::newRow("Wi-Fi") << true;
        QTest::newRow("Ethernet") << false;
    }
    // An unreachable device counts as a failed apply, not as a refused setting, because no value
    // was turned down. Exactly one signal is expected, for the interface that was asked for.
    void applyUnreachable()
    {
        QFETCH(bool, wifi);
        auto gone = controller(kNowhere);
        QSignalSpy wifiRefused(gone.get(), &Network::signal_setWifiConfigurationFailed);
        QSignalSpy wifiFailed(gone.get(), &Network::signal_ApplyWiFiConfigurationFailed);
        QSignalSpy ethRefused(gone.get(), &Network::signal_setEthernetConfigurationFailed);
        QSignalSpy ethFailed(gone.get(), &Network::signal_ApplyEthernetConfigurationFailed);
        if (wifi)
            apply(*gone, Form());
        else
            gone->applyEthConfiguration(Network::KORTU_DEVICE, 2, "192.168.77.9", "255.255.0.0");
        QTRY_COMPARE_WITH_TIMEOUT((wifi ? wifiFailed : ethFailed).size(), 1, kWaitMs);
        QCOMPARE((wifi ? ethFailed : wifiFailed).size(), 0);
        QCOMPARE(wifiRefused.size() + ethRefused.size(), 0);
    }

    void ethernetApply_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("written"); // profile on the module; empty: refused
        QTest::newRow("static") << 2 << "192.168.77.9"
                                << "255.255.0.0"
                                << "STATIC";
        QTest::newRow("dhcp") << 1 << "192.168.77.9"
                              << "255.255.0.0"
                              << "DHCP";
        QTest::newRow("off") << 0 << "192.168.77.9"
                             << "255.255.0.0"
                             << "OFF";
        // 7 is no Ethernet profile. The profile on the device, DHCP, stays, but address and
        // netmask are still written.
        QTest::newRow("other keeps the profile") << 7 << "192.168.77.9"
                                                 << "255.255.0.0"
                                                 << "DHCP";
        // The static profile needs both fields, so leaving out either one is refused. The rows for
        // DHCP and OFF also carry an address and a netmask, and these are stored too.
        QTest::newRow("netmask missing") << 2 << "192.168.77.9"
                                         << ""
                                         << "";
        QTest::newRow("address missing") << 2 << ""
                                         << "255.255.0.0"
                                         << "";
        QTest::newRow("address 0.0.0.0") << 2 << "0.0.0.0" << "255.255.0.0" << "";
        QTest::newRow("address 255.255.255.255") << 2 << "255.255.255.255" << "255.255.0.0" << "";
        QTest::newRow("netmask 0.0.0.0") << 2 << "192.168.77.9" << "0.0.0.0" << "";
        // The whole text has to be an IPv4 address. One that only starts with an address is
        // refused and does not reach the device.
        QTest::newRow("address with a command") << 2 << "192.168.77.9; reboot" << "255.255.0.0" << "";
        // The device sent a static address that is no IPv4 address: DHCP
        // does not use it, so it stays as it is and does not block the apply.
        QTest::newRow("dhcp with an IPv6 static address") << 1 << "fe80::1" << "255.255.0.0" << "DHCP";
    }
    void ethernetApply()
    {
        QFETCH(int, profile);
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(QString, written);
        // The device starts with DHCP and a static address that is not IPv4. A refused row must
        // leave the profile alone, and the last row sends this same address back.
        f->device.modify([](fake::DeviceState &s) {
            s.network["ETH"]["profile"] = "DHCP";
            s.network["ETH"]["static.address"] = "fe80::1";
        });
        auto n = controller();
        QSignalSpy setFailed(n.get(), &Network::signal_setEthernetConfigurationFailed);
        QSignalSpy applied(n.get(), &Network::signal_ApplyEthernetConfigurationSucceeded);
        n->applyEthConfiguration(Network::KORTU_DEVICE, profile, address, netmask);
        // Asks the fake anew on each call, so the checks after the wait see the state the apply
        // has left behind.
        const auto eth = [&](const char *k) {
            return QString::fromStdString(f->device.state().network.at("ETH").at(k));
        };
        if (written.isEmpty()) {
            QCOMPARE(setFailed.size(), 1);
            QCOMPARE(eth("profile"), QStringLiteral("DHCP"));
            // In the refused rows an intact address means that the netmask was at fault, so the
            // message has to name that field; otherwise it has to name the address.
            const QString named = address == "192.168.77.9" ? "Static Netmask" : "Static IP";
            QVERIFY(n->property("networkRefusal").toString().contains(named));
            return;
        }
        QVERIFY(applied.wait(kWaitMs));
        QCOMPARE(eth("profile"), written);
        QCOMPARE(eth("static.address"), address);
        QCOMPARE(eth("static.netmask"), netmask);
    }

    // The toggle opens the module's keyword port first and sends its command
    // once connected; the state flips only after the command went out.
    void accessPointToggle()
    {
        // Plays the keyword server on the fake's address and port 6010, which is where the
        // controller connects for the toggle.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QString::fromStdString(kAddress)), 6010));
        auto n = controller();
        QSignalSpy toggled(n.get(), &Network::status_AP_enabled);
        n->toogle_AP_mode();
        QCOMPARE(n->property("AP_Enabled").toBool(), false); // not before the command was written
        QVERIFY(server.waitForNewConnection(kWaitMs));
        QTcpSocket *peer = server.nextPendingConnection();
        QByteArray received;
        // TCP may deliver the command in pieces, so the bytes are collected until the text is
        // complete. The 0 belongs to switching on: after it the state is true.
        QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).contains("CHANGE_AP_MODE:0"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(toggled.size(), 1, kWaitMs);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(n->property("AP_Enabled").toBool(), true);

        n->toogle_AP_mode();
        // Each toggle opens a new connection, so the second command arrives on a socket of its
        // own. It carries 1 and the state returns to false.
        QVERIFY(server.waitForNewConnection(kWaitMs));
        QTcpSocket *second = server.nextPendingConnection();
        received.clear();
        QTRY_VERIFY_WITH_TIMEOUT((received += second->readAll()).contains("CHANGE_AP_MODE:1"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(toggled.size(), 2, kWaitMs);
        QCOMPARE(n->property("AP_Enabled").toBool(), false);

        const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                            QStringLiteral("/ZelvoWizardAppData/logs/log_wifi_4G.txt");
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each command is logged after two line breaks and followed by one, so three stand between
        // the two entries. Only the end of the file is compared, as the log may hold entries from
        // earlier.
        QVERIFY(file.readAll().endsWith("\n\nCHANGE_AP_MODE:0\n\n\nCHANGE_AP_MODE:1\n"));
    }

    // Nothing listens at this address, so the command cannot be sent. The page hears that the
    // connection failed, and the state must stay as it was because it changes only after a command
    // went out.
    void accessPointToggleRefused()
    {
        auto n = controller(kNowhere);
        QSignalSpy toggled(n.get(), &Network::status_AP_enabled);
        QSignalSpy failed(n.get(), &Network::tcpConnectionFailed);
        n->toogle_AP_mode();
        QVERIFY(failed.wait(kWaitMs));
        // Leaves time for a late toggle signal before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(toggled.size(), 0);
        QCOMPARE(n->property("AP_Enabled").toBool(), false);
    }
};

// As the class with Q_OBJECT is defined in this .cpp file, moc's output is included right after
// the generated main().
QTEST_MAIN(tst_NetworkWifi)
#include "tst_network_wifi.moc"
