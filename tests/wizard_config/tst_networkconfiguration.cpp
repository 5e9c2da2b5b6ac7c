// Wi-Fi, Ethernet, apply and scan against the stateful fake module.

#include <QtTest>

#include "config_test_support.h"

class NetworkConfigurationTest : public DeviceTestCase {
    Q_OBJECT

public:
    NetworkConfigurationTest() : DeviceTestCase("127.0.33.3") {}

private:
    NetworkConfiguration& net() { return f->system->networkConfiguration; }
    void prepare(fake::DeviceState& s) override { s.silentPingsAfterChange = 0; }

private slots:
    void wifiConfigurationRoundTrip()
    {
        WifiConfiguration c;
        QVERIFY(net().getWifiConfiguration(c));
        QCOMPARE(f->module.requestCount(), size_t(25));
        QCOMPARE(c.profile, WifiProfile::AP_STATIC);
        QCOMPARE(c.apPsk, std::string("ap-secret"));

        c.profile = WifiProfile::CLI_DHCP;
        c.clients[3] = {"office", "office-key-77"};
        c.clients[9] = {"last", ""};
        c.apPsk = "new-ap-key-55";
        f->reset();
        QVERIFY(net().setWifiConfiguration(c));
        const auto requests = f->module.requests();
        QCOMPARE(requests.size(), size_t(25));
        QCOMPARE(requests[4].option("-set"), std::string("profile"));
        QCOMPARE(requests[4].option("-value"), std::string("CLI_DHCP"));
        QCOMPARE(requests[5].option("-set"), std::string("client.ssid0"));
        QCOMPARE(requests[24].option("-set"), std::string("client.psk9"));
        QVERIFY(requests[24].hasOption("-value"));  // empty slots are written too

        const auto wifi = f->device.state().network.at("WIFI");
        QCOMPARE(wifi.at("client.psk3"), std::string("office-key-77"));
        QCOMPARE(wifi.at("profile"), std::string("CLI_DHCP"));

        WifiConfiguration back;
        QVERIFY(net().getWifiConfiguration(back));
        QCOMPARE(back.clients[3].ssid, std::string("office"));
        QCOMPARE(back.clients[9].ssid, std::string("last"));
        QCOMPARE(back.apPsk, std::string("new-ap-key-55"));
        QCOMPARE(back.profile, WifiProfile::CLI_DHCP);
    }

    // A read that failed is no value: its field stays empty (never the
    // failure text, which would pass for a setting) and the key is named
    // with the device's words; the reads after it are still made.
    void failedReadKeepsGoing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("naming");
        QTest::newRow("ap.ssid") << "ap.ssid" << true;
        QTest::newRow("client.ssid4") << "client.ssid4" << true;
        QTest::newRow("client.ssid4, plain read") << "client.ssid4" << false;
    }
    void failedReadKeepsGoing()
    {
        QFETCH(QString, key);
        QFETCH(bool, naming);
        f->device.modify([](fake::DeviceState& s) { s.network["WIFI"]["client.ssid4"] = "shop"; });
        f->device.failKey(key.toStdString());
        WifiConfiguration c;
        NetworkUnread unread;
        QVERIFY(naming ? !net().getWifiConfiguration(c, unread) : !net().getWifiConfiguration(c));
        QCOMPARE(f->module.requestCount(), size_t(25));
        const std::string failed = key.toStdString();
        QCOMPARE(failed == "ap.ssid" ? c.apSsid : c.clients[4].ssid, std::string());
        QCOMPARE(c.staticAddress, std::string("192.168.42.1"));
        if (failed == "ap.ssid")
            QCOMPARE(c.clients[4].ssid, std::string("shop"));
        else
            QCOMPARE(c.apSsid, f->device.state().network.at("WIFI").at("ap.ssid"));
        if (naming) {
            QCOMPARE(unread.size(), size_t(1));
            QCOMPARE(unread[0].first, failed);
            QCOMPARE(unread[0].second, "injected failure for " + failed);
        }
    }

    // The Ethernet and information reads name their failed keys the same way.
    void failedReadsNamed()
    {
        f->device.failKey("static.netmask");
        f->device.failKey("current.linkLocalAddress");
        EthernetInfo info;
        EthernetConfiguration c;
        NetworkUnread unread;
        QVERIFY(!net().getEthernetInformation(info, unread));
        QVERIFY(!net().getEthernetConfiguration(c, unread));
        QCOMPARE(unread.size(), size_t(2));
        QCOMPARE(unread[0].first, std::string("current.linkLocalAddress"));
        QCOMPARE(unread[1].first, std::string("static.netmask"));
        QCOMPARE(unread[1].second, std::string("injected failure for static.netmask"));
        QCOMPARE(info.linkLocalAddress, std::string());
        QCOMPARE(c.staticNetmask, std::string());
        QCOMPARE(c.staticAddress, std::string("192.168.77.1"));
        QCOMPARE(c.profile, EthernetProfile::DHCP);
    }

    // A key the device does not take ends the write there; with the values
    // read before, the keys written ahead of it are put back.
    void failedWriteStops_data()
    {
        QTest::addColumn<bool>("withBefore");
        QTest::newRow("no earlier values") << false;
        QTest::newRow("earlier values put back") << true;
    }
    void failedWriteStops()
    {
        QFETCH(bool, withBefore);
        f->device.failKey("static.netmask");
        EthernetConfiguration before;
        before.profile = EthernetProfile::DHCP;
        before.staticAddress = "192.168.77.1";
        before.staticNetmask = "255.255.255.0";
        f->device.modify([&](fake::DeviceState& s) {
            s.network["ETH"]["static.address"] = before.staticAddress;
            s.network["ETH"]["static.netmask"] = before.staticNetmask;
            s.network["ETH"]["profile"] = "DHCP";
        });
        EthernetConfiguration e;
        e.profile = EthernetProfile::STATIC;
        e.staticAddress = "10.1.2.3";
        e.staticNetmask = "255.255.0.0";
        NetworkWriteResult result;
        QVERIFY(withBefore ? !net().setEthernetConfiguration(e, before, result) : !net().setEthernetConfiguration(e));
        QVERIFY(f->module.waitForIdle(5000));
        const auto eth = f->device.state().network.at("ETH");
        QCOMPARE(eth.at("static.netmask"), std::string("255.255.255.0"));
        QCOMPARE(eth.at("profile"), std::string("DHCP"));  // never written
        if (withBefore) {
            QCOMPARE(f->module.requestCount(), size_t(3));  // address, netmask, address back
            QCOMPARE(eth.at("static.address"), before.staticAddress);
            QCOMPARE(result.failedKey, std::string("static.netmask"));
            QCOMPARE(result.failure, std::string("injected failure for static.netmask"));
            QVERIFY(result.notRestored.empty());
        } else {
            QCOMPARE(f->module.requestCount(), size_t(2));
            QCOMPARE(eth.at("static.address"), std::string("10.1.2.3"));
        }
    }

    // The device's words for a refused key are shown to the user: never with
    // the key's secret value in them.
    void refusedSecretStaysOutOfTheWords()
    {
        fake::FakeDevice& device = f->device;
        f->module.setHandler([&device](const fake::Request& r) {
            if (r.option("-set") == "ap.psk")
                return fake::Reply::fail("cannot take " + r.option("-value"));
            return device.handle(r);
        });
        WifiConfiguration before;
        QVERIFY(net().getWifiConfiguration(before));
        WifiConfiguration c = before;
        c.apSsid = "new-ap";
        c.apPsk = "new-ap-key-55";
        NetworkWriteResult result;
        const bool written = net().setWifiConfiguration(c, before, result);
        f->module.setHandler(device.handler());
        QVERIFY(!written);
        QCOMPARE(result.failedKey, std::string("ap.psk"));
        QVERIFY(result.failure.find("new-ap-key-55") == std::string::npos);
        QVERIFY(result.failure.find("cannot take") == 0);
        QCOMPARE(f->device.state().network.at("WIFI").at("ap.ssid"), before.apSsid);
    }

    void ethernetRecords()
    {
        EthernetInfo info;
        QVERIFY(net().getEthernetInformation(info));
        QCOMPARE(info.profile, EthernetProfile::DHCP);
        QCOMPARE(info.linkLocalAddress, std::string("169.254.1.2"));
        QCOMPARE(f->operations().size(), size_t(4));

        // A profile the device names in no known way was not read: it is
        // never written, not even back as "UNKNOWN".
        f->device.replyForKey("profile", "dhcp");
        EthernetConfiguration c;
        QVERIFY(net().getEthernetConfiguration(c));
        QCOMPARE(c.profile, EthernetProfile::UNKNOWN);
        f->reset();
        QVERIFY(net().setEthernetConfiguration(c));
        const auto requests = f->module.requests();
        QCOMPARE(requests.size(), size_t(2));
        for (const auto& r : requests)
            QVERIFY2(r.option("-set") != "profile", r.option("-set").c_str());
    }

    // The profile, unknown before the write, was set and then a later key
    // was refused: its earlier value is not known, so it is not put back
    // (never as "UNKNOWN") and the result says so.
    void unknownProfileIsNotPutBack()
    {
        f->device.replyForKey("profile", "dhcp");
        f->device.refuseWrite("client.ssid2");
        WifiConfiguration before;
        QVERIFY(net().getWifiConfiguration(before));
        QCOMPARE(before.profile, WifiProfile::UNKNOWN);
        WifiConfiguration c = before;
        c.profile = WifiProfile::CLI_DHCP;
        c.apSsid = "new-ap";
        NetworkWriteResult result;
        QVERIFY(!net().setWifiConfiguration(c, before, result));
        QCOMPARE(result.failedKey, std::string("client.ssid2"));
        for (const auto& r : f->module.requests())
            QVERIFY2(r.option("-value") != "UNKNOWN", r.option("-set").c_str());
        const auto wifi = f->device.state().network.at("WIFI");
        QCOMPARE(wifi.at("ap.ssid"), before.apSsid);  // known, so put back
        QCOMPARE(wifi.at("profile"), std::string("CLI_DHCP"));
        QCOMPARE(result.unknownBefore, std::vector<std::string>{"profile"});
        QVERIFY(result.notRestored.empty());
    }

    void wifiInformation()
    {
        WifiInfo info;
        QVERIFY(net().getWifiInformation(info));
        QCOMPARE(info.profile, WifiProfile::CLI_DHCP);
        QCOMPARE(info.quality, std::string("70"));
        QCOMPARE(info.ssid, std::string("home"));

        NetworkConfiguration away(nullptr, "127.0.33.200", 5001);
        NetworkUnread unread;
        QVERIFY(!away.getWifiInformation(info, unread));
        QCOMPARE(info.profile, WifiProfile::UNKNOWN);
        QCOMPARE(info.ssid, std::string());
        QCOMPARE(unread.size(), size_t(5));
        QCOMPARE(unread[0], std::make_pair(std::string("current.ssid"), std::string("ERROR: Could not send request")));
    }

    void profileTexts()
    {
        QCOMPARE(net().toWifiProfile("CLI_STATIC"), WifiProfile::CLI_STATIC);
        QCOMPARE(net().toWifiProfile("OFF "), WifiProfile::UNKNOWN);
        QCOMPARE(net().toEthernetProfile("STATIC"), EthernetProfile::STATIC);
        QCOMPARE(net().toString(static_cast<WifiProfile::WifiProfile>(17)), std::string("UNKNOWN"));
        QCOMPARE(net().toString(EthernetProfile::OFF), std::string("OFF"));
    }

    void scan_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("expected");  // "quality|ssid"
        QTest::newRow("two lines") << "70;home\n55;office\n" << true << QStringList{"70|home", "55|office"};
        QTest::newRow("empty ssid") << "55;" << true << QStringList{"55|"};
        // A quality that is not a whole decimal number is unknown (-1).
        QTest::newRow("no quality") << ";net" << true << QStringList{"-1|net"};
        QTest::newRow("ssid with ;") << "60;my;net\n40;ok" << true << QStringList{"40|ok"};
        QTest::newRow("no separator") << "home\n30;x" << true << QStringList{"30|x"};
        QTest::newRow("crlf") << "70;home\r\n55;office\r\n" << true << QStringList{"70|home", "55|office"};
        QTest::newRow("carriage return inside a name") << "70;a\rb\n" << true << QStringList{"70|a\rb"};
        QTest::newRow("junk quality") << "abc;net\n -5dB;low\n0x46;hex" << true
                                      << QStringList{"-1|net", "-1|low", "-1|hex"};
        QTest::newRow("empty") << "" << true << QStringList{};
        QTest::newRow("failed") << "70;home" << false << QStringList{};
    }
    void scan()
    {
        QFETCH(QString, reply);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, expected);
        const auto script = [&] {
            f->module.scriptOnce("Network.wifi.scan", succeeds ? fake::Reply::ok(reply.toStdString())
                                                               : fake::Reply::fail(reply.toStdString()));
        };
        script();
        QStringList got;
        for (const auto& r : net().scanWifi())
            got << QString::number(r.quality) + "|" + QString::fromStdString(r.ssid);
        QCOMPARE(got, expected);
        // The form with a result tells a failed scan from one that found nothing.
        script();
        std::vector<WifiScanResult> results{WifiScanResult{"stale", 1}};
        QCOMPARE(net().scanWifi(results), succeeds);
        QCOMPARE(int(results.size()), expected.size());
    }

    void apply_data()
    {
        QTest::addColumn<bool>("applyFails");
        QTest::addColumn<int>("silentPings");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("pings");
        QTest::newRow("refused") << true << 0 << false << 0;
        QTest::newRow("back at once") << false << 0 << true << 1;
        QTest::newRow("back after three") << false << 3 << true << 4;
        QTest::newRow("never back") << false << 20 << false << 10;
    }
    void apply()
    {
        QFETCH(bool, applyFails);
        QFETCH(int, silentPings);
        QFETCH(bool, result);
        QFETCH(int, pings);
        f->device.modify([&](fake::DeviceState& s) { s.silentPingsAfterChange = silentPings; });
        if (applyFails)
            f->module.scriptOnce("Network.config.apply", fake::Reply::fail("invalid settings"));
        QCOMPARE(net().applyConfiguration(), result);
        QCOMPARE(int(f->requestsOf("SYS.ping").size()), pings);
        QCOMPARE(f->operations().front(), std::string("Network.config.apply"));
        f->device.modify([](fake::DeviceState& s) { s.silentPingsLeft = 0; });
    }

    void keysStayOffStdoutAndHistory()
    {
        StdoutCapture capture;
        WifiConfiguration c;
        const bool read = net().getWifiConfiguration(c);
        c.apPsk = "ap-key-31415";
        c.clients[0] = {"cafe", "client-key-27182"};
        const bool written = net().setWifiConfiguration(c);
        const bool readBack = net().getWifiConfiguration(c);
        const std::string printed = capture.finish();
        QVERIFY(read && written && readBack);
        QCOMPARE(c.clients[0].psk, std::string("client-key-27182"));
        QVERIFY(printed.find("set client.ssid0 = cafe") != std::string::npos);  // ordinary echo stays
        QVERIFY(printed.find("ap-key-31415") == std::string::npos);
        QVERIFY(printed.find("client-key-27182") == std::string::npos);
        for (const auto& entry : KortuRequest::getStatisticsSnapshot()) {
            QVERIFY(entry.command.find("ap-key-31415") == std::string::npos);
            QVERIFY(entry.command.find("client-key-27182") == std::string::npos);
        }
    }
};

QTEST_GUILESS_MAIN(NetworkConfigurationTest)
#include "tst_networkconfiguration.moc"
