// The whole real-time branch driven by clicks through the real window: from
// the start page through interface, attitude, receiver probing, antenna
// positions, correction stream and a-priori pages to the live-run page; a run
// started, its console seen, stopped with raw data and solution saved, the
// recording downloaded and compared byte for byte with what the fake module
// served, the KML file produced; then back to the a-priori page. Once the
// older way (keyword server) and once the newer way (remote-command jobs),
// and once with a download that breaks off in the middle of a file.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "fake_keyword_server.h"
#include "runpages_support.h"

using namespace runpages;

namespace {

constexpr int kProbeTimeoutMs = 15000;
constexpr int kRunTimeoutMs = 30000;

const char* const kRawStreams[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr", "LOGcan.ubx"};

}  // namespace

class TestBranchRealtime : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHarness> harness;
    std::unique_ptr<fake::FakeKeywordServer> keyword;

    bool busy() { return pageValue(*harness, "busy").toBool(); }
    bool showsStart() { return pageValue(*harness, "showsStart").toBool(); }

    // Clicks `name` and waits for `next` in the window's loader.
    bool clickTo(const char* name, const QString& next)
    {
        if (!harness->click(name)) {
            qInfo("no %s to click on %s", name, qPrintable(harness->currentPage()));
            return false;
        }
        if (!harness->waitForPage(next, 10000)) {
            qInfo("not on %s but on %s", qPrintable(next), qPrintable(harness->currentPage()));
            return false;
        }
        return true;
    }

    // From the start page to the live-run page, one antenna.
    void walkToRunPage()
    {
        PageHarness& h = *harness;
        QVERIFY2(h.load("SelectionPage1.qml"), qPrintable(h.lastError()));
        QVERIFY(clickTo("modeEntry0", "SelectionPage2_KORTU_WiFi_4G.qml"));
        QTRY_VERIFY(h.isVisible("forwardArrow"));
        QVERIFY(clickTo("forwardArrow", "SelectionPage3_KORTU_Att_Dim.qml"));
        QVERIFY(clickTo("attitudeEntryArea0", "SelectionPage4_KORTU_Antenna.qml"));
        QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("probeArrow"), kProbeTimeoutMs);
        QVERIFY(clickTo("probeHeadline", "SelectionPage5_KORTU_Rover_Dim.qml"));
        // The newer software hands out the antenna's position (the page
        // reads it after its first checks); otherwise it is typed.
        if (evaluate(h, "GlobalVariables.newConfigAPIApproach").toBool()) {
            QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("forwardArrow"), 30000);
        } else {
            QVERIFY(h.typeText("antenna1X", "10"));
            QVERIFY(h.typeText("antenna1Y", "-20"));
            QVERIFY(h.typeText("antenna1Z", "30"));
        }
        QTRY_VERIFY(h.isVisible("forwardArrow"));
        QVERIFY(clickTo("forwardArrow", "SelectionPage6_KORTU_RTCMStream.qml"));
        QVERIFY(h.typeText("streamField", "user:secret@caster.invalid:2101/MOUNT"));
        QTRY_VERIFY(h.isVisible("streamArrow0"));
        QVERIFY(clickTo("streamArrow0", "SelectionPage7_KORTU_Apriori.qml"));
        QTRY_VERIFY(h.isVisible("forwardArrow"));
        QVERIFY(clickTo("forwardArrow", "SelectionPage8_KORTU_Start_TUK.qml"));
    }

private slots:
    void initTestCase() { PageHarness::initTypes(); }

    void init()
    {
        PageHarness::resetDataFolder();
        harness = std::make_unique<PageHarness>();
        QVERIFY2(harness->startModule(), qPrintable(harness->lastError()));
        QVERIFY(PageHarness::writeAddressTable(harness->moduleAddress(), harness->stationAddress()));
        keyword = std::make_unique<fake::FakeKeywordServer>(harness->moduleAddress().toStdString(), 6010);
        keyword->setReceiver("127.0.0.1:4001", fake::FakeReceiver());
        keyword->setStartLines({"TUK keyword start\n", "epoch 17 fixed\n"});
        QVERIFY2(keyword->start(), keyword->lastError().c_str());
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.reset();
        keyword.reset();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    void wholeBranch_data()
    {
        QTest::addColumn<bool>("newer");          // newer module software: remote-command jobs
        QTest::addColumn<bool>("breaksOff");      // the download closes in the middle of a file
        QTest::newRow("older software, keyword server") << false << false;
        QTest::newRow("newer software, jobs") << true << false;
        QTest::newRow("older software, download breaks off") << false << true;
    }

    void wholeBranch()
    {
        QFETCH(bool, newer);
        QFETCH(bool, breaksOff);
        PageHarness& h = *harness;
        fake::FakeModule& service = h.module()->service;
        if (newer)
            h.module()->device.modify([](fake::DeviceState& s) { s.versions["MAINTENANCE_TOOL"] = "4.3.1"; });
        else  // the module cannot hand out its own option file: the keyword way
            service.script("Navigation.TUK.config.get", fake::Reply::fail("no option file"));

        walkToRunPage();
        if (QTest::currentTestFailed())
            return;

        // Raw data and solution saved (binary output, so a KML follows).
        QVERIFY(h.click("binaryRadio"));
        QVERIFY(h.click("saveRawCheck"));
        QVERIFY(h.click("saveSolutionCheck"));
        QVERIFY(h.property("saveRawCheck", "checked").toBool());
        QVERIFY(h.property("saveSolutionCheck", "checked").toBool());

        QVERIFY(h.click("startStopButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), kRunTimeoutMs);
        const QString firstLine = newer ? QStringLiteral("epoch 1") : QStringLiteral("epoch 17 fixed");
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(h).contains(firstLine), kRunTimeoutMs);
        QVERIFY(consoleText(h).startsWith("Zelvo RTK Position- and Attitude Output:"));

        // What the module serves for the recording of this run.
        const QByteArray solution = solutionLog(25, 48.1, 11.5);
        QString runName;
        QMap<QString, QByteArray> served;
        if (newer) {
            QTRY_VERIFY_WITH_TIMEOUT(!h.network()->property("datasetname").toString().isEmpty(), kRunTimeoutMs);
            runName = h.network()->property("datasetname").toString();
            h.module()->device.modify([&](fake::DeviceState& s) {
                s.datasets[runName.toStdString()]["TUK_solution.bin"] = solution.toStdString();
            });
            const auto streams = h.module()->device.state().datasets[runName.toStdString()];
            for (const char* name : kRawStreams)
                served[name] = QByteArray::fromStdString(streams.at(name));
            served[runName + ".zip"] = QByteArray::fromStdString(streams.at("ARCHIVE"));
        } else {
            runName = pageValue(h, "runStamp").toString();
            QVERIFY(!runName.isEmpty());
            int i = 0;
            for (const char* name : kRawStreams) {
                // Big enough to be served in several pieces.
                QByteArray bytes(70000 + 1000 * i++, '\0');
                for (int k = 0; k < bytes.size(); ++k)
                    bytes[k] = char(fake::patternByte(uint64_t(k + i)));
                served[name] = bytes;
                keyword->setFile(("output_data/" + runName + "/" + name).toStdString(), bytes.toStdString());
            }
            keyword->setFile(("output_data/" + runName + "/TUK_solution.bin").toStdString(), solution.toStdString());
            keyword->setChunkSize(16 * 1024, 2);
            keyword->setCloseMidFile(breaksOff);
        }
        served["TUK_solution.bin"] = solution;

        QSignalSpy completed(h.network(), SIGNAL(transmission_RawData_completed(bool)));
        // The button takes no press for a moment after the start.
        QVERIFY(pressStartStop(h));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() > 0, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kRunTimeoutMs);
        QVERIFY(consoleText(h).contains("Zelvo RTK Position- and Attitude Software STOPPED!"));
        // The export is tried whether or not the download completed.
        QVERIFY(consoleText(h).contains("Solution as KML-File is converting..."));

        const QString folder = PageHarness::dataFolder() + "/output_data/" + runName;
        if (breaksOff) {
            QCOMPARE(h.network()->property("success_raw_trans").toBool(), false);
            QTRY_VERIFY(h.property("downloadBox", "visible").toBool());
            QVERIFY(consoleText(h).contains("Solution as KML-File couldn't be created!"));
            // The file that broke off keeps what arrived under a part name;
            // nothing in the folder passes for a recording it does not hold.
            const QByteArray first = served.value(kRawStreams[0]);
            QCOMPARE(readAll(folder + "/" + kRawStreams[0] + ".part"), first.left(first.size() / 2));
            for (const QString& name : served.keys())
                QVERIFY2(!QFileInfo::exists(folder + "/" + name), qPrintable(name));
            // The user closes the box before going on.
            QVERIFY(QMetaObject::invokeMethod(h.find("downloadBox"), "close"));
            QTRY_VERIFY(!h.property("downloadBox", "visible").toBool());
        } else {
            QCOMPARE(h.network()->property("success_raw_trans").toBool(), true);
            QVERIFY(!h.property("downloadBox", "visible").toBool());
            for (auto it = served.cbegin(); it != served.cend(); ++it)
                QVERIFY2(readAll(folder + "/" + it.key()) == it.value(), qPrintable(it.key() + " differs"));
            QVERIFY(consoleText(h).contains("Solution as KML-File is created!"));
            const QByteArray kmlFile = readAll(folder + "/TUKinKML_solution.kml");
            QVERIFY(kmlFile.contains(kmlPoint(11.5, 48.1)));
        }

        QVERIFY(clickTo("backArrow", "SelectionPage7_KORTU_Apriori.qml"));
    }
};

QTEST_MAIN(TestBranchRealtime)
#include "tst_branch_realtime.moc"
