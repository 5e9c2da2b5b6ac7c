// Antenna and receiver information through the controller: the stream
// information of newer module software, and the legacy probe over the fake
// keyword server's relay of one receiver at a time.

#include <QSignalSpy>
#include <QTest>

#include <set>

#include "fake_keyword_server.h"
#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

const std::string kAddress = "127.0.114.60";
const QString kNowhere = QStringLiteral("127.0.114.244");
constexpr int kWaitMs = 10000;
// The probe gives up 7000 ms after its request.
constexpr int kProbeWaitMs = 15000;

const std::string kSerial1("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32\x54", 11);
const std::string kSerial2("\xA0\xB1\xC2\xD3\xE4\xF5\x06\x17\x28\x39\x4A", 11);
const QString kSerial1Text = QStringLiteral("0123456789abcdef103254");
const QString kSerial2Text = QStringLiteral("a0b1c2d3e4f5061728394a");
const std::string kSerial3("\x5A\x6B\x7C\x8D\x9E\xAF\xB0\xC1\xD2\xE3\xF4", 11);
const QString kSerial3Text = QStringLiteral("5a6b7c8d9eafb0c1d2e3f4");

fake::FakeReceiver receiver(const std::string &serial, uint16_t agc)
{
    fake::FakeReceiver r;
    r.serial = serial;
    r.agc = agc;
    return r;
}

} // namespace

class tst_NetworkReceivers : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;
    std::unique_ptr<fake::FakeKeywordServer> keyword;

    std::unique_ptr<Network> controller(const QString &address = QString())
    {
        auto n = std::make_unique<Network>();
        n->set_KORTU_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        n->set_RTCM_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return n;
    }
    // Opens the legacy probe for `count` receivers and returns its port list.
    QList<QString> openProbe(Network &n, int count)
    {
        QSignalSpy list(&n, &Network::kortu_antenna_list_changed);
        n.get_KORTU_Antenna_Info(count, Network::KORTU_DEVICE);
        if (!list.wait(kWaitMs))
            return {QStringLiteral("no list")};
        return list.at(0).at(0).value<QList<QString>>();
    }
    std::vector<std::string> keywordCommands() const { return keyword->commandLines(); }

private slots:
    void initTestCase()
    {
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
        keyword = std::make_unique<fake::FakeKeywordServer>(kAddress, 6010);
        QVERIFY(keyword->start());
    }
    void cleanupTestCase()
    {
        keyword.reset();
        f.reset();
    }
    void init()
    {
        f->reset();
        keyword->clearRequests();
        f->device.modify([](fake::DeviceState &s) { s.versions["MAINTENANCE_TOOL"] = "4.3.0"; });
        keyword->setReceiver("127.0.0.1:4001", receiver(kSerial1, 3000));
        keyword->setReceiver("127.0.0.1:4002", receiver(kSerial2, 3000));
        keyword->setReceiver("127.0.0.1:4003", receiver(kSerial3, 3000));
    }

    void portList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QString>>("ports");
        QTest::newRow("0") << 0 << QList<QString>{};
        QTest::newRow("1") << 1 << QList<QString>{"127.0.0.1:4001"};
        QTest::newRow("2") << 2 << QList<QString>{"127.0.0.1:4001", "127.0.0.1:4002"};
        QTest::newRow("3") << 3 << QList<QString>{"127.0.0.1:4001", "127.0.0.1:4002", "127.0.0.1:4003"};
        QTest::newRow("4") << 4 << QList<QString>{"127.0.0.1:4001", "127.0.0.1:4002"};
    }
    void portList()
    {
        QFETCH(int, count);
        QFETCH(QList<QString>, ports);
        auto n = controller();
        QSignalSpy newer(n.get(), &Network::signal_newConfigAPIApproach);
        QCOMPARE(openProbe(*n, count), ports);
        QCOMPARE(n->property("KORTU_IP_Port_List").value<QList<QString>>(), ports);
        QCOMPARE(newer.size(), 0);
    }

    // The AGC count decides whether an antenna is connected.
    void agcThreshold_data()
    {
        QTest::addColumn<int>("agc");
        QTest::addColumn<bool>("antenna");
        QTest::newRow("7499") << 7499 << true;
        QTest::newRow("7500") << 7500 << false;
        QTest::newRow("0") << 0 << true;
    }
    void agcThreshold()
    {
        QFETCH(int, agc);
        QFETCH(bool, antenna);
        keyword->setReceiver("127.0.0.1:4001", receiver(kSerial1, uint16_t(agc)));
        auto n = controller();
        QCOMPARE(openProbe(*n, 1).size(), 1);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        QSignalSpy notFound(n.get(), &Network::tcpSerialNumberNotFound);
        QSignalSpy status(n.get(), &Network::tcpStatusChanged);
        roles::DebugLines log;
        n->getAntennaInfo_KORTU(0);
        QTRY_COMPARE_WITH_TIMEOUT(found.size() + notFound.size(), 1, kWaitMs);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Data is coming..."));
        QVERIFY(log.contains(QStringLiteral("AGC-Value (<6500): %1").arg(agc)));
        if (antenna) {
            QCOMPARE(found.at(0).at(0).toString(), kSerial1Text);
        } else {
            QCOMPARE(notFound.size(), 1);
            QCOMPARE(status.last().at(0).toString(), QStringLiteral("No Antenna Connected"));
        }
        QCOMPARE(n->property("SerialNumber").toString(), kSerial1Text);
        QVERIFY(keyword->waitForRequests(2, kWaitMs));
        QCOMPARE(keywordCommands().at(0), std::string("LISTENTOKORTU:127.0.0.1:4001"));
        QCOMPARE(keyword->requests().at(1).command, std::string("STOP"));
    }

    // A probe request that finds its receiver reports no connection failure:
    // dropping what the previous receiver left behind is no socket error.
    void probeRequestsRaiseNoConnectionFailure()
    {
        auto n = controller();
        QCOMPARE(openProbe(*n, 2).size(), 2);
        QSignalSpy failed(n.get(), &Network::tcpConnectionFailed);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        n->getAntennaInfo_KORTU(0);
        QVERIFY(found.wait(kWaitMs));
        // The first relay's STOP and what followed it have been sent: the
        // next request must drop those bytes, not take them for its receiver.
        QVERIFY(keyword->waitForRequests(2, kWaitMs));
        n->getAntennaInfo_KORTU(1);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, kWaitMs);
        QCOMPARE(found.at(1).at(0).toString(), kSerial2Text);
        QCOMPARE(failed.size(), 0);
    }

    // The serial number alone: after 7000 ms "Timeout", and the serial
    // number found stays.
    void serialOnlyTimesOut()
    {
        fake::FakeReceiver r = receiver(kSerial1, 3000);
        r.sendMonHw = false;
        keyword->setReceiver("127.0.0.1:4001", r);
        auto n = controller();
        QCOMPARE(openProbe(*n, 1).size(), 1);
        QSignalSpy notFound(n.get(), &Network::tcpSerialNumberNotFound);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        n->getAntennaInfo_KORTU(0);
        QVERIFY(notFound.wait(kProbeWaitMs));
        QCOMPARE(found.size(), 0);
        QCOMPARE(n->property("Status").toString(), QStringLiteral("Timeout"));
        QCOMPARE(n->property("SerialNumber").toString(), kSerial1Text);
    }

    // Every message arrives split across writes: headers too are found.
    void headerSplitAcrossArrivals_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("2-byte pieces") << 2;
        QTest::newRow("3-byte pieces") << 3;
        QTest::newRow("7-byte pieces") << 7;
    }
    void headerSplitAcrossArrivals()
    {
        QFETCH(int, piece);
        fake::FakeReceiver r = receiver(kSerial2, 1234);
        r.pieceBytes = size_t(piece);
        r.piecePauseMs = 2;
        keyword->setReceiver("127.0.0.1:4001", r);
        auto n = controller();
        QCOMPARE(openProbe(*n, 1).size(), 1);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        n->getAntennaInfo_KORTU(0);
        QVERIFY(found.wait(kWaitMs));
        QCOMPARE(found.at(0).at(0).toString(), kSerial2Text);
    }

    // Three receivers in turn, each relay sending its last bytes (its own
    // messages) after its STOP, late enough to reach the PC after the next
    // request: every receiver gets its own serial number, each relay is
    // asked for on a link of its own.
    void eachReceiverReadOnItsOwn()
    {
        const std::string serials[] = {kSerial1, kSerial2, kSerial3};
        for (int r = 0; r < 3; ++r) {
            fake::FakeReceiver tail = receiver(serials[r], uint16_t(3000 + r));
            tail.afterStop = fake::ubxSerialMessage(serials[r]) + fake::ubxMonHwMessage(100);
            tail.afterStopDelayMs = 150;
            keyword->setReceiver("127.0.0.1:" + std::to_string(4001 + r), tail);
        }
        auto n = controller();
        QCOMPARE(openProbe(*n, 3).size(), 3);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        QSignalSpy notFound(n.get(), &Network::tcpSerialNumberNotFound);
        QSignalSpy failed(n.get(), &Network::tcpConnectionFailed);
        // As the page does: the next receiver asked for from the last one's result.
        connect(n.get(), &Network::found_serial_number, n.get(),
                [&] { n->getAntennaInfo_KORTU(int(found.size())); });
        n->getAntennaInfo_KORTU(0);
        QTRY_COMPARE_WITH_TIMEOUT(found.size() + notFound.size(), 3, kWaitMs);
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0).at(0).toString(), kSerial1Text);
        QCOMPARE(found.at(1).at(0).toString(), kSerial2Text);
        QCOMPARE(found.at(2).at(0).toString(), kSerial3Text);
        QCOMPARE(failed.size(), 0);
        std::set<size_t> links;
        for (const fake::KeywordRequest &r : keyword->requests()) {
            if (r.command == "LISTENTOKORTU:")
                links.insert(r.connection);
        }
        QCOMPARE(links.size(), size_t(3));
        // The relays' tails are still on their way to links that are gone:
        // a new server, so that none of it reaches the next case.
        n.reset();
        keyword = std::make_unique<fake::FakeKeywordServer>(kAddress, 6010);
        QVERIFY(keyword->start());
    }

    // A relay that brings two receivers' serial numbers cannot tell which is
    // its own: the receiver's serial number is unknown, not the other's.
    void mixedRelayIsUnknown()
    {
        fake::FakeReceiver mixed = receiver(kSerial2, 3000);
        mixed.before = fake::ubxSerialMessage(kSerial1);
        keyword->setReceiver("127.0.0.1:4001", mixed);
        auto n = controller();
        QCOMPARE(openProbe(*n, 1).size(), 1);
        QSignalSpy found(n.get(), &Network::found_serial_number);
        QSignalSpy notFound(n.get(), &Network::tcpSerialNumberNotFound);
        n->getAntennaInfo_KORTU(0);
        QVERIFY(notFound.wait(kWaitMs));
        QCOMPARE(found.size(), 0);
        QCOMPARE(n->property("Status").toString(), QStringLiteral("Unknown"));
        QCOMPARE(n->property("SerialNumber").toString(), QString());
        QVERIFY(keyword->waitForRequests(2, kWaitMs));
        QCOMPARE(keyword->requests().at(1).command, std::string("STOP"));
    }

    void probeOutsideTheList()
    {
        auto n = controller();
        QCOMPARE(openProbe(*n, 1).size(), 1);
        n->getAntennaInfo_KORTU(1);
        n->getAntennaInfo_KORTU(-1);
        QTest::qWait(200);
        QCOMPARE(keyword->requests().size(), size_t(0));
    }

    // Newer software: the stream information job fills the three receivers.
    void streamInformation()
    {
        f->device.modify([](fake::DeviceState &s) { s.versions["MAINTENANCE_TOOL"] = "4.3.1"; });
        f->device.setProperty("designator", 2, "Empfänger-2");
        f->device.setProperty("satellitesVisible", 3, "0");
        f->device.setProperty("dataReceived", 3, "false");
        const size_t connections = keyword->connectionCount();
        auto n = controller();
        QSignalSpy newer(n.get(), &Network::signal_newConfigAPIApproach);
        QSignalSpy done(n.get(), &Network::signalGetConnectionInfoFinished);
        n->get_KORTU_Antenna_Info(3, Network::KORTU_DEVICE);
        QCOMPARE(newer.size(), 1);
        QVERIFY(done.wait(kWaitMs));
        QCOMPARE(n->property("serialNumber1").toString(), QStringLiteral("SN-0001"));
        QCOMPARE(n->property("designator2").toString(), QString::fromUtf8("Empfänger-2"));
        QCOMPARE(n->property("stream3").toString(), QStringLiteral("/dev/ttyRCV3"));
        QCOMPARE(n->property("inputFormat1").toString(), QStringLiteral("UBX"));
        QCOMPARE(n->property("inputType1").toString(), QStringLiteral("rover"));
        QCOMPARE(n->property("antennaStatus2").toString(), QStringLiteral("OK"));
        QCOMPARE(n->property("tukId3").toInt(), 2);
        QCOMPARE(n->property("dataReceived1").toBool(), true);
        QCOMPARE(n->property("dataReceived3").toBool(), false);
        QCOMPARE(n->property("satellitesVisible1").toBool(), true);
        QCOMPARE(n->property("satellitesVisible3").toBool(), false);
        QCOMPARE(keyword->connectionCount(), connections); // no legacy probe
    }

    void unreachable()
    {
        auto n = controller(kNowhere);
        QSignalSpy failed(n.get(), &Network::tcpConnectionFailed);
        roles::DebugLines log;
        n->get_KORTU_Antenna_Info(2, Network::KORTU_DEVICE);
        n->get_KORTU_Antenna_Info(2, Network::zelvo_device_t(5));
        QCOMPARE(log.lines(), (QStringList{"TCP-connection for get_KORTU_Antenna_Info() failed",
                                           "get_KORTU_Antenna_Info(): Unknown device"}));
        QCOMPARE(failed.size(), 0);
        QVERIFY(failed.wait(kWaitMs));
    }
};

QTEST_MAIN(tst_NetworkReceivers)
#include "tst_network_receivers.moc"
