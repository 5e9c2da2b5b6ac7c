// The post-processing start page: option file for the chosen data set, the
// local positioning software (a stub) started and stopped, its console, and
// the KML export of the solution log once the run has ended.
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "runpages_support.h"

using namespace runpages;

namespace {

const char* const kPage = "SelectionPage6_POST_Start_TUK.qml";
// A run's start or end on a machine whose cores are all busy.
constexpr int kSettleMs = 30000;

// Stand-in for the one-antenna local software: says how it was started, and
// when asked to end it first takes a moment and then writes the solution log
// (from "sol.src" of its working folder) to the option file's second output,
// as a program does that flushes its last epochs on the way out.
const char* const kSlowEndingStub =
    "#!/bin/sh\n"
    "sol=$(sed -n 's/^outstr2-path *=\\(output_data\\/.*\\)$/\\1/p' configs/ZELVO.conf)\n"
    "finish() { sleep 1; [ -n \"$sol\" ] && cp sol.src \"$sol\"; echo 'stub: ended'; exit 0; }\n"
    "trap finish TERM\n"
    "echo \"stub: args: $*\"\n"
    "while :; do sleep 0.05; done\n";

}  // namespace

class TestPagesRunPost : public QObject {
    Q_OBJECT

    PageHarness harness;
    QTemporaryDir recordings;

    bool busy() { return pageValue(harness, "busy").toBool(); }
    bool showsStart() { return pageValue(harness, "showsStart").toBool(); }
    bool localRunRunning() { return harness.io()->property("b_tukSoftwareRunning").toBool(); }
    // The page has settled on a run that goes (it said so on the console) or
    // on one that has ended (the program is gone, nothing pending): a state
    // that no longer changes by itself.
    bool settledAs(bool running)
    {
        if (busy() || localRunRunning() != running || showsStart() == running)
            return false;
        return !running || consoleText(harness).contains("stub: args");
    }

    QString recording(const QString& name) const { return recordings.path() + "/" + name; }

    void installStub()
    {
        const QString program = PageHarness::dataFolder() + "/bin/unix_tuk_x64_1D_RTCM_mGNSS";
        QVERIFY(writeFile(program, kSlowEndingStub));
        QVERIFY(QFile::setPermissions(program,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // One antenna: the first rover log and the correction log are chosen.
    void loadWithDataSet(bool complete)
    {
        QVERIFY2(harness.load(kPage), qPrintable(harness.lastError()));
        evaluate(harness, "GlobalVariables.kortu_att_dim = 1");
        const QString rover = QUrl::fromLocalFile(recording("LOGrover0.ubx")).toString();
        const QString vrs = complete ? QUrl::fromLocalFile(recording("LOGvrs.osr")).toString() : QString();
        evaluate(harness, QString("GlobalVariables.paths_files = ['%1', 'undefined', 'undefined', 'undefined', '%2']")
                              .arg(rover, vrs));
    }

    // A run that saves its solution from `log`, started and under way; its
    // run folder's stamp goes to `stamp`.
    void startSavingRun(const QByteArray& log, QString& stamp)
    {
        QVERIFY(writeFile(PageHarness::dataFolder() + "/sol.src", log));
        loadWithDataSet(true);
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("stub: args: -tp 2"), 10000);
        stamp = pageValue(harness, "runStamp").toString();
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY(recordings.isValid());
        QVERIFY(writeFile(recording("LOGrover0.ubx"), "rover"));
        QVERIFY(writeFile(recording("LOGvrs.osr"), "vrs"));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        installStub();
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // Start, console, stop, and an export that reads the log only after the
    // local run has written its last epochs and ended.
    void runAndExportAfterTheEnd()
    {
        const QByteArray log = solutionLog(6, 46.5, 7.25);
        QVERIFY(writeFile(PageHarness::dataFolder() + "/sol.src", log));
        loadWithDataSet(true);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(harness, "GlobalVariables.rtcmExamplePaths_Global.length").toInt() >= 1,
                                 3000);
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(harness.setText("customerCodeField", "5"));

        QVERIFY(pressStartStop(harness));
        QVERIFY(!showsStart());
        const QString stamp = pageValue(harness, "runStamp").toString();
        QVERIFY(QRegularExpression("^\\d{8}_\\d{4}$").match(stamp).hasMatch());
        const QString conf = QString::fromUtf8(readAll(PageHarness::dataFolder() + "/configs/ZELVO.conf"));
        QVERIFY(conf.contains("inpstr1-path       =" + recording("LOGrover0.ubx") + "\n"));
        QVERIFY(conf.contains("inpstr4-path       =" + recording("LOGvrs.osr") + "\n"));
        QVERIFY(conf.contains("outstr2-path       =output_data/" + stamp + "/TUK_solution.bin\n"));
        QVERIFY(conf.contains("customer_code =5 "));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("stub: args: -tp 2"), 10000);
        QVERIFY(consoleText(harness).startsWith("Zelvo RTK Position- and Attitude Output:\n\n"));
        QVERIFY(!harness.property("saveSolutionCheck", "enabled").toBool());
        QVERIFY(!harness.property("rateSlider", "enabled").toBool());

        QSignalSpy lineCount(harness.find("kml"), SIGNAL(sendCompleteLineCount(int)));
        bool runningAtExport = true;
        connect(harness.find("kml"), SIGNAL(sendCompleteLineCount(int)), this, SLOT(noteExport()));
        m_runningAtExport = &runningAtExport;
        QVERIFY(pressStartStop(harness));
        QVERIFY(showsStart());
        QVERIFY(busy());
        QVERIFY(harness.isVisible("kmlRow"));
        QVERIFY(consoleText(harness).endsWith("KML-File is converting..."));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(lineCount.count() >= 1);
        QVERIFY(!runningAtExport);
        m_runningAtExport = nullptr;

        const QString folder = PageHarness::dataFolder() + "/output_data/" + stamp;
        QCOMPARE(readAll(folder + "/TUK_solution.bin"), log);
        QVERIFY(readAll(folder + "/TUKinKML_solution.kml").contains(kmlPoint(7.25, 46.5)));
        QVERIFY(consoleText(harness).endsWith("\nZelvo RTK Position- and Attitude Solution as KML-File is created! "
                                              "It holds 6 positions.\n"));
        QCOMPARE(harness.property("kmlRow", "value").toDouble(), 1.0);
    }

    // A run whose solution log holds nothing to show: the console says so
    // instead of announcing a created KML-File.
    void exportOfALogWithoutPositions_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty log") << QByteArray("") << "The solution log is empty.\n";
        QTest::newRow("no epoch marked for export")
            << QByteArray("\xb5\x62\x02\xe0 not a frame\n").repeated(50)
            << "The solution log holds no position to export.\n";
    }
    void exportOfALogWithoutPositions()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, said);
        QString stamp;
        startSavingRun(log, stamp);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY2(consoleText(harness).endsWith(
                     "\nZelvo RTK Position- and Attitude Solution as KML-File couldn't be created! " + said),
                 qPrintable(consoleText(harness).right(200)));
        QVERIFY(!QFileInfo::exists(PageHarness::dataFolder() + "/output_data/" + stamp + "/TUKinKML_solution.kml"));
    }

    // No positioning program on the PC: the page says so and stays a start
    // page with its options live (it once turned into a stop button and said
    // nothing).
    void missingProgramIsSaid()
    {
        const QString program = PageHarness::dataFolder() + "/bin/unix_tuk_x64_1D_RTCM_mGNSS";
        QVERIFY(QFile::remove(program));
        loadWithDataSet(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY(harness.isVisible("programBox"));
        QCOMPARE(harness.property("programBox", "title").toString(), QString("Zelvo-Wizard couldn't start sensor fusion"));
        QCOMPARE(harness.property("programBox", "text").toString(),
                 "A problem encountered: The positioning program was not found: " + program);
        QVERIFY(showsStart());
        QVERIFY(!busy());
        for (const char* option : {"saveSolutionCheck", "odoUsbCheck", "odoCanCheck", "customerCodeField"})
            QVERIFY2(harness.property(option, "enabled").toBool(), option);
        QVERIFY(!localRunRunning());
        for (QProcess* p : harness.io()->findChildren<QProcess*>())
            QCOMPARE(p->state(), QProcess::NotRunning);
    }

    // Stop, and Start pressed again while the earlier local run still takes
    // its time to end: no start goes missing behind a Stop face (the program
    // cannot start twice); the page waits for the end, then Start starts.
    void startWhileEarlierRunEnds()
    {
        const QString program = PageHarness::dataFolder() + "/bin/unix_tuk_x64_1D_RTCM_mGNSS";
        QVERIFY(writeFile(program, "#!/bin/sh\n"
                                   "echo start >> runs.log\n"
                                   "trap 'while [ ! -e may-end ]; do sleep 0.05; done; "
                                   "echo end >> runs.log; exit 0' TERM\n"
                                   "echo \"stub: args: $*\"\n"
                                   "while :; do sleep 0.05; done\n"));
        const QString runs = PageHarness::dataFolder() + "/runs.log";
        const QString mayEnd = PageHarness::dataFolder() + "/may-end";
        QFile::remove(mayEnd);
        loadWithDataSet(true);
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("stub: args"), 10000);
        QVERIFY(pressStartStop(harness));
        QVERIFY(showsStart());
        // As soon as the button takes presses again, while the run still
        // ends: it ends only once the test lets it.
        QVERIFY(pressStartStop(harness));
        QCOMPARE(readAll(runs), QByteArray("start\n"));
        QVERIFY(localRunRunning());
        QVERIFY(writeFile(mayEnd, QByteArray()));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(runs), QByteArray("start\nend\n"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY2(showsStart(), "Stop is shown while nothing runs");
        QVERIFY(!localRunRunning());

        QVERIFY(pressStartStop(harness));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(runs), QByteArray("start\nend\nstart\n"), 10000);
        QVERIFY(!showsStart());
        QVERIFY(localRunRunning());
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(!localRunRunning() && !busy(), 10000);
    }

    // Leaving the page during a run: the local software is asked to end and
    // writes its last epochs (it was once killed on the spot, its solution
    // log cut).
    void leavingDuringARunLetsItFinish()
    {
        const QByteArray log = solutionLog(4, 46.5, 7.25);
        QString stamp;
        startSavingRun(log, stamp);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(harness.click("backArrow"));
        QVERIFY(harness.waitForPage("SelectionPage5_POST_Apriori.qml"));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(PageHarness::dataFolder() + "/output_data/" + stamp + "/TUK_solution.bin"),
                                  log, 10000);
    }

    // A data set that does not fit: the box, nothing started.
    void incompleteDataSet()
    {
        loadWithDataSet(false);
        QVERIFY(pressStartStop(harness));
        QVERIFY(harness.isVisible("datasetBox"));
        QCOMPARE(harness.property("datasetBox", "text").toString(),
                 QString("A problem encountered: The user input settings for the datasets do not fit together. "
                         "\nPlease prove your settings."));
        QVERIFY(showsStart());
        QVERIFY(!localRunRunning());
        QCOMPARE(pageValue(harness, "runStamp").toString(), QString("0"));
    }

    // Binary and NMEA output: no solution file, so no export at the stop;
    // and a second click stops what the first started.
    void nmeaOutputExportsNothing()
    {
        loadWithDataSet(true);
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(harness.click("nmeaRadio"));
        QVERIFY(!harness.property("saveSolutionCheck", "checked").toBool());
        QVERIFY(!harness.property("saveSolutionCheck", "enabled").toBool());
        QVERIFY(pressStartStop(harness));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("stub: args"), 10000);
        QVERIFY(readAll(PageHarness::dataFolder() + "/configs/ZELVO.conf").contains("TUK-output_options =2"));
        QVERIFY(pressStartStop(harness));
        QVERIFY(showsStart());
        QVERIFY(!harness.isVisible("kmlRow"));
        // Busy only until the local run has ended: no export follows.
        QTRY_VERIFY_WITH_TIMEOUT(!localRunRunning(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
        QVERIFY(!harness.isVisible("kmlRow"));
        QVERIFY(!consoleText(harness).contains("KML"));
    }

    // A double press: the second press, 150, 400 or 700 ms after the first,
    // is no second action: Start does not end the local run it started, Stop
    // does not start a new one. A deliberate press once the button takes
    // presses again does the opposite action. The stand-in program notes
    // each start and end in "runs.log".
    void doublePress_data() { addDoublePressRows(); }
    void doublePress()
    {
        QFETCH(bool, onStop);
        QFETCH(int, gapMs);
        const QString program = PageHarness::dataFolder() + "/bin/unix_tuk_x64_1D_RTCM_mGNSS";
        QVERIFY(writeFile(program, "#!/bin/sh\n"
                                   "echo start >> runs.log\n"
                                   "trap 'echo end >> runs.log; exit 0' TERM\n"
                                   "echo \"stub: args: $*\"\n"
                                   "while :; do sleep 0.05; done\n"));
        const QString runs = PageHarness::dataFolder() + "/runs.log";
        loadWithDataSet(true);
        if (onStop) {
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(consoleText(harness).contains("stub: args"), 10000);
        }
        QVERIFY(doublePressStartStop(harness, gapMs));
        // The program has said how it ended, or has been started and said so,
        // and the page has settled on it.
        const QByteArray first = onStop ? "start\nend\n" : "start\n";
        QTRY_VERIFY_WITH_TIMEOUT(settledAs(!onStop) && readAll(runs) == first, kSettleMs);

        // Once the hold is over, a press is a press.
        QVERIFY(pressStartStop(harness));
        const QByteArray then = onStop ? "start\nend\nstart\n" : "start\nend\n";
        QTRY_VERIFY_WITH_TIMEOUT(settledAs(onStop) && readAll(runs) == then, kSettleMs);
        // Nothing left running: its end would be noted in the next case's folder.
        if (onStop) {
            QVERIFY(pressStartStop(harness));
            QTRY_VERIFY_WITH_TIMEOUT(settledAs(false), kSettleMs);
        }
    }

public slots:
    void noteExport()
    {
        if (m_runningAtExport)
            *m_runningAtExport = localRunRunning();
    }

private:
    bool* m_runningAtExport = nullptr;
};

QTEST_MAIN(TestPagesRunPost)
#include "tst_pages_run_post.moc"
