// The station calibration page: start on both software generations, the
// calibration's output in the console, stop by the user (with and without the
// raw data) or by the station, the download of the station's raw files and
// the command-service restart after it (also when the download fails or the
// page is left), a calibration the station refuses, a station gone silent at
// the start or at the stop, and a new calibration.
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "fake_keyword_server.h"
#include "quietdevice.h"
#include "runpages_support.h"

using namespace runpages;

namespace {

const char* const kPage = "SelectionPage5_RTCM_Start_Calib.qml";
const QStringList kRawFiles = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr"};

QByteArray rawLog(int seed)
{
    QByteArray bytes;
    for (int i = 0; i < 2500; ++i)
        bytes.append(char((i * 13 + seed * 7) & 0xFF));
    bytes.insert(700, "SUCCESS\n");
    return bytes;
}

// A calibration that lasts until the test has had time to stop it.
fake::Reply longCalibration()
{
    fake::Reply r;
    r.add(fake::Event::out("calibrating slowly\n"));
    r.add(fake::Event::pause(4000));
    r.add(fake::Event::success("calibrated"));
    return r;
}

// A calibration that goes on until it is stopped.
fake::Reply endlessCalibration()
{
    fake::Reply r;
    r.add(fake::Event::out("calibrating slowly\n"));
    r.add(fake::Event::pause(60000));
    r.add(fake::Event::success("calibrated"));
    return r;
}

}  // namespace

class TestPagesRunCalib : public QObject {
    Q_OBJECT

    PageHarness harness;
    std::unique_ptr<fake::FakeKeywordServer> keyword;

    fake::FakeModule& service() { return harness.station()->service; }
    bool busy() { return pageValue(harness, "busy").toBool(); }
    bool showsStart() { return pageValue(harness, "showsStart").toBool(); }
    bool pollPaused() { return pageValue(harness, "statusPollPaused").toBool(); }

    void loadPage(bool newConfigApi, int mode)
    {
        QVERIFY2(harness.load(kPage), qPrintable(harness.lastError()));
        evaluate(harness, QString("GlobalVariables.newConfigAPIApproach = %1").arg(newConfigApi ? "true" : "false"));
        evaluate(harness, QString("GlobalVariables.rtcm_calibration_mode = %1").arg(mode));
    }

    std::vector<fake::Request> calibrations()
    {
        std::vector<fake::Request> found;
        for (const fake::Request& r : service().requests())
            if (r.operation() == "Navigation.RTCM.calibrate")
                found.push_back(r);
        return found;
    }

    size_t restarts() { return harness.station()->device.state().restarts.size(); }

    // The station's service takes every request (but the scripted ones) and
    // answers none, or answers again as the stateful fake.
    void silenceStation(bool silent)
    {
        if (silent)
            service().setHandler([](const fake::Request&) { return quietdevice::reply("silent", ""); });
        else
            service().setHandler(harness.station()->device.handler());
    }

    bool closeBox(const char* name) { return QMetaObject::invokeMethod(harness.find(name), "close"); }

    void serveRawFiles(const QString& stamp)
    {
        for (int i = 0; i < kRawFiles.size(); ++i)
            keyword->setFile(("output_data/" + stamp + "/" + kRawFiles.at(i)).toStdString(), rawLog(i).toStdString());
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startModule(), qPrintable(harness.lastError()));
        QVERIFY2(harness.startStation(), qPrintable(harness.lastError()));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(harness.moduleAddress(), harness.stationAddress()));
        service().clearScripts();
        service().clearRequests();
        silenceStation(false);
        harness.station()->device.modify([](fake::DeviceState& s) { s.restarts.clear(); });
        keyword = std::make_unique<fake::FakeKeywordServer>(harness.stationAddress().toStdString(), 6010);
        QVERIFY2(keyword->start(), keyword->lastError().c_str());
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        keyword.reset();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // Newer station software, least-squares mode without a correction stream:
    // started, output relayed, stopped by the user with the raw data, files
    // byte-identical in the calibration's own folder, the station's command
    // service restarted once the download is over, and a new calibration.
    void calibrateAndDownload()
    {
        service().script("Navigation.RTCM.calibrate", longCalibration());
        keyword->setChunkSize(250, 30);
        loadPage(true, 2);
        QVERIFY(harness.click("saveRawCheck"));

        QVERIFY(pressStartStop(harness));
        QVERIFY(!showsStart());
        QVERIFY(pollPaused());
        QVERIFY(!harness.property("saveRawCheck", "enabled").toBool());
        QVERIFY(!harness.property("customerCodeField", "enabled").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        QCOMPARE(calibrations().size(), size_t(1));
        const fake::Request calib = calibrations().front();
        QCOMPARE(QString::fromStdString(calib.option("-epochs")), QString("180"));
        QCOMPARE(QString::fromStdString(calib.option("-fix")), QString("false"));
        QCOMPARE(QString::fromStdString(calib.option("-externalConfig")), QString("false"));

        const QString stamp = pageValue(harness, "runStamp").toString();
        QVERIFY(QRegularExpression("^\\d{8}_\\d{4}$").match(stamp).hasMatch());
        serveRawFiles(stamp);
        QVERIFY(pressStartStop(harness));
        // The stop ends once the raw data are in and the station restarted:
        // until then Stop stays, busy, and nothing is said as stopped.
        QVERIFY(!showsStart());
        QVERIFY(busy());
        QVERIFY(harness.isVisible("downloadRow"));
        QVERIFY(!consoleText(harness).contains("stopped!"));
        // Clicks during the download do nothing.
        QVERIFY(harness.click("startStopButton"));
        QVERIFY(!showsStart());
        QCOMPARE(calibrations().size(), size_t(1));
        QCOMPARE(restarts(), size_t(0));

        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 30000);
        QVERIFY(showsStart());
        QCOMPARE(restarts(), size_t(1));
        QCOMPARE(consoleText(harness).count("Zelvo RTCM-Calibration stopped!"), 1);
        QVERIFY(consoleText(harness).endsWith("\n\nZelvo RTCM-Calibration stopped!\n"));
        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        for (const QString& name : kRawFiles)
            QCOMPARE(readAll(folder + "/" + name),
                     QByteArray::fromStdString(keyword->fileBytes(("output_data/" + stamp + "/" + name).toStdString())));
        for (const QString& name : kRawFiles)
            QVERIFY(!QFileInfo::exists(PageHarness::dataFolder() + "/output_data/" + name));
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
        // A user stop leaves the status poll paused (the page resumes it only
        // when the station ends a calibration by itself).
        QVERIFY(pollPaused());

        // The station's own end of the first calibration arrives while the
        // page is ready: nothing changes.
        QTest::qWait(4500);
        QVERIFY(showsStart());

        // A new calibration after the download; the station ends it at once
        // and its raw files come into a folder of its own (see below).
        const QDateTime now = QDateTime::currentDateTime();
        for (const QString& minute : {now.toString("yyyyMMdd_HHmm"), now.addSecs(60).toString("yyyyMMdd_HHmm")}) {
            serveRawFiles(minute);
            serveRawFiles(minute + "_2");
        }
        service().clearScripts();
        QVERIFY(pressStartStop(harness));
        const QString second = pageValue(harness, "runStamp").toString();
        QVERIFY(!second.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(calibrations().size(), size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsStart() && !busy(), 30000);
        for (const QString& name : kRawFiles)
            QCOMPARE(readAll(PageHarness::dataFolder() + "/output_data/" + second + "/" + name),
                     QByteArray::fromStdString(
                         keyword->fileBytes(("output_data/" + second + "/" + name).toStdString())));
    }

    // A second calibration in the same minute as an earlier one (whose run
    // folder exists) gets the next free name, "_2", and its raw data leave
    // the earlier calibration's files as they were. The station knows the
    // calibration by the minute alone: it is asked by that name.
    void sameMinuteGetsOwnFolder()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList minutes{now.toString("yyyyMMdd_HHmm"), now.addSecs(60).toString("yyyyMMdd_HHmm")};
        for (const QString& minute : minutes) {
            QVERIFY(writeFile(PageHarness::dataFolder() + "/output_data/" + minute + "/LOGrover0.ubx", "earlier"));
            serveRawFiles(minute);
        }
        service().script("Navigation.RTCM.calibrate", longCalibration());
        loadPage(true, 2);
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        const QString stamp = pageValue(harness, "runStamp").toString();
        QVERIFY2(stamp.endsWith("_2") && minutes.contains(stamp.chopped(2)), qPrintable(stamp));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 30000);
        QVERIFY(!harness.property("downloadBox", "visible").toBool());
        for (int i = 0; i < kRawFiles.size(); ++i)
            QCOMPARE(readAll(PageHarness::dataFolder() + "/output_data/" + stamp + "/" + kRawFiles.at(i)), rawLog(i));
        for (const QString& minute : minutes)
            QCOMPARE(readAll(PageHarness::dataFolder() + "/output_data/" + minute + "/LOGrover0.ubx"),
                     QByteArray("earlier"));
        std::vector<std::string> asked;
        for (const QString& name : kRawFiles)
            asked.push_back(("SENDRAWDATABACK:output_data/" + stamp.chopped(2) + "/" + name).toStdString());
        QCOMPARE(keyword->commandLines(), asked);
    }

    // The station answers for the raw files with its end word alone (its
    // inputs recorded nothing): each stands as a whole empty file under its
    // name, none as ".part", the download succeeds without a box, and the
    // station is restarted after it.
    void stationWithEmptyRawFiles()
    {
        service().script("Navigation.RTCM.calibrate", longCalibration());
        loadPage(true, 2);
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        const QString stamp = pageValue(harness, "runStamp").toString();
        for (const QString& name : kRawFiles)
            keyword->setFile(("output_data/" + stamp + "/" + name).toStdString(), std::string());
        QSignalSpy completed(harness.network(), SIGNAL(transmission_RawData_completed(bool)));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 30000);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toBool(), true);
        QVERIFY(!harness.property("downloadBox", "visible").toBool());
        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        for (const QString& name : kRawFiles) {
            const QFileInfo file(folder + "/" + name);
            QVERIFY2(file.isFile(), qPrintable(name));
            QCOMPARE(file.size(), qint64(0));
        }
        QCOMPARE(QDir(folder).entryList({"*.part"}, QDir::Files), QStringList());
        QCOMPARE(keyword->commandLines().size(), size_t(kRawFiles.size()));
        // Said in one line, never as a failure.
        QVERIFY2(consoleText(harness).contains("Empty on the device: " + kRawFiles.join(", ")),
                 qPrintable(consoleText(harness)));
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
    }

    // Without "Save raw-data" the stop leaves the page ready at once, fetches
    // nothing and still restarts the station's command service.
    void stopWithoutSaving()
    {
        service().script("Navigation.RTCM.calibrate", longCalibration());
        loadPage(true, 1);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        const fake::Request calib = calibrations().front();
        QCOMPARE(QString::fromStdString(calib.option("-epochs")), QString("360"));
        QCOMPARE(QString::fromStdString(calib.option("-fix")), QString("true"));

        QVERIFY(pressStartStop(harness));
        QVERIFY(showsStart());
        QVERIFY(!busy());
        QVERIFY(!harness.isVisible("downloadRow"));
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
        QVERIFY(keyword->commandLines().empty());
    }

    // The station's keyword server refuses the raw-data connection: the page
    // does not stay busy, says in a box that the raw data could not be
    // fetched, and the station's command service is restarted all the same.
    void rawDataConnectionRefused()
    {
        service().script("Navigation.RTCM.calibrate", longCalibration());
        loadPage(true, 2);
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        QVERIFY(!harness.property("downloadBox", "visible").toBool());
        keyword.reset();  // nothing listens on the keyword port any more

        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QVERIFY(showsStart());
        QVERIFY(harness.property("downloadBox", "visible").toBool());
        QCOMPARE(harness.property("downloadBox", "title").toString(),
                 QString("Zelvo-Wizard couldn't transfer the raw data"));
        QVERIFY(harness.property("downloadBox", "text").toString().contains("raw data of the RTCM station"));
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
        // No file under a recording's name in the run folder.
        const QString folder = PageHarness::dataFolder() + "/output_data/" + pageValue(harness, "runStamp").toString();
        for (const QString& name : kRawFiles)
            QVERIFY(!QFileInfo::exists(folder + "/" + name));
        // Once the box is closed, the button works again.
        harness.find("downloadBox")->setProperty("visible", false);
        QVERIFY(pressStartStop(harness));
        QVERIFY(!showsStart());
    }

    // The station refuses the calibration: the run ends as a finished one
    // does, and a box shows the station's own failure text.
    void calibrationRefused()
    {
        service().script("Navigation.RTCM.calibrate", fake::Reply::fail("RTCM station has no position fix"));
        loadPage(true, 1);
        // The refusal can come back while the click is still being handled,
        // so the page may already show Start again when the click returns.
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(calibrations().size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 10000);
        QVERIFY(!busy());
        QTRY_VERIFY_WITH_TIMEOUT(harness.property("calibrationFailureBox", "visible").toBool(), 20000);
        QCOMPARE(harness.property("calibrationFailureBox", "title").toString(), QString("RTCM Calibration Failed"));
        QVERIFY2(harness.property("calibrationFailureBox", "text").toString().contains("RTCM station has no position fix"),
                 qPrintable(harness.property("calibrationFailureBox", "text").toString()));
        QVERIFY(consoleText(harness).endsWith("\n\nZelvo RTCM-Calibration stopped!\n"));
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);

        // A calibration that then succeeds shows no box.
        harness.find("calibrationFailureBox")->setProperty("visible", false);
        service().clearScripts();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(calibrations().size() == 2 && showsStart(), 10000);
        QTest::qWait(200);
        QVERIFY(!harness.property("calibrationFailureBox", "visible").toBool());
    }

    // The page is left while the station's raw data are coming: the
    // station's command service is restarted all the same.
    void leftDuringDownload()
    {
        service().script("Navigation.RTCM.calibrate", longCalibration());
        keyword->setChunkSize(100, 50);
        loadPage(true, 2);
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        const QString stamp = pageValue(harness, "runStamp").toString();
        serveRawFiles(stamp);
        QVERIFY(pressStartStop(harness));
        QVERIFY(busy());
        QTRY_VERIFY_WITH_TIMEOUT(!keyword->commandLines().empty(), 10000);
        QCOMPARE(restarts(), size_t(0));
        harness.unload();
        QCOMPARE(restarts(), size_t(1));
        // The file that was coming is not left under its name.
        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        QVERIFY(!QFileInfo::exists(folder + "/LOGrover0.ubx"));
        const QFileInfo part(folder + "/LOGrover0.ubx.part");
        QVERIFY(!part.exists() || part.size() > 0);
    }

    // Older station software: the option file goes up over the keyword server
    // first; the calibration ends by itself, and the page follows it.
    void olderSoftwareEndsByItself()
    {
        loadPage(false, 2);
        QVERIFY(harness.setText("customerCodeField", "77"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!calibrations().empty(), 10000);
        QCOMPARE(QString::fromStdString(calibrations().front().option("-externalConfig")), QString("true"));
        QVERIFY(QString::fromStdString(keyword->commandLines().front()).startsWith("SENDCONFIG:"));
        QVERIFY(QString::fromStdString(keyword->uploadedConfig()).contains("customer_code =77 "));
        QVERIFY(QRegularExpression("^\\d{8}_\\d{4}$").match(pageValue(harness, "runStamp").toString()).hasMatch());

        // The fake station ends the calibration at once.
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 10000);
        QVERIFY(consoleText(harness).contains("calibrating 180 epochs"));
        QVERIFY(consoleText(harness).endsWith("\n\nZelvo RTCM-Calibration stopped!\n"));
        QVERIFY(!busy());
        QVERIFY(!pollPaused());
    }

    // The station's service goes silent once the page is reached: Start ends
    // with the box after one bound, and the page is as it was before the
    // press (Start, the options live, the status poll running, nothing said
    // as stopped). Once the station answers again, Start starts.
    void startOnSilentStation_data()
    {
        QTest::addColumn<bool>("newConfigApi");
        QTest::addColumn<QString>("reason");
        QTest::newRow("newer software") << true << "The station could not be reached.";
        QTest::newRow("older software, option file first") << false
                                                           << "The option file could not be sent to the station.";
    }
    void startOnSilentStation()
    {
        QFETCH(bool, newConfigApi);
        QFETCH(QString, reason);
        const quietdevice::ShortIdleBound shortBound;
        service().script("Navigation.RTCM.calibrate", endlessCalibration());
        loadPage(newConfigApi, 2);
        silenceStation(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("calibrationFailureBox"), 15000);
        QCOMPARE(harness.property("calibrationFailureBox", "text").toString(),
                 "A problem encountered: The RTCM station did not calibrate.\n" + reason);
        QTRY_VERIFY_WITH_TIMEOUT(showsStart() && !busy(), 20000);
        QVERIFY(!pollPaused());
        QVERIFY(!consoleText(harness).contains("stopped!"));
        QVERIFY(calibrations().empty());
        QVERIFY(harness.property("customerCodeField", "enabled").toBool());
        QVERIFY(closeBox("calibrationFailureBox"));
        // The options take clicks again.
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(harness.property("saveRawCheck", "checked").toBool());
        QTest::qWait(500);
        QVERIFY(showsStart());

        silenceStation(false);
        QVERIFY(pressStartStop(harness));
        QTRY_COMPARE_WITH_TIMEOUT(calibrations().size(), size_t(1), 10000);
        QVERIFY(!showsStart());
        QVERIFY(!harness.isVisible("calibrationFailureBox"));
        harness.find("saveRawCheck")->setProperty("checked", false);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart() && !busy(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
    }

    // A calibration that runs; then the station's service goes silent, and
    // Stop cannot restart it: Stop stays all along (busy while the raw data
    // come), nothing is said as stopped, and one box says what happened (the
    // raw data's failure with it, never a second box over it), also on a
    // second press while the station is still silent (the raw data are not
    // fetched again). The monitor keeps showing the station meanwhile. Once
    // the station answers, Stop restarts it, the page is ready and says
    // "stopped!" once. On both software versions.
    void stopOnSilentStation_data()
    {
        QTest::addColumn<bool>("newConfigApi");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("rawDataGone");
        for (bool newer : {true, false}) {
            const char* version = newer ? "newer software" : "older software";
            QTest::addRow("%s, raw data not saved", version) << newer << false << false;
            QTest::addRow("%s, raw data saved", version) << newer << true << false;
            QTest::addRow("%s, raw data saved, its server gone too", version) << newer << true << true;
        }
    }
    void stopOnSilentStation()
    {
        QFETCH(bool, newConfigApi);
        QFETCH(bool, saving);
        QFETCH(bool, rawDataGone);
        const quietdevice::ShortIdleBound shortBound;
        service().script("Navigation.RTCM.calibrate", endlessCalibration());
        loadPage(newConfigApi, 2);
        if (saving)
            QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        const QString stamp = pageValue(harness, "runStamp").toString();
        serveRawFiles(stamp);
        const size_t uploads = keyword->commandLines().size();  // the option file, on older software
        QProcess* monitor = harness.network()->findChild<QProcess*>();
        QVERIFY(monitor);
        QTRY_COMPARE_WITH_TIMEOUT(monitor->state(), QProcess::Running, 20000);
        silenceStation(true);
        if (rawDataGone)
            keyword.reset();  // the raw data's connection is refused

        const QString restartText =
            "A problem encountered: The RTCM station could not be restarted after the calibration.\n"
            "The station could not be reached.\nPlease press Stop to try again.";
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(pressStartStop(harness));
            QVERIFY(!showsStart());
            // Until the stop has ended: Stop, nothing said, no box.
            QElapsedTimer waited;
            waited.start();
            while (!harness.isVisible("restartFailureBox")) {
                QVERIFY2(!showsStart(), qPrintable(QString("press %1").arg(press)));
                QVERIFY(!consoleText(harness).contains("stopped!"));
                QVERIFY(!harness.isVisible("downloadBox"));
                QVERIFY2(waited.elapsed() < 20000, "the stop did not end");
                QTest::qWait(50);
            }
            const QString said = harness.property("restartFailureBox", "text").toString();
            if (press == 1 && rawDataGone) {
                QVERIFY2(said.startsWith(restartText + "\nThe raw data of the RTCM station couldn't be "
                                                       "transferred:\nLOGrover0.ubx: not fetched"),
                         qPrintable(said));
            } else {
                QCOMPARE(said, restartText);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
            QVERIFY2(!showsStart(), qPrintable(QString("press %1").arg(press)));
            QVERIFY(!harness.property("saveRawCheck", "enabled").toBool());
            QCOMPARE(consoleText(harness).count("stopped!"), 0);
            QVERIFY(!harness.isVisible("downloadBox"));
            QCOMPARE(monitor->state(), QProcess::Running);
            // The calibration's own end, heard after the stop, starts no
            // further stop of its own.
            QTest::qWait(1500);
            QVERIFY(harness.isVisible("restartFailureBox"));
            QVERIFY(!showsStart());
            QVERIFY(closeBox("restartFailureBox"));
        }
        QCOMPARE(restarts(), size_t(0));
        if (!rawDataGone)
            QCOMPARE(keyword->commandLines().size(), uploads + (saving ? 4 : 0));
        if (saving && !rawDataGone) {
            for (int i = 0; i < kRawFiles.size(); ++i)
                QCOMPARE(readAll(PageHarness::dataFolder() + "/output_data/" + stamp + "/" + kRawFiles.at(i)),
                         rawLog(i));
        }

        silenceStation(false);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart() && !busy(), 10000);
        QCOMPARE(restarts(), size_t(1));
        QVERIFY(!harness.isVisible("restartFailureBox"));
        QVERIFY(!harness.isVisible("downloadBox"));
        QCOMPARE(consoleText(harness).count("Zelvo RTCM-Calibration stopped!"), 1);
        QVERIFY(consoleText(harness).endsWith("\n\nZelvo RTCM-Calibration stopped!\n"));
        QVERIFY(harness.property("saveRawCheck", "enabled").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(monitor->state(), QProcess::NotRunning, 20000);
        if (!rawDataGone)
            QCOMPARE(keyword->commandLines().size(), uploads + (saving ? 4 : 0));
    }

    // Back while the station's restart is still owed: the page says so and
    // stays; a second Back leaves it.
    void leaveWhileRestartOwed()
    {
        const quietdevice::ShortIdleBound shortBound;
        service().script("Navigation.RTCM.calibrate", endlessCalibration());
        loadPage(true, 2);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        silenceStation(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("restartFailureBox"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(closeBox("restartFailureBox"));

        QVERIFY(harness.click("backArrow"));
        QVERIFY(harness.isVisible("leaveBox"));
        QCOMPARE(harness.currentPage(), QString(kPage));
        QCOMPARE(harness.property("leaveBox", "text").toString(),
                 QString("The RTCM station has still not been restarted after the calibration.\n"
                         "The station could not be reached.\nPress Stop to try again, or press Back once "
                         "more to leave without restarting it."));
        QVERIFY(closeBox("leaveBox"));
        QVERIFY(harness.click("backArrow"));
        QVERIFY(harness.waitForPage("SelectionPage4_RTCM_Calib_Modus.qml"));
    }

    // A double press on a station that answers at once: the second press,
    // 150, 400 or 700 ms after the first, is no second action: Start does
    // not stop the calibration it started, Stop does not start a new one. A
    // deliberate press once the button takes presses again does the
    // opposite action.
    void doublePress_data() { addDoublePressRows(); }
    void doublePress()
    {
        QFETCH(bool, onStop);
        QFETCH(int, gapMs);
        // A calibration that goes on until it is stopped, however slow the
        // machine is today.
        fake::Reply endless;
        endless.add(fake::Event::out("calibrating slowly\n"));
        endless.add(fake::Event::pause(60000));
        endless.add(fake::Event::success("calibrated"));
        service().script("Navigation.RTCM.calibrate", endless);
        loadPage(true, 2);
        if (onStop) {
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("calibrating slowly"), 10000);
        }
        QVERIFY(doublePressStartStop(harness, gapMs));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        // The calibration's call leaves from a job: give it its time.
        QTRY_COMPARE_WITH_TIMEOUT(calibrations().size(), size_t(1), 10000);
        QVERIFY2(showsStart() == onStop, qPrintable(consoleText(harness) + "|" +
                                                    harness.property("calibrationFailureBox", "text").toString()));
        QCOMPARE(consoleText(harness).count("Calibration stopped!"), onStop ? 1 : 0);
        if (onStop)
            QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
        else
            QCOMPARE(restarts(), size_t(0));

        // Once the hold is over, a press is a press.
        QVERIFY(pressStartStop(harness));
        if (onStop) {
            QTRY_COMPARE_WITH_TIMEOUT(calibrations().size(), size_t(2), 10000);
        } else {
            QVERIFY(showsStart());
            QTRY_COMPARE_WITH_TIMEOUT(restarts(), size_t(1), 10000);
        }
    }
};

QTEST_MAIN(TestPagesRunCalib)
#include "tst_pages_run_calib.moc"
