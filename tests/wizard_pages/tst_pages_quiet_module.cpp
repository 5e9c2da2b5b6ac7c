// How the window answers while the module and the station take every request
// but do not answer: every page of the real-time and station branches is
// entered (after a first visit with the devices answering, so that the
// page's first build is not measured), events are posted every 150 ms, and
// how long the longest waited for the event loop is printed for each page. A measurement for a
// reader of the log: the speed itself is checked by the run and interface
// page tests.
#include <QElapsedTimer>
#include <QtTest>

#include "turnprobe.h"
#include "korturequest.h"
#include "pageharness.h"
#include "quietdevice.h"

namespace {

const char* const kOperations[] = {
    "SYS.ping", "version", "LTE.config.read", "LTE.service.state", "LTE.service.reception", "Network.config",
    "SYS.temperature", "SYS.throttled", "CAN.getStatus", "CAN.config.solution", "Role.get",
    "Navigation.TUK.properties", "Navigation.TUK.config.get", "Navigation.getMode", "Record.getMode",
    "Record.listDatasets", "Navigation.configNtripPolicy", "Navigation.setMode", "Record.setMode",
    "Navigation.attach"};

}  // namespace

class TestQuietModule : public QObject {
    Q_OBJECT

    PageHarness harness;

    bool show(const QString& page)
    {
        QObject* loader = harness.loader();
        return loader && loader->setProperty("source", QUrl("qrc:/" + page)) && harness.waitForPage(page, 10000);
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startDevices(), qPrintable(harness.lastError()));
    }
    void init() { QVERIFY(harness.beginCase()); }
    void cleanup()
    {
        harness.module()->service.clearScripts();
        harness.station()->service.clearScripts();
        harness.endCase();
    }

    void enterEveryPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("how");
        const char* const pages[] = {
            "SelectionPage2_KORTU_WiFi_4G.qml", "SelectionPage3_KORTU_Att_Dim.qml", "SelectionPage4_KORTU_Antenna.qml",
            "SelectionPage5_KORTU_Rover_Dim.qml", "SelectionPage6_KORTU_RTCMStream.qml",
            "SelectionPage7_KORTU_Apriori.qml", "SelectionPage8_KORTU_Start_TUK.qml",
            "SelectionPage2_RTCM_WiFi_4G.qml", "SelectionPage3_RTCM_Antenna.qml",
            "SelectionPage4_RTCM_Calib_Modus.qml", "SelectionPage5_RTCM_Start_Calib.qml"};
        for (const char* how : {"silent", "never ending", "stalled mid-reply"})
            for (const char* page : pages)
                QTest::newRow(qPrintable(QString("%1, %2").arg(page, how))) << QString(page) << QString(how);
    }
    void enterEveryPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, how);
        const quietdevice::ShortIdleBound shortBound;
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY(show(page));
        QTest::qWait(500);
        QVERIFY(show("SelectionPage1.qml"));
        const fake::Reply quiet = quietdevice::reply(how, "5.0.0");
        for (FakePeer* peer : {harness.module(), harness.station()})
            for (const char* op : kOperations)
                peer->service.script(op, quiet);
        TurnProbe probe;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(show(page));
        const qint64 shown = clock.elapsed();
        QTest::qWait(6000);
        probe.stop();
        qInfo("%s: shown after %lld ms; the loop answered within %lld ms over %lld ms (%d turns)",
              QTest::currentDataTag(), shown, probe.longestMs(), clock.elapsed(), probe.taken());
        QVERIFY(probe.taken() > 0);
    }
};

QTEST_MAIN(TestQuietModule)
#include "tst_pages_quiet_module.moc"
