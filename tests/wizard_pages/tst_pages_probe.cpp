// Attitude pages and receiver probing pages: the antenna count chosen, the
// two ways of probing (stream information of newer module software, the
// legacy probe through the keyword server), the station's connection box.

#include <QQuickItem>
#include <algorithm>
#include <QSignalSpy>
#include <QtTest>

#include "pageharness.h"
#include "fake_keyword_server.h"
#include "pagestate.h"
#include "runpages_support.h"

using pagestate::global;
using pagestate::loadWithState;

namespace {

const QString kProbeModule = QStringLiteral("SelectionPage4_KORTU_Antenna.qml");
const QString kProbeStation = QStringLiteral("SelectionPage3_RTCM_Antenna.qml");

// Maintenance software with the newer configuration interface.
void offerNewerInterface(FakePeer* peer)
{
    peer->device.modify([](fake::DeviceState& s) { s.versions["MAINTENANCE_TOOL"] = "4.3.1"; });
}

// The serial number the fake receivers send, as the controller writes it.
const QString kFakeSerialText = QStringLiteral("0123456789abcdef103254");

}  // namespace

class PagesProbe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void attitudeChoice_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("next");
        QTest::newRow("real-time, one antenna") << "SelectionPage3_KORTU_Att_Dim.qml" << 0
                                                << "SelectionPage4_KORTU_Antenna.qml";
        QTest::newRow("real-time, three antennas") << "SelectionPage3_KORTU_Att_Dim.qml" << 2
                                                   << "SelectionPage4_KORTU_Antenna.qml";
        QTest::newRow("post-processing, two antennas") << "SelectionPage2_POST_Att_Dim.qml" << 1
                                                       << "SelectionPage3_POST_LoadUBX.qml";
    }
    // The page opens with no entry chosen (an earlier choice stays stored
    // until a click); a click stores the antenna count and moves on.
    void attitudeChoice()
    {
        QFETCH(QString, page);
        QFETCH(int, entry);
        QFETCH(QString, next);
        PageHarness h;
        QVERIFY2(loadWithState(h, page, {{"kortu_att_dim", 2}}), qPrintable(h.lastError()));
        QCOMPARE(h.property("attitudeList", "currentIndex").toInt(), -1);
        QCOMPARE(h.text("attitudeHeadline2"), QStringLiteral("ATTITUDE: 3-DIMENSIONAL (Heading/Pitch/Roll)"));
        QCOMPARE(h.text("attitudeDescription1"), QStringLiteral("Select IF TWO GNSS-Antennas are mounted on the ROVER"));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), 2);

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click(QStringLiteral("attitudeEntryArea%1").arg(entry)));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), entry + 1);
        QVERIFY(pagestate::movedTo(h, moved, next));
        if (next.contains(QStringLiteral("_KORTU_")))
            QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    void newerInterfaceProbe_data()
    {
        QTest::addColumn<QString>("secondStatus");
        QTest::addColumn<bool>("passes");
        QTest::newRow("both antennas OK") << "OK" << true;
        QTest::newRow("second without antenna") << "NO_ANTENNA" << false;
    }
    // Newer module software: the stream information of every receiver is
    // shown and kept; the probe passes when each antenna status is "OK",
    // otherwise the restart is offered.
    void newerInterfaceProbe()
    {
        QFETCH(QString, secondStatus);
        QFETCH(bool, passes);
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        offerNewerInterface(h.module());
        h.module()->device.setProperty("antennaStatus", 2, secondStatus.toStdString());
        QVERIFY2(loadWithState(h, kProbeModule, {{"kortu_att_dim", 2}}), qPrintable(h.lastError()));

        QTRY_COMPARE(h.property("scanningBox", "opacity").toDouble(), 0.0);
        QCOMPARE(global(h, "newConfigAPIApproach").toBool(), true);
        QCOMPARE(h.text("receiver1_serialNumber"), QStringLiteral("SN-0001"));
        QCOMPARE(h.text("receiver2_designator"), QStringLiteral("rcv2"));
        QCOMPARE(h.text("receiver2_antennaStatus"), secondStatus);
        QCOMPARE(h.text("receiver1_dataReceived"), QStringLiteral("true"));
        QCOMPARE(global(h, "serialNumber2").toString(), QStringLiteral("SN-0002"));
        QCOMPARE(global(h, "inputformat1").toString(), QStringLiteral("UBX"));
        QVERIFY(!h.item("receiver3_serialNumber"));
        QCOMPARE(h.isVisible("probeArrow"), passes);
        QCOMPARE(h.isVisible("restartRow"), !passes);

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("probeHeadline"));
        if (passes) {
            QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage5_KORTU_Rover_Dim.qml")));
        } else {
            QCOMPARE(moved.count(), 0);
            // A restart probes again and passes once the antenna is there.
            h.module()->device.setProperty("antennaStatus", 2, "OK");
            QVERIFY(h.click("restartScanButton"));
            QTRY_VERIFY(h.isVisible("probeArrow"));
            QVERIFY(!h.isVisible("restartRow"));
        }
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A new probe starts without the interface flag of an earlier device: a
    // module with older software, probed after a newer one, is not driven
    // down the newer path.
    void probeClearsNewerInterfaceFlag()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        QVERIFY2(loadWithState(h, kProbeModule, {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        // The older module answers the version check; its probe then goes to
        // the keyword server, which is not there.
        QSignalSpy failed(h.network(), SIGNAL(tcpConnectionFailed()));
        QTRY_VERIFY(failed.count() > 0);
        QCOMPARE(global(h, "newConfigAPIApproach").toBool(), false);
        QVERIFY(!h.isVisible("probeArrow"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    void legacyProbe_data()
    {
        QTest::addColumn<QString>("second");  // what the second receiver does
        QTest::addColumn<QString>("secondShown");
        QTest::addColumn<bool>("passes");
        QTest::newRow("found") << "found" << kFakeSerialText << true;
        QTest::newRow("no antenna") << "no antenna" << "No Antenna Connected" << false;
        QTest::newRow("timeout") << "silent" << "Timeout" << false;
    }
    // Older module software: the page probes the receivers one after the
    // other through the keyword server; a receiver that has no antenna or
    // does not answer shows the reason in place of its serial number.
    void legacyProbe()
    {
        QFETCH(QString, second);
        QFETCH(QString, secondShown);
        QFETCH(bool, passes);
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeKeywordServer keyword(h.moduleAddress().toStdString(), 6010);
        fake::FakeReceiver receiver2;
        if (second == QLatin1String("no antenna"))
            receiver2.agc = 7500;
        else if (second == QLatin1String("silent"))
            receiver2.sendMonHw = false;
        keyword.setReceiver("127.0.0.1:4001", fake::FakeReceiver());
        keyword.setReceiver("127.0.0.1:4002", receiver2);
        QVERIFY(keyword.start());
        QVERIFY2(loadWithState(h, kProbeModule, {{"kortu_att_dim", 2}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));

        QTRY_VERIFY_WITH_TIMEOUT(h.property("scanningBox", "opacity").toDouble() == 0.0, 15000);
        QCOMPARE(global(h, "newConfigAPIApproach").toBool(), false);
        QCOMPARE(h.text("receiver1_serialNumber"), kFakeSerialText);
        QCOMPARE(h.text("receiver2_serialNumber"), secondShown);
        QCOMPARE(h.text("receiver2_stream"), QStringLiteral("127.0.0.1:4002"));
        QCOMPARE(pagestate::globalJson(h, "tcp_port_kortu_accepted"),
                 QStringLiteral("[\"127.0.0.1:4001\",\"127.0.0.1:4002\"]"));
        QCOMPARE(pagestate::globalJson(h, "serial_number_kortu_accepted"),
                 QStringLiteral("[\"%1\",\"%2\"]").arg(kFakeSerialText, secondShown));
        QCOMPARE(h.isVisible("probeArrow"), passes);
        QCOMPARE(h.isVisible("restartRow"), !passes);
        const std::vector<std::string> commands = keyword.commandLines();
        QVERIFY(std::find(commands.begin(), commands.end(), "LISTENTOKORTU:127.0.0.1:4001") != commands.end());
        QVERIFY(std::find(commands.begin(), commands.end(), "LISTENTOKORTU:127.0.0.1:4002") != commands.end());
        keyword.stop();
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Older module software whose relays still send their last bytes after
    // STOP, late enough to arrive after the next receiver was asked for: the
    // user goes Back and forward on the receiver page with three antennas
    // many times; every probe shows each receiver's own serial number, and
    // the option file of the start carries them.
    void backAndForwardKeepsEachSerial()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeKeywordServer keyword(h.moduleAddress().toStdString(), 6010);
        QStringList serials;
        for (int r = 0; r < 3; ++r) {
            fake::FakeReceiver receiver;
            receiver.serial = std::string("\x0A\x1B\x2C\x3D\x4E\x5F\x60\x71\x82\x93", 10) + char(r);
            receiver.afterStop =
                fake::ubxSerialMessage(receiver.serial) + fake::ubxMonHwMessage(receiver.agc);
            receiver.afterStopDelayMs = 120;
            keyword.setReceiver("127.0.0.1:" + std::to_string(4001 + r), receiver);
            serials << QString::fromLatin1(QByteArray::fromStdString(receiver.serial).toHex());
        }
        QVERIFY(keyword.start());
        QVERIFY2(loadWithState(h, QStringLiteral("SelectionPage3_KORTU_Att_Dim.qml"), {}),
                 qPrintable(h.lastError()));

        constexpr int kVisits = 12;
        int probes = 0;
        int wrong = 0;
        QStringList shownWrong;
        for (int visit = 0; visit < kVisits; ++visit) {
            if (visit > 0) {
                QVERIFY(h.click("backArrow"));
                QVERIFY(h.waitForPage(QStringLiteral("SelectionPage3_KORTU_Att_Dim.qml")));
            }
            QVERIFY(h.click("attitudeEntryArea2"));
            QVERIFY(h.waitForPage(kProbeModule));
            QTRY_VERIFY_WITH_TIMEOUT(h.property("scanningBox", "opacity").toDouble() == 0.0, 30000);
            for (int r = 0; r < 3; ++r) {
                const QString shown = h.text(QStringLiteral("receiver%1_serialNumber").arg(r + 1));
                ++probes;
                if (shown != serials.at(r)) {
                    ++wrong;
                    shownWrong << QStringLiteral("visit %1 receiver %2: %3").arg(visit).arg(r + 1).arg(shown);
                }
            }
        }
        qInfo("%d probes by clicks, %d wrong", probes, wrong);
        QVERIFY2(wrong == 0, qPrintable(shownWrong.join(QStringLiteral("; "))));
        QVERIFY(h.isVisible("probeArrow"));
        QCOMPARE(pagestate::globalJson(h, "serial_number_kortu_accepted"),
                 QStringLiteral("[\"%1\",\"%2\",\"%3\"]").arg(serials.at(0), serials.at(1), serials.at(2)));

        // The start writes them into the option file; the module then waits
        // for the file on the keyword server, which takes it and says nothing.
        keyword.setSilentAfterSendConfig(true);
        h.module()->service.script("Navigation.TUK.config.get", fake::Reply::fail("no option file"));
        // Straight to the start page, in the same window: the receiver values stay.
        const QString startPage = QStringLiteral("SelectionPage8_KORTU_Start_TUK.qml");
        h.loader()->setProperty("source", QUrl(QStringLiteral("qrc:/") + startPage));
        QVERIFY(h.waitForPage(startPage));
        runpages::evaluate(h, "GlobalVariables.rtcmRefStream = 'u:p@caster.invalid:2101/M'");
        QVERIFY(runpages::pressStartStop(h));
        const QString conf = PageHarness::dataFolder() + QStringLiteral("/configs/ZELVO.conf");
        QTRY_VERIFY(runpages::pageValue(h, "awaitingConfig").toBool());
        const QByteArray written = runpages::readAll(conf);
        for (int r = 0; r < 3; ++r) {
            const QByteArray line =
                QStringLiteral("#inpstr%1-serialNumber =%2\n").arg(r + 1).arg(serials.at(r)).toUtf8();
            QVERIFY2(written.contains(line), written.constData());
        }
        keyword.stop();
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The station probed the older way: its one receiver found.
    void stationLegacyProbe()
    {
        PageHarness h;
        QVERIFY(h.startStation());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeKeywordServer keyword(h.stationAddress().toStdString(), 6010);
        keyword.setReceiver("127.0.0.1:4001", fake::FakeReceiver());
        QVERIFY(keyword.start());
        QVERIFY2(loadWithState(h, kProbeStation, {}), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("probeArrow"), 10000);
        QCOMPARE(global(h, "serial_number_rtcm_accepted").toString(), kFakeSerialText);
        QCOMPARE(h.text("receiver1_serialNumber"), kFakeSerialText);
        QCOMPARE(h.text("receiver1_stream"), QStringLiteral("127.0.0.1:4001"));
        QCOMPARE(h.property("scanningBox", "opacity").toDouble(), 0.0);
        // The probe succeeded: no connection box beside the serial number,
        // and no restart offered.
        QVERIFY(!h.property("connectionFailedBox", "visible").toBool());
        QVERIFY(!h.isVisible("restartRow"));
        keyword.stop();
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Going back to the attitude page withdraws the antenna count.
    void backClearsAntennaCount()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, kProbeModule, {{"kortu_att_dim", 3}}), qPrintable(h.lastError()));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("backArrow"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage3_KORTU_Att_Dim.qml")));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), 0);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // An unreachable station: the box and the restart button; a restart once
    // the station answers probes it and passes.
    void stationConnectionFailureAndRestart()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        QVERIFY2(loadWithState(h, kProbeStation, {}), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("connectionFailedBox", "visible").toBool(), 20000);
        QCOMPARE(h.property("connectionFailedBox", "title").toString(),
                 QStringLiteral("TCP-Connection to your RTCM Base Station failed!"));
        QVERIFY(h.isVisible("restartRow"));
        QCOMPARE(h.property("scanningBox", "opacity").toDouble(), 0.0);
        QVERIFY(!h.isVisible("probeArrow"));
        h.find("connectionFailedBox")->setProperty("visible", false);

        QVERIFY(h.startStation());
        offerNewerInterface(h.station());
        QVERIFY(h.click("restartScanButton"));
        QTRY_VERIFY(h.isVisible("probeArrow"));
        QCOMPARE(global(h, "serial_number_rtcm_accepted").toString(), QStringLiteral("SN-0001"));
        QCOMPARE(h.text("receiver1_stream"), QStringLiteral("/dev/ttyRCV1"));
        QVERIFY(!h.isVisible("restartRow"));
        QVERIFY(!h.item("receiver2_serialNumber"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("probeHeadline"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage4_RTCM_Calib_Modus.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }
};

QTEST_MAIN(PagesProbe)
#include "tst_pages_probe.moc"
