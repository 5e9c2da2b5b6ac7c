// The link manager against loopback peers: address table, connect, drop,
// reconnect, primary switch, data rate, hostile peers.
#include "net_fakes.h"
#include "solution_stream.h"
#include "tuk.h"
#include "ubxdecoder.h"

#include <QtTest>

namespace
{

constexpr int kBase = 71; // this binary's loopback addresses: 127.0.0.71 .. 73
constexpr int kWaitMs = 8000;

QString noTable()
{
    return QStringLiteral("/nonexistent/ip_table.conf");
}

QByteArray epochFrame(int index, quint8 systemId = 0)
{
    solstream::SceneOptions scene;
    scene.systemId = systemId;
    scene.status |= 1; // accept whatever the spacing
    return solstream::solutionFrame(solstream::makeEpoch(scene, index, 1.0));
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void addressTable_data();
    void addressTable();
    void connectDropReconnect();
    void primaryFollowsLastConnectedSolutionLink();
    void disconnectFromPrimaryStopsRetries();
    void ipAndPortSetters();
    void failedLinkIsSaid_data();
    void failedLinkIsSaid();
    void linkThatFailsAtOnceEndsDisconnected();
    void abortBetweenRetriesEndsDisconnected();
    void refusedAddressIsSaid_data();
    void refusedAddressIsSaid();
    void refusedLinkIsDialledAsConnecting_data();
    void refusedLinkIsDialledAsConnecting();
    void refusedTextOutlivesOlderLink_data();
    void refusedTextOutlivesOlderLink();
    void dataRateIsFractional();
    void peerClosingMidFrame();
    void floodingPeerStaysBounded();
    void mapGetsTracksAndLaterOnes();
};

void TestNetwork::addressTable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("added");

    QTest::newRow("wizard default") << QByteArray("# IP-table for KORTU-Module and RTCM Base Station\n"
                                                  "# Please adjust for customized setup\n###\n"
                                                  "# VERY CAREFUL WITH THE IPs: no spaces after '='\n###\n"
                                                  "IP_KORTU_module      =192.168.42.1\n"
                                                  "IP_rtcm_station      =192.168.42.1\n \n")
                                    << QStringList{"192.168.42.1:6001"};
    QTest::newRow("held by a fixed link")
        << QByteArray("IP_KORTU_module      =127.0.0.72\n") << QStringList{};
    QTest::newRow("commented line still counts")
        << QByteArray("# IP_old =10.0.0.9\n") << QStringList{"10.0.0.9:6001"};
    QTest::newRow("junk") << QByteArray("\n\n   \nIP_host=module.local\nIP_bad=999.1.1.1\nip_lower=10.0.0.3\n"
                                        "IP_noequals 10.0.0.4\nIP_two=10.0.0.5 10.0.0.6\n=IP_\nIP_\n"
                                        "IP_short=10.0.4\nIP_hex=0x0a.0.0.1\nIP_six=::1\n")
                          << QStringList{};
    QTest::newRow("blanks and CRLF") << QByteArray(
                                            "IP_a =  10.0.0.7  \r\nIP_b=10.0.0.8=9\r\nIP_c=10.0.0.7\r\n")
                                     << QStringList{"10.0.0.7:6001"};
    QTest::newRow("several") << QByteArray("IP_a=10.0.0.1\nIP_b=10.0.0.2\nIP_c=10.0.0.1\n")
                             << QStringList{"10.0.0.1:6001", "10.0.0.2:6001"};
}

void TestNetwork::addressTable()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, added);
    QTemporaryDir dir;
    const QString path = dir.filePath("ip_table.conf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    Network net(loopbackTable(kBase), path);
    const QVector<Network::Endpoint> endpoints = net.connectionEndpoints();
    QStringList got;
    for (int i = 5; i < endpoints.size(); ++i)
        got << endpoints[i].address.toString() + ":" + QString::number(endpoints[i].port);
    QCOMPARE(got, added);
    QCOMPARE(endpoints.size(), 5 + added.size());
}

void TestNetwork::connectDropReconnect()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QCOMPARE(net.getState(), Network::Connecting);

    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(net.getIp(), QString("127.0.0.71"));
    QCOMPARE(net.getPort(), QString("6001"));
    QSignalSpy updated(&net, &Network::tukUpdated);
    peer.send(epochFrame(0, 3));
    QVERIFY(updated.wait(kWaitMs));

    // The peer drops the link; the monitor dials again by itself.
    peer.closeCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(peer.connectionCount() == 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);

    // The peer disappears for good: the state falls back, retries go on.
    peer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(net.getState() != Network::Connected, kWaitMs);
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(peer.connectionCount(), 3);
}

void TestNetwork::primaryFollowsLastConnectedSolutionLink()
{
    FakePeer vision, module, local;
    QVERIFY(vision.listen(loopback(kBase + 2), Network::kVisionSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QSignalSpy ipSpy(&net, &Network::ipChanged);

    // A vision link is not a solution link: neither state nor primary move.
    QTRY_VERIFY_WITH_TIMEOUT(vision.isConnected(), kWaitMs);
    QVERIFY(net.getState() != Network::Connected);
    QCOMPARE(net.primaryIndex(), 0);
    QCOMPARE(ipSpy.count(), 0);

    QVERIFY(module.listen(loopback(kBase + 1), Network::kSolutionPort));
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(net.primaryIndex(), 1);
    QCOMPARE(net.getIp(), QString("127.0.0.72"));

    QVERIFY(local.listen(loopback(kBase), Network::kSolutionPort));
    QTRY_COMPARE_WITH_TIMEOUT(net.primaryIndex(), 0, kWaitMs);
    QCOMPARE(net.getIp(), QString("127.0.0.71"));
    QVERIFY(ipSpy.count() >= 2);
}

void TestNetwork::disconnectFromPrimaryStopsRetries()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);

    net.disconnectFromPrimary();
    QCOMPARE(net.getState(), Network::Disconnected);
    QSignalSpy again(&peer, &FakePeer::connected);
    QVERIFY(!again.wait(2 * Network::kReconnectIntervalMs + 500));

    // One attempt per call, and it succeeds.
    net.connectToPrimary();
    QCOMPARE(net.getState(), Network::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(peer.connectionCount(), 2);

    // After Connect a dropped stream is dialled again, as after start-up.
    peer.closeCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(peer.connectionCount(), 3, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
}

void TestNetwork::ipAndPortSetters()
{
    Network net(loopbackTable(kBase), noTable());
    QSignalSpy ip(&net, &Network::ipChanged), port(&net, &Network::portChanged);
    net.setIp("not an address");
    net.setIp("127.0.0.71"); // unchanged
    QCOMPARE(ip.count(), 0);
    net.setIp("10.1.2.3");
    QCOMPARE(net.getIp(), QString("10.1.2.3"));
    QCOMPARE(ip.count(), 1);

    for (const char *bad : {"65536", "-1", "0x10", "port", "6001"})
        net.setPort(bad);
    QCOMPARE(port.count(), 0);
    net.setPort("65535");
    QCOMPARE(net.getPort(), QString("65535"));
    QCOMPARE(port.count(), 1);
}

void TestNetwork::failedLinkIsSaid_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("listenLater");
    // This binary's own address, on a port where nothing listens yet.
    QTest::newRow("nothing listens") << QStringLiteral("127.0.0.71") << QStringLiteral("Connection refused")
                                     << true;
    // The isolated network has only loopback: no route to anything else.
    QTest::newRow("no route") << QStringLiteral("203.0.113.7") << QStringLiteral("Network unreachable") << false;
}

// Connecting where the link cannot be made says so, with the address and why;
// the note goes once the link is made.
void TestNetwork::failedLinkIsSaid()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    QFETCH(bool, listenLater);
    constexpr quint16 kPort = 6099;
    Network net(loopbackTable(kBase), noTable());
    net.disconnectFromPrimary();
    QSignalSpy note(&net, &Network::linkNoteChanged);
    net.setIp(address);
    net.setPort(QString::number(kPort));
    net.connectToPrimary();
    const QString said = QStringLiteral("Link to %1:%2 failed: %3").arg(address).arg(kPort).arg(reason);
    QTRY_COMPARE_WITH_TIMEOUT(net.getLinkNote(), said, kWaitMs);
    QVERIFY(note.count() >= 1);

    // Once something listens there, a retry makes the link and the note goes.
    if (listenLater) {
        FakePeer peer;
        QVERIFY(peer.listen(QHostAddress(address), kPort));
        QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
        QCOMPARE(net.getLinkNote(), QString());
    }
}

// Connect to an address with no route fails inside the call: the link ends
// disconnected with its reason, not "Connecting" with nothing under way, and
// nothing dials it again until the next Connect.
void TestNetwork::linkThatFailsAtOnceEndsDisconnected()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    net.disconnectFromPrimary();
    QCOMPARE(net.getState(), Network::Disconnected);

    QSignalSpy states(&net, &Network::connectionStateChanged);
    QVERIFY(net.connectTo(QStringLiteral("10.1.2.3"), QStringLiteral("6001")));
    QCOMPARE(net.getState(), Network::Disconnected);
    QCOMPARE(net.getLinkNote(), QStringLiteral("Link to 10.1.2.3:6001 failed: Network unreachable"));
    QVERIFY(!states.wait(2 * Network::kReconnectIntervalMs + 500));
    QCOMPARE(net.getState(), Network::Disconnected);

    // The next Connect, to an address that answers, makes the link.
    QVERIFY(net.connectTo(QStringLiteral("127.0.0.71"), QStringLiteral("6001")));
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(net.getLinkNote(), QString());
}

// Abort while the primary waits for its next retry (every attempt failed at
// once, so its socket is unconnected): the state is Disconnected at once and
// stays so; nothing is dialled again.
void TestNetwork::abortBetweenRetriesEndsDisconnected()
{
    QVector<Network::Endpoint> unreachable;
    for (int i = 0; i < 5; ++i)
        unreachable.append({QHostAddress(QStringLiteral("10.1.2.%1").arg(3 + i)), Network::kSolutionPort});
    Network net(unreachable, noTable());
    QCOMPARE(net.getState(), Network::Connecting);
    net.disconnectFromPrimary();
    QCOMPARE(net.getState(), Network::Disconnected);
    QSignalSpy states(&net, &Network::connectionStateChanged);
    QVERIFY(!states.wait(2 * Network::kReconnectIntervalMs + 500));
    QCOMPARE(net.getState(), Network::Disconnected);
}

void TestNetwork::refusedAddressIsSaid_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("said");
    QTest::newRow("octet over 255") << "127.0.0.256" << "6001" << "Not an IP address: \"127.0.0.256\"";
    QTest::newRow("host name") << "module.local" << "6001" << "Not an IP address: \"module.local\"";
    QTest::newRow("empty address") << "" << "6001" << "Not an IP address: \"\"";
    // Forms the system would take for another address than the one typed.
    QTest::newRow("three numbers") << "192.168.1" << "6001" << "Not an IP address: \"192.168.1\"";
    QTest::newRow("one number") << "2130706433" << "6001" << "Not an IP address: \"2130706433\"";
    QTest::newRow("hexadecimal") << "0x7f.0.0.1" << "6001" << "Not an IP address: \"0x7f.0.0.1\"";
    QTest::newRow("five numbers") << "127.0.0.1.5" << "6001" << "Not an IP address: \"127.0.0.1.5\"";
    QTest::newRow("IPv6") << "::1" << "6001" << "Not an IP address: \"::1\"";
    QTest::newRow("port too large") << "127.0.0.71" << "65536" << "Not a port (1 to 65535): \"65536\"";
    QTest::newRow("port zero") << "127.0.0.71" << "0" << "Not a port (1 to 65535): \"0\"";
    QTest::newRow("port not a number") << "127.0.0.71" << "60o1" << "Not a port (1 to 65535): \"60o1\"";
}

// What the settings page's Connect takes: a text that is no address or port
// is said, and neither the link's address nor its state changes.
void TestNetwork::refusedAddressIsSaid()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, said);
    Network net(loopbackTable(kBase), noTable());
    net.disconnectFromPrimary();
    QSignalSpy ipSpy(&net, &Network::ipChanged), portSpy(&net, &Network::portChanged);
    QSignalSpy states(&net, &Network::connectionStateChanged);
    QVERIFY(!net.connectTo(ip, port));
    QCOMPARE(net.getLinkNote(), said);
    QCOMPARE(net.getIp(), QStringLiteral("127.0.0.71"));
    QCOMPARE(net.getPort(), QStringLiteral("6001"));
    QCOMPARE(ipSpy.count() + portSpy.count() + states.count(), 0);
    QCOMPARE(net.getState(), Network::Disconnected);
}

void TestNetwork::refusedLinkIsDialledAsConnecting_data()
{
    QTest::addColumn<bool>("abort");
    QTest::newRow("left to redial") << false;
    QTest::newRow("aborted") << true;
}

// Connect where nothing listens: the link is dialled again and again, so it
// reads Connecting between the attempts (with Abort beside it), never
// Disconnected; it connects once something listens, unless aborted, after
// which nothing dials that address any more.
void TestNetwork::refusedLinkIsDialledAsConnecting()
{
    QFETCH(bool, abort);
    constexpr quint16 kClosedPort = 6098;
    Network net(loopbackTable(kBase), noTable());
    net.disconnectFromPrimary();
    QVERIFY(net.connectTo(QStringLiteral("127.0.0.71"), QString::number(kClosedPort)));
    QTRY_COMPARE_WITH_TIMEOUT(net.getLinkNote(),
                              QStringLiteral("Link to 127.0.0.71:6098 failed: Connection refused"), kWaitMs);
    QCOMPARE(net.getState(), Network::Connecting);
    // Over the next refused attempts as well.
    QSignalSpy states(&net, &Network::connectionStateChanged);
    QVERIFY(!states.wait(2 * Network::kReconnectIntervalMs + 500));
    QCOMPARE(net.getState(), Network::Connecting);

    FakePeer peer;
    if (!abort) {
        QVERIFY(peer.listen(loopback(kBase), kClosedPort));
        QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
        QCOMPARE(net.getLinkNote(), QString());
        return;
    }
    net.disconnectFromPrimary();
    QCOMPARE(net.getState(), Network::Disconnected);
    QVERIFY(peer.listen(loopback(kBase), kClosedPort));
    QSignalSpy dialled(&peer, &FakePeer::connected);
    QVERIFY(!dialled.wait(2 * Network::kReconnectIntervalMs + 500));
    QCOMPARE(net.getState(), Network::Disconnected);
    QCOMPARE(peer.connectionCount(), 0);
}

void TestNetwork::refusedTextOutlivesOlderLink_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("said");
    QTest::newRow("address") << "300.1.2.3" << "6098" << "Not an IP address: \"300.1.2.3\"";
    QTest::newRow("port") << "127.0.0.71" << "70000" << "Not a port (1 to 65535): \"70000\"";
}

// A refused address stays said while the link of an earlier Connect fails its
// retries, and when it is made at last; it goes when the user edits the
// field or connects anew.
void TestNetwork::refusedTextOutlivesOlderLink()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, said);
    constexpr quint16 kClosedPort = 6098;
    Network net(loopbackTable(kBase), noTable());
    net.disconnectFromPrimary();
    QVERIFY(net.connectTo(QStringLiteral("127.0.0.71"), QString::number(kClosedPort)));
    const QString refused = QStringLiteral("Link to 127.0.0.71:6098 failed: Connection refused");
    QTRY_COMPARE_WITH_TIMEOUT(net.getLinkNote(), refused, kWaitMs);

    QVERIFY(!net.connectTo(ip, port));
    QCOMPARE(net.getLinkNote(), said);
    QSignalSpy notes(&net, &Network::linkNoteChanged);
    QVERIFY2(!notes.wait(2 * Network::kReconnectIntervalMs + 500), qPrintable(net.getLinkNote()));
    QCOMPARE(net.getLinkNote(), said);

    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), kClosedPort));
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);
    QCOMPARE(net.getLinkNote(), said);
    QCOMPARE(net.getIp(), QStringLiteral("127.0.0.71"));
    QCOMPARE(net.getPort(), QString::number(kClosedPort));

    // Edited: what the link says (nothing, it is up) shows again.
    net.inputEdited();
    QCOMPARE(net.getLinkNote(), QString());
    QVERIFY(!net.connectTo(ip, port));
    QCOMPARE(net.getLinkNote(), said);
    net.connectToPrimary();
    QCOMPARE(net.getLinkNote(), QString());
}

void TestNetwork::dataRateIsFractional()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QCOMPARE(net.getDataRateString(), QString("0 kB/s"));
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);

    // 1000 bytes in a 3 s window are 333.3 B/s, not zero.
    QMetaObject::invokeMethod(&net, "updateDataRate");
    peer.send(QByteArray(1000, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(net.solutionDecoder(0)->receivedBytes(), qint64(1000), kWaitMs);
    QMetaObject::invokeMethod(&net, "updateDataRate");
    QCOMPARE(net.getDataRate(), 1000.0 / 3.0);
    QCOMPARE(net.getDataRateString(), QString("0.3 kB/s"));
}

// A frame cut off by a dropped link must not swallow the first frame of the
// next connection.
void TestNetwork::peerClosingMidFrame()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), kWaitMs);
    QSignalSpy updated(&net, &Network::tukUpdated);

    const QByteArray frame = epochFrame(0, 5);
    peer.send(frame.left(frame.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(net.solutionDecoder(0)->receivedBytes() > 0, kWaitMs);
    peer.closeCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(peer.connectionCount() == 2 && peer.isConnected(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getState(), Network::Connected, kWaitMs);

    peer.send(epochFrame(1, 5));
    QVERIFY(updated.wait(kWaitMs));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(int(net.getTuks().front()->systemId), 5);
}

void TestNetwork::floodingPeerStaysBounded()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), kWaitMs);

    // 20 MB of noise that keeps looking like frame starts with huge lengths.
    QByteArray noise;
    for (int i = 0; i < 1024 * 1024 / 8; ++i)
        noise.append("\xb5\x62\x02\xe0\xff\xff\x00\x00", 8);
    const qint64 total = 20 * qint64(noise.size());
    int maxBuffered = 0;
    for (int i = 0; i < 20; ++i) {
        peer.send(noise);
        while (peer.current()->bytesToWrite() > 0 ||
               net.solutionDecoder(0)->receivedBytes() < (i + 1) * qint64(noise.size())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            maxBuffered = qMax(maxBuffered, net.solutionDecoder(0)->bufferedBytes());
        }
    }
    QCOMPARE(net.solutionDecoder(0)->receivedBytes(), total);
    QVERIFY2(maxBuffered <= 65535 + 8, qPrintable(QString::number(maxBuffered)));

    // The link still works afterwards.
    QSignalSpy updated(&net, &Network::tukUpdated);
    peer.send(QByteArray(65535 + 8, '\0') + epochFrame(0, 2));
    QVERIFY(updated.wait(kWaitMs));
}

void TestNetwork::mapGetsTracksAndLaterOnes()
{
    FakePeer peer;
    QVERIFY(peer.listen(loopback(kBase), Network::kSolutionPort));
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(peer.isConnected(), kWaitMs);
    QSignalSpy updated(&net, &Network::tukUpdated);
    peer.send(epochFrame(0, 1));
    QVERIFY(updated.wait(kWaitMs));

    FakeMap map;
    net.connectMapToPositionBuffers(&map);
    net.connectMapToPositionBuffers(&map); // a second call adds nothing twice
    const Tuk *first = net.getTuks().front();
    QVERIFY(map.tracks.size() >= 2);
    QCOMPARE(map.tracks[0], first->track);
    QCOMPARE(map.tracks[1], net.getVisOdoBuffer());
    QCOMPARE(map.receivers.size(), first->receivers.size());
    const size_t before = map.tracks.size();

    // A new source announces its track; the map receives it once.
    peer.send(epochFrame(0, 9));
    QVERIFY(updated.wait(kWaitMs));
    QCOMPARE(net.getTuks().size(), size_t(2));
    QVERIFY(std::find(map.tracks.begin(), map.tracks.end(), net.getTuks().back()->track) != map.tracks.end());
    QVERIFY(map.tracks.size() > before);

    // A map that is gone gets nothing more.
    {
        FakeMap shortLived;
        net.connectMapToPositionBuffers(&shortLived);
    }
    peer.send(epochFrame(0, 11));
    QVERIFY(updated.wait(kWaitMs));
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
