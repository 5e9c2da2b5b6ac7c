// The live-run page of the real-time branch: options, start on both paths
// (keyword server and remote-command jobs), console, stop with the download
// of the recording and the KML export, and its failure boxes. The real
// controller and file object run against the fake module and the fake
// keyword server on the module's loopback address.
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "turnprobe.h"
#include "fake_keyword_server.h"
#include "korturequest.h"
#include "runpages_support.h"
#include "quietdevice.h"
#include "screens.h"

using namespace runpages;

namespace {

const char* const kPage = "SelectionPage8_KORTU_Start_TUK.qml";
constexpr int kRunTimeoutMs = 30000;

const QStringList kKeywordFiles = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                   "LOGvrs.osr",    "LOGcan.ubx",    "TUK_solution.bin"};

// Binary bytes with line feeds, NULs and the end word inside, as a log has them.
QByteArray binaryLog(int seed)
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.append(char((i * 37 + seed * 11) & 0xFF));
    bytes.insert(1000, "SUCCESS");
    bytes.insert(1500, QByteArray("\0\n\r\n", 4));
    return bytes;
}

}  // namespace

class TestPagesRunLive : public QObject {
    Q_OBJECT

    PageHarness harness;
    std::unique_ptr<fake::FakeKeywordServer> keyword;

    fake::FakeModule& service() { return harness.module()->service; }

    void startKeywordServer()
    {
        keyword = std::make_unique<fake::FakeKeywordServer>(harness.moduleAddress().toStdString(), 6010);
        QVERIFY2(keyword->start(), keyword->lastError().c_str());
    }

    void loadPage()
    {
        QVERIFY2(harness.load(kPage), qPrintable(harness.lastError()));
    }

    // What the branch's earlier pages leave behind: one antenna, one receiver.
    void setBranch(bool newConfigApi)
    {
        evaluate(harness, "GlobalVariables.kortu_att_dim = 1");
        evaluate(harness, "GlobalVariables.tcp_port_kortu_accepted = ['127.0.0.1:4001']");
        evaluate(harness, "GlobalVariables.serial_number_kortu_accepted = ['0123456789A']");
        evaluate(harness, "GlobalVariables.rtcmRefStream = 'user:secret@caster.invalid:2101/MOUNT'");
        evaluate(harness, "GlobalVariables.rtcmExamplePaths_Global = []");
        evaluate(harness, QString("GlobalVariables.newConfigAPIApproach = %1").arg(newConfigApi ? "true" : "false"));
    }

    // The module's service answers, but it cannot hand out its own option
    // file: the controller takes the keyword path.
    void forceKeywordPath() { service().script("Navigation.TUK.config.get", fake::Reply::fail("no option file")); }

    bool checked(const char* name) { return harness.property(name, "checked").toBool(); }
    bool enabled(const char* name) { return harness.property(name, "enabled").toBool(); }
    bool busy() { return pageValue(harness, "busy").toBool(); }
    bool showsStart() { return pageValue(harness, "showsStart").toBool(); }
    bool holding() { return harness.property("startStopButton", "holding").toBool(); }

    void clickSaveOptions()
    {
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(checked("saveRawCheck"));
        QVERIFY(checked("saveSolutionCheck"));
    }

    // Stops the run and waits until the page is ready again (download and
    // KML export over).
    void stopAndWaitReady()
    {
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kRunTimeoutMs);
    }

    // A run started the newer way, with both save options, its console
    // going; `dataset` gets the module's name of the run.
    void startJobPathRun(QString& dataset)
    {
        harness.module()->device.modify([](fake::DeviceState& s) {
            s.attachOutput = {"TUK started\n", "epoch 1\n"};
            s.attachPauseMs = 0;
        });
        loadPage();
        setBranch(true);
        clickSaveOptions();
        QVERIFY(pressStartStop(harness));
        QVERIFY(!showsStart());
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
        dataset = harness.network()->property("datasetname").toString();
        QVERIFY(!dataset.isEmpty());
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startModule(), qPrintable(harness.lastError()));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(harness.moduleAddress(), harness.stationAddress()));
        if (!harness.module()->running())
            QVERIFY(harness.startModule());
        service().setHandler(harness.module()->device.handler());
        service().clearScripts();
        service().clearRequests();
        harness.module()->device.clearKeySwitches();
        // No run left on the module by an earlier case (its mode would tick
        // the autostart box, and the stop would set that mode again).
        harness.module()->device.modify([](fake::DeviceState& s) {
            s.navigationMode = "UNMANAGED";
            s.recorderMode = "OFF";
        });
        startKeywordServer();
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        keyword.reset();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // --- options ------------------------------------------------------------------

    // The last run's rate and output type come back from the option file.
    void restoredOptions_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("outputOptions");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<bool>("binary");
        QTest::newRow("5 Hz, binary") << 5 << 0 << "Low"
                                      << "5" << true;
        QTest::newRow("55 Hz, binary") << 55 << 0 << "Medium"
                                       << "55" << true;
        QTest::newRow("105 Hz, NMEA") << 105 << 2 << "High"
                                      << "105" << false;
        QTest::newRow("20 Hz is no rate") << 20 << 2 << "Low"
                                          << "5" << false;
    }

    void restoredOptions()
    {
        QFETCH(int, rate);
        QFETCH(int, outputOptions);
        QFETCH(QString, label);
        QFETCH(QString, rateText);
        QFETCH(bool, binary);
        // The lines of the last run's option file that the page reads back.
        const QString conf = QString("customer_code =7  # 0:normal\n"
                                     "TUK-output_options =%1 # 0:UBX on both outputs\n"
                                     "TUK-solupdate_Hz   =%2 # Output-Rate in Hz\n")
                                 .arg(outputOptions)
                                 .arg(rate);
        QVERIFY(writeFile(PageHarness::dataFolder() + "/configs/ZELVO.conf", conf.toUtf8()));

        loadPage();
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("rateLabel"), label, 15000);
        QCOMPARE(pageValue(harness, "rateText").toString(), rateText);
        QCOMPARE(harness.property("rateSlider", "value").toDouble(), rateText.toDouble());
        QCOMPARE(checked("binaryRadio"), binary);
        QCOMPARE(checked("nmeaRadio"), !binary);
        QCOMPARE(pageValue(harness, "outputType").toInt(), binary ? 0 : 2);
        QCOMPARE(enabled("saveSolutionCheck"), binary);
        QVERIFY(!checked("saveSolutionCheck"));
        QCOMPARE(harness.text("customerCodeField"), QString("7"));
    }

    // The user's choices: the slider's three stops, and the NMEA output that
    // takes "Save solution files" away (so no KML export is ever asked for it).
    void userChoices_data()
    {
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<bool>("nmea");
        QTest::newRow("55, NMEA") << 55 << "Medium"
                                  << "55" << true;
        QTest::newRow("105, binary") << 105 << "High"
                                     << "105" << false;
        QTest::newRow("5, NMEA") << 5 << "Low"
                                 << "5" << true;
    }

    void userChoices()
    {
        QFETCH(int, sliderValue);
        QFETCH(QString, label);
        QFETCH(QString, rateText);
        QFETCH(bool, nmea);
        loadPage();
        QObject* slider = harness.find("rateSlider");
        QVERIFY(slider);
        if (sliderValue == 5) {  // move away first, so that the move to 5 is a change
            slider->setProperty("value", 105);
            QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        }
        slider->setProperty("value", sliderValue);
        QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        QCOMPARE(harness.text("rateLabel"), label);
        QCOMPARE(pageValue(harness, "rateText").toString(), rateText);

        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(checked("saveSolutionCheck"));
        QVERIFY(harness.click(nmea ? "nmeaRadio" : "binaryRadio"));
        QCOMPARE(pageValue(harness, "outputType").toInt(), nmea ? 2 : 0);
        QCOMPARE(checked("saveSolutionCheck"), !nmea);
        QCOMPARE(enabled("saveSolutionCheck"), !nmea);
        if (nmea) {
            QVERIFY(harness.click("binaryRadio"));
            QVERIFY(enabled("saveSolutionCheck"));
            QVERIFY(!checked("saveSolutionCheck"));
        }
    }

    // --- runs ---------------------------------------------------------------------

    // Older module software: option file over the keyword server, start with
    // "STARTTUK", console lines, stop with raw data and solution, download of
    // the six files, KML export of the solution log.
    void keywordPathRun()
    {
        forceKeywordPath();
        keyword->setStartLines({"TUK line one\n", "throttled=0x5\n", "TUK line two\n"});
        keyword->setChunkSize(700);
        loadPage();
        setBranch(false);
        clickSaveOptions();
        QVERIFY(harness.setText("customerCodeField", "42"));

        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
        const QString stamp = pageValue(harness, "runStamp").toString();
        QVERIFY(QRegularExpression("^\\d{8}_\\d{4}$").match(stamp).hasMatch());
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("TUK line two"), 10000);
        const QString console = consoleText(harness);
        QVERIFY(console.startsWith("Zelvo RTK Position- and Attitude Output:\n\n"));
        // Each reply line of the module on a line of its own.
        QVERIFY(console.contains("Output:\n\nTUK line one\nTUK line two\n"));
        QCOMPARE(harness.text("throttlingText"),
                 QString("KORTU-MODULE INSTABLE:\n* Under-Voltage\n* Currently Throttled\n"));
        // Options are locked while the software runs, except the save switch.
        QVERIFY(!enabled("saveRawCheck"));
        QVERIFY(!enabled("binaryRadio"));
        QVERIFY(!enabled("customerCodeField"));
        QVERIFY(!enabled("saveSolutionCheck"));
        QVERIFY(readAll(PageHarness::dataFolder() + "/configs/ZELVO.conf").contains("customer_code =42 "));

        const QByteArray solution = solutionLog(5, 48.125, 11.5);
        for (int i = 0; i < kKeywordFiles.size(); ++i) {
            const std::string path = ("output_data/" + stamp + "/" + kKeywordFiles.at(i)).toStdString();
            if (kKeywordFiles.at(i) == "TUK_solution.bin")
                keyword->setFile(path, solution.toStdString());
            else
                keyword->setFile(path, binaryLog(i).toStdString());
        }
        stopAndWaitReady();

        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        for (const QString& name : kKeywordFiles) {
            const std::string served = keyword->fileBytes(("output_data/" + stamp + "/" + name).toStdString());
            QCOMPARE(readAll(folder + "/" + name), QByteArray::fromStdString(served));
        }
        QVERIFY(QFileInfo::exists(folder + "/ZELVO.conf"));
        const QByteArray kml = readAll(folder + "/TUKinKML_solution.kml");
        QVERIFY(kml.contains(kmlPoint(11.5, 48.125)));
        QVERIFY(!harness.isVisible("downloadBox"));
        QCOMPARE(harness.property("downloadRow", "value").toDouble(), 1.0);
        QVERIFY(consoleText(harness).contains("\n\nZelvo RTK Position- and Attitude Software STOPPED!\n"));
        QVERIFY(consoleText(harness).endsWith("Zelvo RTK Position- and Attitude Solution as KML-File is converting..."
                                              "Zelvo RTK Position- and Attitude Solution as KML-File is created! "
                                              "It holds 5 positions.\n"));

        const std::vector<std::string> lines = keyword->commandLines();
        std::vector<std::string> words;
        for (const std::string& l : lines)
            words.push_back(l.substr(0, l.find(':') == std::string::npos ? l.size() : l.find(':') + 1));
        QVERIFY(lines.size() >= 9);
        QCOMPARE(QString::fromStdString(words.at(0)), QString("SENDCONFIG:"));
        QCOMPARE(QString::fromStdString(lines.at(1)), QString("STARTTUK:4:-tp,2"));
        QCOMPARE(QString::fromStdString(lines.at(2)), QString("STOPTUK"));
        for (int i = 0; i < kKeywordFiles.size(); ++i)
            QCOMPARE(QString::fromStdString(lines.at(3 + i)),
                     "SENDRAWDATABACK:output_data/" + stamp + "/" + kKeywordFiles.at(i));
        // Ready for the next run.
        QVERIFY(showsStart());
        QVERIFY(enabled("saveRawCheck"));
        QVERIFY(enabled("saveSolutionCheck"));
    }

    // Newer module software: the remote-command jobs start the software, the
    // console follows the attach, the stop downloads the dataset's seven files.
    void jobPathRun()
    {
        QString dataset;
        startJobPathRun(dataset);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!harness.isVisible("startFailureBox"));
        QTRY_VERIFY_WITH_TIMEOUT(!keyword->commandLines().empty(), 20000);
        QCOMPARE(QString::fromStdString(keyword->commandLines().front()), QString("DISABLEAUTOSTART"));

        const QByteArray solution = solutionLog(4, 47.25, 9.75);
        harness.module()->device.modify([&](fake::DeviceState& s) {
            s.datasets[dataset.toStdString()]["TUK_solution.bin"] = solution.toStdString();
            s.datasets[dataset.toStdString()]["LOGcan.ubx"] = binaryLog(7).toStdString();
        });
        stopAndWaitReady();

        const QString folder = PageHarness::dataFolder() + "/output_data/" + dataset;
        const fake::DeviceState state = harness.module()->device.state();
        const auto& streams = state.datasets.at(dataset.toStdString());
        QCOMPARE(readAll(folder + "/" + dataset + ".zip"), QByteArray::fromStdString(streams.at("ARCHIVE")));
        for (const QString& name : kKeywordFiles)
            QCOMPARE(readAll(folder + "/" + name), QByteArray::fromStdString(streams.at(name.toStdString())));
        QVERIFY(readAll(folder + "/TUKinKML_solution.kml").contains(kmlPoint(9.75, 47.25)));
        QVERIFY(!harness.isVisible("downloadBox"));
        QVERIFY(consoleText(harness).endsWith("KML-File is created! It holds 4 positions.\n"));
    }

    // A run whose corrections and CAN inputs recorded nothing, on both
    // paths: the module ends those files as complete with no byte. They stand
    // as whole empty files under their names (no ".part"), the download
    // succeeds without a box, the console names them in one line, and the
    // KML export follows as after any run.
    void emptyRecordingIsNoFailure_data()
    {
        QTest::addColumn<bool>("keywordPath");
        QTest::newRow("keyword server") << true;
        QTest::newRow("remote-command jobs") << false;
    }
    void emptyRecordingIsNoFailure()
    {
        QFETCH(bool, keywordPath);
        const QStringList empty{"LOGvrs.osr", "LOGcan.ubx"};
        const QByteArray solution = solutionLog(3, 48.25, 11.25);
        QString run;
        if (keywordPath) {
            forceKeywordPath();
            loadPage();
            setBranch(false);
            clickSaveOptions();
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
            run = pageValue(harness, "runStamp").toString();
            for (int i = 0; i < kKeywordFiles.size(); ++i) {
                const QString& name = kKeywordFiles.at(i);
                QByteArray bytes = empty.contains(name) ? QByteArray() : binaryLog(i);
                if (name == "TUK_solution.bin")
                    bytes = solution;
                keyword->setFile(("output_data/" + run + "/" + name).toStdString(), bytes.toStdString());
            }
        } else {
            startJobPathRun(run);
            if (QTest::currentTestFailed())
                return;
            harness.module()->device.modify([&](fake::DeviceState& s) {
                auto& streams = s.datasets[run.toStdString()];
                for (const QString& name : empty)
                    streams[name.toStdString()] = std::string();
                streams["TUK_solution.bin"] = solution.toStdString();
            });
        }
        QSignalSpy completed(harness.network(), SIGNAL(transmission_RawData_completed(bool)));
        stopAndWaitReady();

        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toBool(), true);
        QVERIFY(!harness.isVisible("downloadBox"));
        const QString folder = PageHarness::dataFolder() + "/output_data/" + run;
        for (const QString& name : kKeywordFiles) {
            const QFileInfo file(folder + "/" + name);
            QVERIFY2(file.isFile(), qPrintable(name));
            if (empty.contains(name))
                QCOMPARE(file.size(), qint64(0));
            else
                QVERIFY2(file.size() > 0, qPrintable(name));
        }
        QCOMPARE(readAll(folder + "/TUK_solution.bin"), solution);
        QCOMPARE(QDir(folder).entryList({"*.part"}, QDir::Files), QStringList());
        const QString console = consoleText(harness);
        QVERIFY2(console.contains("Software STOPPED!\nEmpty on the device: LOGvrs.osr, LOGcan.ubx\n"
                                  "Zelvo RTK Position- and Attitude Solution as KML-File is converting..."),
                 qPrintable(console));
        QVERIFY(console.endsWith("KML-File is created! It holds 3 positions.\n"));
        QVERIFY(readAll(folder + "/TUKinKML_solution.kml").contains(kmlPoint(11.25, 48.25)));
    }

    // The page is left while the recording is still coming: the files come
    // whole all the same, and so does the KML of the solution log beside them.
    void pageLeftDuringDownloadStillGetsKml()
    {
        QString dataset;
        startJobPathRun(dataset);
        if (QTest::currentTestFailed())
            return;
        const QByteArray solution = solutionLog(6, 48.5, 10.25);
        harness.module()->device.modify([&](fake::DeviceState& s) {
            s.datasets[dataset.toStdString()]["TUK_solution.bin"] = solution.toStdString();
        });
        // The archive, the first file, comes only after a while.
        service().scriptOnce("Record.extractStream", fake::Reply()
                                                         .add(fake::Event::pause(1500))
                                                         .add(fake::Event::file("outStream", "zip", 7))
                                                         .add(fake::Event::success("extracted")));

        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 20000);
        QVERIFY(busy());
        harness.unload();

        const QString folder = PageHarness::dataFolder() + "/output_data/" + dataset;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "/TUKinKML_solution.kml"), kRunTimeoutMs);
        QCOMPARE(readAll(folder + "/TUK_solution.bin"), solution);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(folder + "/TUKinKML_solution.kml").contains(kmlPoint(10.25, 48.5)),
                                 kRunTimeoutMs);
    }

    // A download that breaks off: the box, the page not left busy, and the
    // KML export still tried on what the run's folder holds.
    void downloadFailure()
    {
        forceKeywordPath();
        keyword->setCloseMidFile(true);
        loadPage();
        setBranch(false);
        clickSaveOptions();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
        const QString stamp = pageValue(harness, "runStamp").toString();
        for (const QString& name : kKeywordFiles)
            keyword->setFile(("output_data/" + stamp + "/" + name).toStdString(), binaryLog(1).toStdString());

        stopAndWaitReady();
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("downloadBox"), 20000);
        QCOMPARE(harness.property("downloadBox", "title").toString(),
                 QString("Zelvo-Wizard couldn't transfer the data"));
        // Every file was asked for, each on a link of its own, and the box
        // names each one with why it is not whole.
        const QString told = harness.property("downloadBox", "text").toString();
        for (const QString& name : kKeywordFiles)
            QVERIFY2(told.contains("\n" + name + ": cut off after "), qPrintable(told));
        // No file came whole: the bar shows nothing fetched.
        QCOMPARE(harness.property("downloadRow", "value").toDouble(), 0.0);
        QVERIFY(told.contains("the module closed the connection"));
        QVERIFY(consoleText(harness).contains("KML-File is converting..."));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).endsWith("\n"), 10000);
        QVERIFY(!busy());
    }

    // A stop that asks for a download that never starts (no dataset name on
    // the job path) does not leave the page busy.
    void stopWithoutDownloadIsNotBusy()
    {
        service().script("Record.setMode", fake::Reply::ok(""));
        loadPage();
        setBranch(true);
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
        QCOMPARE(harness.network()->property("datasetname").toString(), QString());

        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QVERIFY(showsStart());
        QVERIFY(harness.isVisible("downloadBox"));
        for (const fake::Request& r : service().requests())
            QVERIFY(r.operation() != "Record.extractStream");
    }

    // Older path: the stop button shows only once the option file has reached
    // the module; a connection failure before that brings the start button back.
    void startShowsRunningOnlyOnceBegun()
    {
        forceKeywordPath();
        keyword.reset();  // nobody listens on the keyword port
        loadPage();
        setBranch(false);
        QSignalSpy running(harness.page(), SIGNAL(showsStartChanged()));
        QVERIFY(pressStartStop(harness));
        QVERIFY(showsStart());
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QVERIFY(showsStart());
        QCOMPARE(running.count(), 0);
        QVERIFY(!consoleText(harness).contains("STOPPED"));
        // The user is told why nothing started.
        QVERIFY(harness.isVisible("sendConfigBox"));
        QVERIFY(consoleText(harness).endsWith("The option file could not be sent to the module.\n"));
        QVERIFY(QMetaObject::invokeMethod(harness.find("sendConfigBox"), "close"));
        // The next click tries again.
        startKeywordServer();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(keyword->commandLines().size() >= 2, 20000);
        QCOMPARE(QString::fromStdString(keyword->commandLines().at(1)), QString("STARTTUK:4:-tp,2"));
    }

    // Older path: a keyword server that never answers the upload, or that
    // splits its reply words over reads. The options stay locked while the
    // option file is on its way; an unanswered upload ends (after the
    // controller's bound) with the box, a console line and the start button.
    void optionFileUpload_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent after SENDCONFIG") << true;
        QTest::newRow("reply words split") << false;
    }
    void optionFileUpload()
    {
        QFETCH(bool, silent);
        forceKeywordPath();
        keyword->setSilentAfterSendConfig(silent);
        keyword->setSplitReplyWords(!silent);
        loadPage();
        setBranch(false);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!keyword->commandLines().empty(), 10000);
        if (silent) {
            QVERIFY(busy());
            QVERIFY(!enabled("saveRawCheck"));
            QVERIFY(!enabled("saveSolutionCheck"));
            QVERIFY(!enabled("customerCodeField"));
            QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("sendConfigBox"), kRunTimeoutMs);
            QVERIFY(!busy());
            QVERIFY(showsStart());
            QVERIFY(enabled("saveRawCheck"));
            QVERIFY(consoleText(harness).endsWith("The option file could not be sent to the module.\n"));
            QCOMPARE(keyword->commandLines().size(), size_t(1));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(keyword->commandLines().size() >= 2, 20000);
            QCOMPARE(QString::fromStdString(keyword->commandLines().at(1)), QString("STARTTUK:4:-tp,2"));
            QVERIFY(!harness.isVisible("sendConfigBox"));
            QCOMPARE(keyword->uploadedConfig(), readAll(PageHarness::dataFolder() + "/configs/ZELVO.conf").toStdString());
        }
    }

    // Older path: the keyword server refuses the recording connection after
    // the stop. The page says so and is not left busy, and no empty files
    // named like recordings are left in the run's folder.
    void recordingRefused()
    {
        forceKeywordPath();
        keyword->setRefuseRecording(true);
        loadPage();
        setBranch(false);
        clickSaveOptions();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!showsStart(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(keyword->commandLines().size() >= 2, 20000);
        const QString stamp = pageValue(harness, "runStamp").toString();

        stopAndWaitReady();
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("downloadBox"), 20000);
        QVERIFY(!busy());
        QVERIFY(showsStart());
        QCOMPARE(harness.property("downloadBox", "text").toString(),
                 QString("A problem encountered: The sensor fusion data couldn't be transferred.\n"
                         "LOGrover0.ubx: not fetched: Connection refused\nLOGrover1.ubx: not fetched\n"
                         "LOGrover2.ubx: not fetched\nLOGvrs.osr: not fetched\nLOGcan.ubx: not fetched\n"
                         "TUK_solution.bin: not fetched"));
        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        for (const QString& name : kKeywordFiles) {
            QVERIFY2(!QFileInfo::exists(folder + "/" + name), qPrintable(name));
            QVERIFY2(!QFileInfo::exists(folder + "/" + name + ".part"), qPrintable(name));
        }
        // The next run may start again.
        QVERIFY(QMetaObject::invokeMethod(harness.find("downloadBox"), "close"));
        QVERIFY(enabled("saveRawCheck"));
    }

    // --- failure boxes ------------------------------------------------------------

    void optionFileRefused()
    {
        forceKeywordPath();
        loadPage();
        setBranch(false);
        evaluate(harness, "GlobalVariables.rtcmRefStream = 'two\\nlines'");
        QVERIFY(pressStartStop(harness));
        QVERIFY(harness.isVisible("optionFileBox"));
        QCOMPARE(harness.property("optionFileBox", "text").toString(),
                 QString("A problem encountered: (Config-) files wasn't creatable, because TCP-Connection "
                         "failed.\nPlease try again."));
        QVERIFY(showsStart());
        QVERIFY(!busy());
        QTest::qWait(200);
        QVERIFY(keyword->commandLines().empty());
    }

    // A start the module refuses, or does not answer, in the middle of the
    // start: the box, and the page as before the press (Start, every option
    // live, "Save solution files" too); once the module answers, Start starts.
    void startFailed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("recorder refused") << "refused";
        QTest::newRow("module silent") << "silent";
    }
    void startFailed()
    {
        QFETCH(QString, how);
        const quietdevice::ShortIdleBound shortBound;
        service().script("Record.setMode", how == "refused" ? fake::Reply::fail("recorder refuses")
                                                            : quietdevice::reply("silent", "done"));
        loadPage();
        setBranch(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("startFailureBox"), 30000);
        QCOMPARE(harness.property("startFailureBox", "title").toString(), QString("Starting Sensor Fusion Failed"));
        QVERIFY(showsStart());
        QVERIFY(!busy());
        for (const char* option : {"saveSolutionCheck", "saveRawCheck", "odoUsbCheck", "odoCanCheck", "autostartCheck",
                                   "lowLatencyCheck", "customerCodeField"})
            QVERIFY2(enabled(option), option);
        QVERIFY(QMetaObject::invokeMethod(harness.find("startFailureBox"), "close"));
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(checked("saveSolutionCheck"));

        service().clearScripts();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(!showsStart());
        QVERIFY(!harness.isVisible("startFailureBox"));
        stopAndWaitReady();
    }

    // A stop that does not go through, on both software versions: the
    // module refuses it, no longer answers at all (its service and its
    // keyword server), or the connection is lost (the service ends its
    // reply early; on older software also the keyword server gone). The box
    // names what happened, and the page shows the run going on as it did
    // before the press: Stop for another try, nothing said as stopped, the
    // options and "Save solution files" locked, no progress row, no download
    // asked for, the status poll running and the monitor still showing the
    // run. A retry once the module answers stops it, says "STOPPED!" once
    // and ends the monitor.
    void stopFailed_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("said");
        const QString refused = "The module refused to stop it: no";
        const QString silent = "The module did not answer.";
        const QString lost =
            "The connection to the module was lost (The device closed the connection before its response ended).";
        QTest::newRow("newer, refused, nothing saved") << true << "refused" << false << refused;
        QTest::newRow("newer, refused, raw data and solution saved") << true << "refused" << true << refused;
        QTest::newRow("newer, module silent, raw data and solution saved") << true << "silent" << true << silent;
        QTest::newRow("newer, connection lost, nothing saved") << true << "connection lost" << false << lost;
        QTest::newRow("older, refused, nothing saved") << false << "refused" << false << refused;
        QTest::newRow("older, module silent, nothing saved") << false << "silent" << false << silent;
        QTest::newRow("older, module silent, raw data and solution saved") << false << "silent" << true << silent;
        QTest::newRow("older, connection lost, raw data and solution saved")
            << false << "connection lost" << true << lost;
        QTest::newRow("older, keyword server gone, raw data and solution saved")
            << false << "keyword server gone" << true
            << "The connection to the module was lost: the stop was not sent.";
    }
    void stopFailed()
    {
        QFETCH(bool, newer);
        QFETCH(QString, how);
        QFETCH(bool, saving);
        QFETCH(QString, said);
        const quietdevice::ShortIdleBound shortBound;
        if (!newer) {
            forceKeywordPath();
            keyword->setStartLines({"epoch 1\n"});
        }
        loadPage();
        setBranch(newer);
        if (saving)
            clickSaveOptions();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(!showsStart());
        QVERIFY(!enabled("saveSolutionCheck"));
        QProcess* monitor = harness.network()->findChild<QProcess*>();
        QVERIFY(monitor);
        QTRY_COMPARE_WITH_TIMEOUT(monitor->state(), QProcess::Running, 20000);

        // The stop's first exchange with the module on each way.
        const std::string stopStep = newer ? "Navigation.configNtripPolicy" : "Navigation.setMode";
        if (how == "refused") {
            service().script(stopStep, fake::Reply::fail("no"));
        } else if (how == "connection lost") {
            fake::Reply cut = fake::Reply::ok("done");
            cut.closeBeforeEnd = true;
            service().script(stopStep, cut);
        } else if (how == "silent") {
            service().setHandler([](const fake::Request&) { return quietdevice::reply("silent", ""); });
            keyword->setSilent(true);
        } else {
            keyword.reset();
        }
        service().clearRequests();
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("stopBox"), 20000);
        QCOMPARE(harness.property("stopBox", "text").toString(),
                 "A problem encountered: Sensor fusion couldn't be stopped.\n" + said + "\nPlease try again.");
        QVERIFY(!showsStart());
        QVERIFY(!busy());
        QVERIFY(!consoleText(harness).contains("STOPPED!"));
        QVERIFY(!enabled("saveSolutionCheck"));
        QCOMPARE(checked("saveSolutionCheck"), saving);
        QVERIFY(!enabled("saveRawCheck"));
        QVERIFY(!enabled("customerCodeField"));
        QVERIFY(!harness.isVisible("downloadRow"));
        QVERIFY(!harness.isVisible("kmlRow"));
        QVERIFY(!pageValue(harness, "statusPollPaused").toBool());
        QCOMPARE(monitor->state(), QProcess::Running);
        for (const fake::Request& r : service().requests())
            QVERIFY(r.operation() != "Record.extractStream");
        if (keyword) {
            for (const std::string& line : keyword->commandLines())
                QVERIFY2(line.rfind("SENDRAWDATABACK:", 0) != 0, line.c_str());
        }

        // A retry once the module answers again (the user closes the box).
        service().clearScripts();
        service().setHandler(harness.module()->device.handler());
        if (keyword)
            keyword->setSilent(false);
        else
            startKeywordServer();
        QVERIFY(QMetaObject::invokeMethod(harness.find("stopBox"), "close"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kRunTimeoutMs);
        QCOMPARE(consoleText(harness).count("Software STOPPED!"), 1);
        QCOMPARE(monitor->state(), QProcess::NotRunning);
        QVERIFY(enabled("saveSolutionCheck"));
        QVERIFY(enabled("saveRawCheck"));
    }

    // --- one press, one action -----------------------------------------------------

    // Runs started on the module (a positioning mode set) and stopped (its
    // correction link switched off), as the fake saw them.
    int starts()
    {
        int n = 0;
        for (const fake::Request& r : service().requests())
            n += r.operation() == "Navigation.setMode" && r.option("-mode") != "UNMANAGED";
        return n;
    }
    int stops()
    {
        int n = 0;
        for (const fake::Request& r : service().requests())
            n += r.operation() == "Navigation.configNtripPolicy" && r.option("-set") == "OFF";
        return n;
    }

    // A double press on a module that answers at once (the fake on its
    // defaults): the second press, 150, 400 or 700 ms after the first, is no
    // second action: Start does not stop the run it started, Stop does not
    // start a new one. A deliberate press once the button takes presses
    // again does the opposite action.
    void doublePress_data() { addDoublePressRows(); }
    void doublePress()
    {
        QFETCH(bool, onStop);
        QFETCH(int, gapMs);
        loadPage();
        setBranch(true);
        if (onStop) {
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        }
        QCOMPARE(starts(), onStop ? 1 : 0);
        QVERIFY(doublePressStartStop(harness, gapMs));
        // A second start would hold the page busy until the module reports it.
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QCOMPARE(showsStart(), onStop);
        QCOMPARE(consoleText(harness).count("Software STOPPED!"), onStop ? 1 : 0);
        QCOMPARE(starts(), 1);
        QCOMPARE(stops(), onStop ? 1 : 0);
        QVERIFY(!harness.isVisible("startFailureBox"));

        // Once the hold is over, a press is a press.
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart() != onStop, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QCOMPARE(starts(), onStop ? 2 : 1);
        QCOMPARE(stops(), 1);
    }

    // A press made while the stop holds the window (the module is slow to
    // name its role) reaches the page only after the stop: it is no new
    // press, so no new run starts.
    void pressWhileStopHoldsWindow()
    {
        loadPage();
        setBranch(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        fake::Reply slowRole = fake::Reply::ok("KORTU_WIZARD");
        slowRole.silenceMs = 1000;
        service().scriptOnce("Role.get", slowRole);

        QQuickItem* button = harness.item("startStopButton");
        QVERIFY(button);
        const QPointF at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QQuickWindow* window = harness.window();
        fake::FakeModule& fake = service();
        std::atomic<bool> posted{false};
        std::thread presser([&] {
            // While the stop waits for the role, post a press as the window
            // system would queue it.
            for (int i = 0; i < 500 && !posted; ++i) {
                for (const fake::Request& r : fake.requests()) {
                    if (r.operation() == "Role.get") {
                        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                            QCoreApplication::postEvent(window, new QMouseEvent(type, at, at, Qt::LeftButton,
                                                                                type == QEvent::MouseButtonPress
                                                                                    ? Qt::LeftButton
                                                                                    : Qt::NoButton,
                                                                                Qt::NoModifier));
                        posted = true;
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        struct Join {
            std::thread& t;
            ~Join() { t.join(); }
        } join{presser};
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(posted, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!holding(), 20000);
        QVERIFY(showsStart());
        QCOMPARE(consoleText(harness).count("Software STOPPED!"), 1);
        int starts = 0;
        for (const fake::Request& r : service().requests())
            starts += r.operation() == "Navigation.setMode" && r.option("-mode") != "UNMANAGED";
        QCOMPARE(starts, 1);
    }

    // --- a module that does not answer ----------------------------------------------

    // The module takes the requests but does not answer (says nothing, never
    // ends its reply, or goes quiet in the middle of it), on Stop, and on
    // Start while the solution settings are read and written. Events posted
    // every 150 ms all along are each taken within a moment, while the step
    // waits and afterwards, when the page's status poll meets the same
    // module; the step ends after one bound with its failure said (never as
    // a refusal). Bounds are cut to 2 s here.
    void quietModuleKeepsPageAnswering_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("onStop");
        for (const char* how : {"silent", "never ending", "stalled mid-reply"}) {
            QTest::newRow(qPrintable(QString("%1, Start").arg(how))) << QString(how) << false;
            QTest::newRow(qPrintable(QString("%1, Stop").arg(how))) << QString(how) << true;
        }
    }
    void quietModuleKeepsPageAnswering()
    {
        QFETCH(QString, how);
        QFETCH(bool, onStop);
        const quietdevice::ShortIdleBound shortBound;
        const fake::Reply quiet = quietdevice::reply(how, "done");
        loadPage();
        setBranch(true);
        if (onStop) {
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 1"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
            for (const char* op : {"Navigation.configNtripPolicy", "Record.setMode", "Navigation.setMode", "Role.get",
                                   "SYS.ping", "SYS.temperature", "CAN.getStatus"})
                service().script(op, quiet);
        } else {
            service().script("Navigation.TUK.properties", quiet);
        }
        TurnProbe probe;
        QTRY_VERIFY_WITH_TIMEOUT(!harness.property("startStopButton", "holding").toBool(), 20000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(harness.click("startStopButton"));
        const qint64 clickTook = clock.elapsed();
        const char* const box = onStop ? "stopBox" : "settingsRefusedBox";
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible(box), 60000);
        const qint64 ended = clock.elapsed();
        const qint64 duringStep = probe.longestMs();
        // The page's status poll meets the quiet module (a tick every 3 s).
        QTest::qWait(4000);
        probe.stop();
        qInfo("%s: the press returned after %lld ms, the step ended after %lld ms; the loop answered within %lld ms "
              "during the step, %lld ms in all (%d turns)",
              QTest::currentDataTag(), clickTook, ended, duringStep, probe.longestMs(), probe.taken());
        QVERIFY2(quietdevice::keptTurning(probe.longestMs()), qPrintable(QString::number(probe.longestMs())));
        QVERIFY(probe.taken() > 10);
        QVERIFY(!busy());
        QCOMPARE(showsStart(), !onStop);
        if (!onStop) {
            const QString said = harness.property(box, "text").toString();
            QVERIFY2(said.startsWith("The module did not answer"), qPrintable(said));
            QVERIFY2(!consoleText(harness).contains("refused"), qPrintable(consoleText(harness)));
        } else {
            // The module answers again: a second Stop stops the run.
            service().clearScripts();
            QVERIFY(QMetaObject::invokeMethod(harness.find(box), "close"));
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        }
    }

    // --- coming back to a run -------------------------------------------------------

    // Start, Back, Forward: the page shows the run going (Stop, its options,
    // the autostart box as the user left it, the console again); Stop stops
    // the module's run, prints "STOPPED!" and fetches that run's recordings.
    void comeBackToRunningRun()
    {
        QString dataset;
        startJobPathRun(dataset);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);

        QVERIFY(harness.click("backArrow"));
        QVERIFY(harness.waitForPage("SelectionPage7_KORTU_Apriori.qml", 10000));
        QTRY_VERIFY(harness.isVisible("forwardArrow"));
        // The module's mode now names a positioning mode, as an autostart would.
        QCOMPARE(harness.module()->device.state().navigationMode, std::string("TUK_1D_RTCM"));
        harness.module()->device.modify([](fake::DeviceState& s) { s.attachOutput = {"epoch 2\n"}; });
        QVERIFY(harness.click("forwardArrow"));
        QVERIFY(harness.waitForPage(kPage, 10000));

        QVERIFY(!showsStart());
        QVERIFY(checked("saveRawCheck"));
        QVERIFY(checked("saveSolutionCheck"));
        QVERIFY(!enabled("saveRawCheck"));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("epoch 2"), 10000);
        // The version poll reports the module's positioning mode: the box
        // still shows what the user set.
        QTRY_VERIFY_WITH_TIMEOUT(harness.network()->property("AustartActiv").toBool(), 15000);
        QVERIFY(!checked("autostartCheck"));
        // For a look by eye (the window draws only under Xvfb).
        const QImage shot = harness.window()->grabWindow();
        if (!shot.isNull())
            shot.save(screens::screensDir() + "/live_run_resumed.png");

        const QByteArray solution = solutionLog(3, 47.5, 9.5);
        harness.module()->device.modify([&](fake::DeviceState& s) {
            s.datasets[dataset.toStdString()]["TUK_solution.bin"] = solution.toStdString();
        });
        QSignalSpy completed(harness.network(), SIGNAL(transmission_RawData_completed(bool)));
        stopAndWaitReady();
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toBool(), true);
        QVERIFY(consoleText(harness).contains("Software STOPPED!"));
        QCOMPARE(harness.module()->device.state().navigationMode, std::string("UNMANAGED"));
        QCOMPARE(harness.module()->device.state().recorderMode, std::string("OFF"));
        const QString folder = PageHarness::dataFolder() + "/output_data/" + dataset;
        QCOMPARE(readAll(folder + "/TUK_solution.bin"), solution);
        QVERIFY(readAll(folder + "/TUKinKML_solution.kml").contains(kmlPoint(9.5, 47.5)));
        int starts = 0;
        for (const fake::Request& r : service().requests())
            starts += r.operation() == "Record.setMode" && r.option("-mode") != "OFF";
        QCOMPARE(starts, 1);
    }

    // --- refusals -------------------------------------------------------------------

    // The module refuses the run's correction stream: the page says what it
    // refused and starts nothing.
    void correctionStreamRefused()
    {
        harness.module()->device.failKey("ntripConfig");
        loadPage();
        setBranch(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(harness.isVisible("startRefusedBox"), 10000);
        QVERIFY(harness.property("startRefusedBox", "text").toString().endsWith(
            "\nThe module refused the correction stream: injected failure for ntripConfig"));
        QVERIFY(showsStart());
        QVERIFY(!busy());
        QVERIFY(enabled("saveRawCheck"));
        for (const fake::Request& r : service().requests()) {
            QVERIFY(r.operation() != "Record.setMode");
            QVERIFY(r.operation() != "Navigation.setMode");
        }
    }

    // The console cannot follow the run: it says so; after Stop nothing asks
    // for the console any more.
    void attachFailsAndEndsWithStop()
    {
        harness.module()->device.failCommand("Navigation.attach");
        loadPage();
        setBranch(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains(
                                     "Cannot attach to the output of the sensor fusion on the module; trying again.\n"),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 20000);
        auto attaches = [&] {
            int n = 0;
            for (const fake::Request& r : service().requests())
                n += r.operation() == "Navigation.attach";
            return n;
        };
        const int atStop = attaches();
        // Two status polls later (3 s apart) the job would have asked twice more.
        auto polls = [&] {
            int n = 0;
            for (const fake::Request& r : service().requests())
                n += r.operation() == "SYS.ping";
            return n;
        };
        const int pollsAtStop = polls();
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= pollsAtStop + 2, 15000);
        QVERIFY(attaches() <= atStop + 1);
        QCOMPARE(consoleText(harness).count("Cannot attach"), 1);
    }

    // --- console ------------------------------------------------------------------

    // An all-day run keeps the console below one million characters.
};

QTEST_MAIN(TestPagesRunLive)
#include "tst_pages_run_live.moc"
