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

    void failedReadKeepsGoing()
    {
        f->device.failKey("client.ssid4");
        WifiConfiguration c;
        QVERIFY(!net().getWifiConfiguration(c));
        QCOMPARE(f->module.requestCount(), size_t(25));
        QCOMPARE(c.clients[4].ssid, std::string("injected failure for client.ssid4"));
        QCOMPARE(c.staticAddress, std::string("192.168.42.1"));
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

        f->device.replyForKey("profile", "dhcp");
        EthernetConfiguration c;
        QVERIFY(net().getEthernetConfiguration(c));
        QCOMPARE(c.profile, EthernetProfile::UNKNOWN);
        QVERIFY(net().setEthernetConfiguration(c));
        QCOMPARE(f->module.lastRequest().option("-value"), std::string("UNKNOWN"));
    }

    void wifiInformation()
    {
        WifiInfo info;
        QVERIFY(net().getWifiInformation(info));
        QCOMPARE(info.profile, WifiProfile::CLI_DHCP);
        QCOMPARE(info.quality, std::string("70"));
        QCOMPARE(info.ssid, std::string("home"));

        NetworkConfiguration away(nullptr, "127.0.33.200", 5001);
        QVERIFY(!away.getWifiInformation(info));
        QCOMPARE(info.profile, WifiProfile::UNKNOWN);
        QCOMPARE(info.ssid, std::string("ERROR: Could not send request"));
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
        QTest::newRow("no quality") << ";net" << true << QStringList{"0|net"};
        QTest::newRow("ssid with ;") << "60;my;net\n40;ok" << true << QStringList{"40|ok"};
        QTest::newRow("no separator") << "home\n30;x" << true << QStringList{"30|x"};
        QTest::newRow("crlf") << "70;home\r\n55;office\r\n" << true << QStringList{"70|home", "55|office"};
        QTest::newRow("carriage return inside a name") << "70;a\rb\n" << true << QStringList{"70|a\rb"};
        QTest::newRow("junk quality") << "abc;net\n -5dB;low" << true << QStringList{"0|net", "-5|low"};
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
