// The local positioning run and the monitor as child processes (stub
// scripts stand in for both), and the small utilities of the file object.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "fileio_support.h"

using namespace support;

namespace {

// While it lives, collects Qt's warning for a program that ~QProcess kills
// (SIGKILL) on the spot.
class DestroyedWhileRunning {
public:
    // Clears the list before installing the handler, so that a second data row does not inherit
    // warnings from the first. The previous handler is kept in a static, which means two objects
    // of this class must not overlap in time: the inner one would save note itself as the previous
    // handler, and note would then call itself without end.
    DestroyedWhileRunning()
    {
        s_messages.clear();
        s_previous = qInstallMessageHandler(note);
    }
    ~DestroyedWhileRunning() { qInstallMessageHandler(s_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Static because Qt takes a plain function pointer as message handler; for the same reason the
    // list and the previous handler are static members.
    static void note(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains("Destroyed while process"))
            s_messages << message;
        // Passes the message on whether or not it matched, so the test log still shows it and the
        // handling of fatal messages by the test framework stays in force.
        s_previous(type, context, message);
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

// Writes a script that can be executed directly, creating its folder first. The chain stops at the
// first failing step and returns false, so a short write never gets as far as the execute
// permission. The file closes when f leaves scope, before the caller can start it; Linux refuses
// to execute a file that is still open for writing.
bool writeProgram(const QString& path, const QByteArray& script)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(script) == script.size() &&
           f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// True once the process no longer exists or is a zombie. A child that has ended but has not been
// waited for keeps its /proc entry, and its stat line then reads like "4711 (sh) Z 4700 ...",
// which is why ") Z " is searched for. The closing bracket ties the Z to the state field that
// follows the program name.
bool gone(qint64 pid)
{
    return !QFileInfo::exists(QString("/proc/%1/cmdline").arg(pid)) ||
           readAll(QString("/proc/%1/stat").arg(pid)).contains(") Z ");
}

}  // namespace

// Runs FileIO against two folders: the positioning program is looked up below dataFolder(), the
// monitor below the application folder, for which m_appDir stands. A typical test installs scripts
// in both places, saves an option file, which decides the program to start, and then calls
// start_Zelvo_TUK_Software. The children run on their own time, so results are awaited with signal
// spies and QTRY macros, and the monitor is observed through the log file its script writes.
class TestLocalRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_appDir;

    QString monitorLog() const { return m_appDir.path() + "/monitor.log"; }
    // The antenna count is part of the file name: 2 gives unix_tuk_x64_2D_RTCM_mGNSS in the bin
    // folder.
    QString tukPath(int antennas) const
    {
        return dataFolder() + QString("/bin/unix_tuk_x64_%1D_RTCM_mGNSS").arg(antennas);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. Emptying the
    // application folder removes the old monitor.log; a leftover one would satisfy the waits for
    // "cwd:" before the new monitor has started.
    void init()
    {
        resetDocuments();
        QDir(m_appDir.path()).removeRecursively();
        QDir().mkpath(m_appDir.path());
    }

    void twoAntennaRunStartsItsProgramAndTheMonitor()
    {
        FileIO io;
        prepare(io);
        io.setApplicationDir(m_appDir.path());
        QVERIFY(installStub("tuk_stub.sh", tukPath(2)));
        QVERIFY(installStub("tuk_stub.sh", tukPath(1)));  // must not be the one started
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));

        // The save has to come before the start, because the saved antenna count selects the
        // program. The expected output folder further down carries the same stamp.
        QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
        QCOMPARE(io.property("start_executable").toInt(), 5);

        QStringList console;
        // Connected before the start so that no early output is lost. The chunks are kept one by
        // one because the property is later compared with the last of them.
        connect(&io, &FileIO::consoleOutputTUK, this, [&console](const QString& chunk) { console << chunk; });
        io.start_Zelvo_TUK_Software();

        const QString expectedLog = QString("output_data/%1/TUK_solution.bin").arg(kFixedStamp);
        // The chunks are joined before the search, since a pipe may split the text at any
        // position, even inside a line. This line of output is awaited first; the checks on the
        // copy below then need no waits of their own.
        QTRY_VERIFY_WITH_TIMEOUT(console.join(QString()).contains("tuk stub: wrote " + expectedLog), 30000);
        const QString all = console.join(QString());
        // The program is given the antenna count as argument, and its working directory is the
        // data folder, which is what makes the relative output_data path work.
        QVERIFY(all.contains("tuk stub: args: -tp 2\n"));
        QVERIFY(all.contains("tuk stub: cwd: " + dataFolder() + "\n"));
        QVERIFY(all.contains("tuk stub: on stderr\n"));  // merged channels
        QVERIFY(all.contains(QString::fromUtf8("tuk stub: \xc3\xa9tat pr\xc3\xaat\n")));  // UTF-8 whatever the locale
        // The property holds the newest chunk, not the text collected so far.
        QCOMPARE(io.property("consoleOutputTUK").toString(), console.last());
        QVERIFY(QFileInfo::exists(dataFolder() + "/" + expectedLog));

        // The monitor is a separate process and may be slower than the positioning program, so its
        // log gets its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).contains("cwd:"), 30000);
        // An exact comparison: the monitor gets no arguments and starts in the application folder.
        // canonicalPath resolves symbolic links in the temporary path, because the working
        // directory a process reports can be the resolved one.
        QCOMPARE(readAll(monitorLog()), ("args:\ncwd:" + QDir(m_appDir.path()).canonicalPath() + "\n").toUtf8());

        // A second start while both run starts nothing new.
        QList<qint64> pids;
        // The process IDs are compared instead of the number of children, because a restart within
        // the same QProcess object would leave the number unchanged.
        for (QProcess* p : io.findChildren<QProcess*>())
            pids << p->processId();
        io.start_Zelvo_TUK_Software();
        QList<qint64> pidsAfter;
        for (QProcess* p : io.findChildren<QProcess*>())
            pidsAfter << p->processId();
        QCOMPARE(pidsAfter, pids);

        // One call ends both programs. Their last lines show that they were asked to terminate and
        // had time to react; a killed script could not have written them.
        io.kill_Zelvo_TUK_Software();
        QTRY_VERIFY_WITH_TIMEOUT(console.join(QString()).contains("tuk stub: terminated"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).endsWith("terminated\n"), 30000);
    }

    // Leaving the page destroys the object and with it the programs it started.
    void programsEndWithTheObject()
    {
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));
        QVERIFY(installStub("tuk_stub.sh", tukPath(1)));
        // Declared outside the block because the QProcess that knows the number is destroyed
        // together with io.
        qint64 tukPid = 0;
        {
            FileIO io;
            prepare(io);
            io.setApplicationDir(m_appDir.path());
            OptionFile::PostProc v = postTwoAntennas();
            // One antenna instead of two, so the 1D program is expected here.
            v.antennas = 1;
            QCOMPARE(savePostProc(io, v), QString(kFixedStamp));
            QSignalSpy console(&io, &FileIO::consoleOutputTUK);
            io.start_Zelvo_TUK_Software();
            // The first output proves that the script is really running. Without this wait the
            // object could be destroyed before there was a program to end.
            QVERIFY(console.wait(10000));
            QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).contains("cwd:"), 30000);
            const QList<QProcess*> processes = io.findChildren<QProcess*>();
            for (QProcess* p : processes) {
                if (p->program().endsWith("unix_tuk_x64_1D_RTCM_mGNSS"))
                    tukPid = p->processId();
            }
        }
        // Guards the next check: with 0 the path would be /proc/0/cmdline, which does not exist,
        // and the test would pass without having looked at a process.
        QVERIFY(tukPid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QString("/proc/%1/cmdline").arg(tukPid)) ||
                                     readAll(QString("/proc/%1/stat").arg(tukPid)).contains(") Z "),
                                 10000);
    }

    // Leaving the page during a run: the programs are asked to end and get
    // the time to do so (the positioning software finishes its solution log);
    // only one that ignores the request is killed, after the bound. They
    // were once killed on the spot, leaving a cut solution log.
    void leavingEndsTheProgramsGently_data()
    {
        QTest::addColumn<bool>("ignoresTerminate");
        QTest::newRow("ends on terminate") << false;
        QTest::newRow("ignores terminate") << true;
    }
    // The inner block plays the page: its closing brace destroys io while both programs run. What
    // happens to them is checked afterwards from outside, through the process ID, the monitor log
    // and the file tuk.ended.
    void leavingEndsTheProgramsGently()
    {
        QFETCH(bool, ignoresTerminate);
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));
        // The first script ignores SIGTERM. The second needs 0.3 s after the signal before it
        // writes tuk.ended, so a kill that follows at once would leave no such file.
        const QByteArray trap = ignoresTerminate ? "trap '' TERM\n"
                                                 : "trap 'sleep 0.3; echo done > tuk.ended; exit 0' TERM\n";
        // "started" is printed after the trap is set, so the first console output also tells that
        // the signal is handled as intended. The loop sleeps in steps of 0.05 s because a shell
        // runs its trap only after the current command has ended.
        QVERIFY(writeProgram(tukPath(2), "#!/bin/sh\n" + trap + "echo started\nwhile :; do sleep 0.05; done\n"));
        // Must exist before the block, since the warning would be issued during the destruction of
        // io at its end.
        DestroyedWhileRunning killedAtOnce;

        qint64 tukPid = 0;
        {
            FileIO io;
            prepare(io);
            io.setApplicationDir(m_appDir.path());
            QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
            QSignalSpy console(&io, &FileIO::consoleOutputTUK);
            io.start_Zelvo_TUK_Software();
            QVERIFY(console.wait(10000));
            QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).contains("cwd:"), 30000);
            for (QProcess* p : io.findChildren<QProcess*>()) {
                // The monitor is a child of io as well, so the program path has to pick the right
                // process.
                if (p->program() == tukPath(2))
                    tukPid = p->processId();
            }
        }
        QVERIFY(tukPid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).endsWith("terminated\n"), 30000);
        // Checked just for the script that reacts; the other one never writes the file. It lies in
        // the data folder, the working directory of the run.
        if (!ignoresTerminate)
            QTRY_COMPARE_WITH_TIMEOUT(readAll(dataFolder() + "/tuk.ended"), QByteArray("done\n"), 30000);
        // A script that ignores the request lives until the bound has passed, so the wait is the
        // bound plus 10 s of reserve.
        QTRY_VERIFY_WITH_TIMEOUT(gone(tukPid), FileIO::kTerminateBoundMs + 10000);
        // An empty list means that no QProcess was destroyed with its program still running, also
        // in the row where the program had to be killed.
        QCOMPARE(killedAtOnce.messages(), QStringList());
    }

    // No positioning program on the PC (or one that does not run here): the
    // page is told which one, and nothing runs, not even the monitor. The
    // start once went ahead silently, as if the run had begun.
    void programThatCannotStartIsReported_data()
    {
        QTest::addColumn<QByteArray>("program");  // empty: none there
        QTest::addColumn<QString>("reason");
        // The two rows fail at different points: here there is no file to start, while in the next
        // row the file exists and is executable, but the system cannot find the interpreter named
        // in its first line. The page gets a different text for each.
        QTest::newRow("missing") << QByteArray() << "The positioning program was not found: ";
        QTest::newRow("not a program for this system")
            << QByteArray("#!/no/such/interpreter\n") << "The positioning program could not be started: ";
    }
    void programThatCannotStartIsReported()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, reason);
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));
        // For the missing row nothing is written; init has already reset the folders.
        if (!program.isEmpty())
            QVERIFY(writeProgram(tukPath(2), program));
        FileIO io;
        prepare(io);
        io.setApplicationDir(m_appDir.path());
        QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
        // Created before the start, because a missing file could be reported within the call
        // itself.
        QSignalSpy notStarted(&io, &FileIO::tukSoftwareNotStarted);
        io.start_Zelvo_TUK_Software();
        // A failed start may be announced later, hence the wait. The count has to be exactly 1, so
        // one failure must not be reported twice.
        QTRY_COMPARE_WITH_TIMEOUT(notStarted.count(), 1, 30000);
        QCOMPARE(notStarted.at(0).at(0).toString(), reason + tukPath(2));
        // Waits for the monitor too, so that its log is final when it is read below.
        for (QProcess* p : io.findChildren<QProcess*>())
            QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 30000);
        // Two courses are accepted: the monitor never got as far as its first log line, or it did
        // and was then asked to end. A log that stops after "cwd:" fails.
        QVERIFY(!readAll(monitorLog()).contains("cwd:") || readAll(monitorLog()).endsWith("terminated\n"));
        QCOMPARE(io.property("b_tukSoftwareRunning").toBool(), false);
    }

    // The post-processing page exports only after the run has ended: the
    // object says when it has, also for a program that ignores SIGTERM.
    void runningFlagFollowsTheRun_data()
    {
        QTest::addColumn<bool>("ignoresTerminate");
        QTest::newRow("ends on terminate") << false;
        QTest::newRow("ignores terminate") << true;
    }

    // The flag is tested through its signal and its property: one change to true at the start, one
    // to false at the end, and none in between.
    void runningFlagFollowsTheRun()
    {
        QFETCH(bool, ignoresTerminate);
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));
        if (ignoresTerminate) {
            QDir().mkpath(dataFolder() + "/bin");
            QFile f(tukPath(2));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("#!/bin/sh\ntrap '' TERM\necho started\nwhile :; do sleep 0.05; done\n");
            // Closing flushes the script to disk and releases the file, which could not be
            // executed while open for writing.
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        } else {
            QVERIFY(installStub("tuk_stub.sh", tukPath(2)));
        }
        FileIO io;
        prepare(io);
        io.setApplicationDir(m_appDir.path());
        QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
        QCOMPARE(io.property("b_tukSoftwareRunning").toBool(), false);

        QSignalSpy running(&io, &FileIO::tukSoftwareRunningChanged);
        QSignalSpy console(&io, &FileIO::consoleOutputTUK);
        io.start_Zelvo_TUK_Software();
        // Output from the script means that the start is complete, so the flag can be compared
        // directly afterwards.
        QVERIFY(console.wait(10000));
        QCOMPARE(io.property("b_tukSoftwareRunning").toBool(), true);
        QCOMPARE(running.count(), 1);
        QCOMPARE(running.at(0).at(0).toBool(), true);

        io.kill_Zelvo_TUK_Software();
        // Waits for the second change instead of reading the flag right after the call, because
        // the call only begins the ending. The script that ignores SIGTERM is gone no sooner than
        // the bound, so the limit is measured from there.
        QTRY_COMPARE_WITH_TIMEOUT(running.count(), 2, FileIO::kTerminateBoundMs + 10000);
        QCOMPARE(running.at(1).at(0).toBool(), false);
        QCOMPARE(io.property("b_tukSoftwareRunning").toBool(), false);
    }

    // Neither program is installed here. Quiet refers to the console output; the message about the
    // missing program has its own test above.
    void missingProgramsFailQuietly()
    {
        FileIO io;
        prepare(io);
        io.setApplicationDir(m_appDir.path());
        QCOMPARE(savePostProc(io, postThreeAntennasCan()), QString(kFixedStamp));
        QSignalSpy console(&io, &FileIO::consoleOutputTUK);
        io.start_Zelvo_TUK_Software();
        const QList<QProcess*> processes = io.findChildren<QProcess*>();
        // Both QProcess objects exist although nothing could be started, so a missing program is
        // not to be recognised by a missing child object.
        QCOMPARE(processes.size(), 2);
        for (QProcess* p : processes)
            QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 30000);
        QCOMPARE(console.count(), 0);
        QCOMPARE(io.property("consoleOutputTUK").toString(), QString());
        // Stopping must also be accepted when nothing runs.
        io.kill_Zelvo_TUK_Software();
    }

    // After a calibration file no local program fits; the monitor still starts.
    void calibrationStartsOnlyTheMonitor()
    {
        FileIO io;
        prepare(io);
        io.setApplicationDir(m_appDir.path());
        // The programs for one, two and three antennas are all present, so the silent console
        // cannot be explained by a missing file.
        for (int n = 1; n <= 3; ++n)
            QVERIFY(installStub("tuk_stub.sh", tukPath(n)));
        QVERIFY(installStub("monitor_stub.sh", m_appDir.path() + "/bin/Zelvo_GUI.App"));
        QCOMPARE(saveCalibration(io, {false, "", "", {}}), QString(kFixedStamp));
        QSignalSpy console(&io, &FileIO::consoleOutputTUK);
        io.start_Zelvo_TUK_Software();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).contains("cwd:"), 30000);
        // Checked after the monitor has logged its start, which gives a wrongly started
        // positioning program time to print something.
        QCOMPARE(console.count(), 0);
        io.kill_Zelvo_TUK_Software();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(monitorLog()).endsWith("terminated\n"), 30000);
    }

    // The Windows executable is the marker, even on Linux: the two unix programs together do not
    // make post-processing available, the single .exe does.
    void postProcessingOfferedOnlyWithTheMarker_data()
    {
        QTest::addColumn<QStringList>("binFiles");
        QTest::addColumn<bool>("available");
        QTest::newRow("no bin folder") << QStringList{} << false;
        QTest::newRow("Linux executables only")
            << QStringList{"unix_tuk_x64_1D_RTCM_mGNSS", "unix_tuk_x64_2D_RTCM_mGNSS"} << false;
        QTest::newRow("marker") << QStringList{"win_tuk_x64_1D_RTCM_mGNSS.exe"} << true;
    }
    void postProcessingOfferedOnlyWithTheMarker()
    {
        QFETCH(QStringList, binFiles);
        QFETCH(bool, available);
        FileIO io;
        for (const QString& f : binFiles) {
            // Created inside the loop, so the row with the empty list really has no bin folder.
            QDir().mkpath(dataFolder() + "/bin");
            // The content is a single letter; the name of the file is what counts.
            QVERIFY(writeAll(dataFolder() + "/bin/" + f, "x"));
        }
        QSignalSpy spy(&io, &FileIO::postProcessingAvailable);
        io.getPostprocessingStatus();
        // The signal comes in the negative case too, so a page waiting for the answer gets one.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), available);
        QCOMPARE(io.property("b_postprocessingAvailable").toBool(), available);
    }

    // One line end is removed from the end of the file, as LF or CR LF, and nothing else: "2.4.1"
    // without a line end keeps its final 1, and a line break between two lines stays in the
    // version.
    void wizardVersion_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        QTest::newRow("one line") << true << QByteArray("2.4.1\n") << "2.4.1";
        QTest::newRow("no line end keeps the last character") << true << QByteArray("2.4.1") << "2.4.1";
        QTest::newRow("CR LF") << true << QByteArray("2.4.1\r\n") << "2.4.1";
        QTest::newRow("two lines") << true << QByteArray("2.4.1\nbuild 7\n") << "2.4.1\nbuild 7";
        QTest::newRow("UTF-8") << true << QByteArray("2.4 \xc3\xa9t\xc3\xa9\n") << QString::fromUtf8("2.4 \xc3\xa9t\xc3\xa9");
        QTest::newRow("empty") << true << QByteArray() << "";
        QTest::newRow("missing") << false << QByteArray() << "";
    }
    void wizardVersion()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        FileIO io;
        io.setApplicationDir(m_appDir.path());
        if (present) {
            QDir().mkpath(m_appDir.path() + "/bin");
            QVERIFY(writeAll(m_appDir.path() + "/bin/version.ver", content));
        }
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy spy(&io, &FileIO::wizard_version_number_changed);
        io.get_wizard_version_number();
        // A missing file raises no_file_exist and still announces a version, the empty one. An
        // empty file announces the same text without that signal.
        QCOMPARE(missing.count(), present ? 0 : 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), version);
        QCOMPARE(io.property("wizard_version").toString(), version);
    }

    // The accepted form is user:password@host:port/mountpoint with no part of the first four
    // empty. The option file holds one setting per line, so a path with a line break would spill
    // into a further line; the rows with control characters cover this.
    void correctionPathForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("full path") << "user:secret@caster.example:2101/MOUNT" << true;
        // Read from the host: "host" is followed by the port 2101, the @ before it is the last
        // one, and the first slash after the port starts the mount point "MO/UNT". Further colons
        // and @ signs to the left belong to user and password.
        QTest::newRow("separators inside password and mount point") << "us:er:pa@ss@host:2101/MO/UNT" << true;
        QTest::newRow("lowest port") << "u:p@host:1/M" << true;
        QTest::newRow("highest port") << "u:p@host:65535/M" << true;
        QTest::newRow("pasted line break and setting") << "user:pw@host:2101/mount\nrate = 1" << false;
        QTest::newRow("carriage return") << "user:pw@host:2101/mount\r" << false;
        QTest::newRow("trailing line break") << "user:pw@host:2101/mount\n" << false;
        QTest::newRow("tab in password") << "user:p\tw@host:2101/mount" << false;
        // U+2028 is a line break outside ASCII, so a check for CR and LF alone would let it
        // through.
        QTest::newRow("line separator") << QString("user:pw@host:2101/mo") + QChar(0x2028) + "unt" << false;
        QTest::newRow("letters as port") << "user:pw@host:abc/mount" << false;
        // Together with the rows for 0, 1 and 65535 this fixes the range at both ends.
        QTest::newRow("port above 65535") << "user:pw@host:99999/mount" << false;
        QTest::newRow("port 0") << "user:pw@host:0/mount" << false;
        // A plain number conversion would read "+2101" as 2101; the port must consist of digits.
        QTest::newRow("port with sign") << "user:pw@host:+2101/mount" << false;
        QTest::newRow("two ports") << "user:pw@host:21:01/mount" << false;
        QTest::newRow("blank in host") << "user:pw@ho st:2101/mount" << false;
        QTest::newRow("empty password") << "user:@host:2101/mount" << false;
        QTest::newRow("empty host") << "user:pw@:2101/mount" << false;
        QTest::newRow("no at sign") << "user:secret-caster.example:2101/MOUNT" << false;
        QTest::newRow("no slash after the port") << "user:secret@caster.example:2101" << false;
        QTest::newRow("empty user") << ":secret@caster.example:2101/MOUNT" << false;
        QTest::newRow("e-mail address as user") << "me@mail.example:pw@caster.example:2101/MOUNT" << true;
        QTest::newRow("e-mail user, password with at sign") << "me@mail.example:p@w@caster.example:2101/M" << true;
        // An IPv6 address contains colons itself, so the brackets are needed to tell where the
        // port begins. They are reserved for IPv6: a name or an IPv4 address inside them is
        // rejected.
        QTest::newRow("bracketed IPv6 host") << "user:pw@[2001:db8::1]:2101/MOUNT" << true;
        QTest::newRow("bracketed IPv6 loopback") << "user:pw@[::1]:2101/MOUNT" << true;
        QTest::newRow("IPv6 host without brackets") << "user:pw@2001:db8::1:2101/MOUNT" << false;
        QTest::newRow("brackets around no IPv6 address") << "user:pw@[caster.example]:2101/MOUNT" << false;
        QTest::newRow("brackets around IPv4") << "user:pw@[192.168.1.1]:2101/MOUNT" << false;
        QTest::newRow("empty brackets") << "user:pw@[]:2101/MOUNT" << false;
        QTest::newRow("unclosed bracket") << "user:pw@[2001:db8::1:2101/MOUNT" << false;
        QTest::newRow("IPv6 without port") << "user:pw@[2001:db8::1]/MOUNT" << false;
        // Blanks at either end are rejected, not trimmed, so the caller must pass the text exactly
        // as it is to be used.
        QTest::newRow("leading blank") << " user:pw@caster.example:2101/MOUNT" << false;
        QTest::newRow("leading tab") << "\tuser:pw@caster.example:2101/MOUNT" << false;
        QTest::newRow("trailing blank") << "user:pw@caster.example:2101/MOUNT " << false;
        QTest::newRow("empty") << "" << false;
    }
    void correctionPathForm()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        FileIO io;
        QCOMPARE(io.proofRTCMRegEx(path), accepted);
    }

    // Percent encoding is decoded, so "my%20files" becomes "my files", while a double slash inside
    // the path is kept as it is.
    void urlToLocalPath_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("file URL") << QUrl("file:///home/u/update.zip") << "/home/u/update.zip";
        QTest::newRow("blank encoded") << QUrl("file:///home/u/my%20files/update.zip") << "/home/u/my files/update.zip";
        QTest::newRow("double slash inside") << QUrl("file:///mnt//usb/update.zip") << "/mnt//usb/update.zip";
        QTest::newRow("plain path") << QUrl::fromLocalFile("/tmp/a b.zip") << "/tmp/a b.zip";
    }
    void urlToLocalPath()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        FileIO io;
        QCOMPARE(io.convertUrlToNativeFilePath(url), path);
    }
};

// Supplies main with an application object, which the signals of QProcess and the waits depend on.
QTEST_MAIN(TestLocalRun)
#include "tst_localrun.moc"
