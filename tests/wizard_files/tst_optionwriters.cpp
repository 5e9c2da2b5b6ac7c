// The three option-file writers against hand-derived golden files, and the
// ways a writer must refuse or fail without leaving a half or stale file.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include "fileio_support.h"
#include "korturequest.h"
#include "fake_module.h"

using namespace support;

// Saves known values through FileIO's live, post-processing and calibration writers, then reads
// the option file back from disk and compares it with a golden file or with the bytes from before
// the call. A slot ending in _data fills the rows for the slot of the same name, which fetches
// them by column name, readies a new FileIO, attaches signal spies and then saves. A save returns
// the run stamp that names the folder under output_data, or "0" when it refuses or fails. On "0"
// the tests also check that no start was announced or that the option file kept its bytes. The
// metatype declarations let these types travel through test data columns.
Q_DECLARE_METATYPE(OptionFile::Live)
Q_DECLARE_METATYPE(OptionFile::PostProc)
Q_DECLARE_METATYPE(OptionFile::Calibration)
Q_DECLARE_METATYPE(ModuleProbeResult)

class TestOptionWriters : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once ahead of all tests, so the golden comparisons below are made under a
    // default locale with a decimal comma.
    void initTestCase()
    {
        // Numbers must not follow the user's locale ("0,125" would break the file).
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Qt Test calls this before each data row as well as before each test function. The rows share
    // one data folder and expect the plain fixed stamp; a run folder left by an earlier row could
    // turn it into the stamp with "_2".
    void init() { resetDocuments(); }

    // The executable column follows the antenna count: 1, 2 and 3 antennas give 4, 5 and 6. A new
    // row has to keep to that rule and name a golden file that fits its probe result.
    void liveMatchesGolden_data()
    {
        QTest::addColumn<OptionFile::Live>("values");
        QTest::addColumn<ModuleProbeResult>("probe");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("executable");
        // Answered means that the writer goes on without an option file from the module, hence the
        // noprobe golden file. It is not a refusal: that is Unreachable, covered by
        // liveRefusesUnreachableModule.
        QTest::newRow("1 antenna, probe failed, file output, raw logs")
            << liveOneAntenna() << ModuleProbeResult::Answered << "live_1ant_noprobe_out0_sol_raw.conf" << 4;
        QTest::newRow("3 antennas, CAN, probe succeeded")
            << liveThreeAntennasCan() << ModuleProbeResult::OptionFileServed << "live_3ant_can_probe_out0.conf" << 6;
        QTest::newRow("2 antennas, output type 2, no history")
            << liveTwoAntennasOut2() << ModuleProbeResult::Answered << "live_2ant_noprobe_out2.conf" << 5;
    }
    void liveMatchesGolden()
    {
        QFETCH(OptionFile::Live, values);
        QFETCH(ModuleProbeResult, probe);
        QFETCH(QString, golden);
        QFETCH(int, executable);
        FileIO io;
        prepare(io, probe);
        // The spy has to exist before the save, because it records nothing emitted before it was
        // attached.
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);

        QCOMPARE(saveLive(io, values), QString(kFixedStamp));
        // The option file names its run folder, so the golden text depends on the stamp and is
        // fetched with the same one that the writer must return.
        QCOMPARE(readAll(optionFile()), support::golden(golden, kFixedStamp));
        // Octal 0600 is read and write for the owner and nothing for group or others. Stream
        // values can carry a user name and password, so the mode is part of the expected result.
        QCOMPARE(modeOf(optionFile()), 0600);
        QCOMPARE(exe.count(), 1);
        QCOMPARE(exe.at(0).at(0).toInt(), executable);
        // The number is given out twice, as signal argument and as property, and the two must
        // agree whichever one a listener uses.
        QCOMPARE(io.property("start_executable").toInt(), executable);
    }

    // As in the live rows, the executable is the antenna count plus 3: 2 antennas give 5 and 3
    // give 6.
    void postProcMatchesGolden_data()
    {
        QTest::addColumn<OptionFile::PostProc>("values");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("executable");
        QTest::newRow("2 antennas, URLs and a plain path, history")
            << postTwoAntennas() << "post_2ant_out0_sol.conf" << 5;
        QTest::newRow("3 antennas, CAN, output type 2, no history")
            << postThreeAntennasCan() << "post_3ant_can_out2.conf" << 6;
    }
    void postProcMatchesGolden()
    {
        QFETCH(OptionFile::PostProc, values);
        QFETCH(QString, golden);
        QFETCH(int, executable);
        FileIO io;
        // No probe result is passed here, as the post-processing rows have no probe column and
        // their golden files do not depend on one.
        prepare(io);
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);

        QCOMPARE(savePostProc(io, values), QString(kFixedStamp));
        QCOMPARE(readAll(optionFile()), support::golden(golden, kFixedStamp));
        QCOMPARE(modeOf(optionFile()), 0600);
        QCOMPARE(exe.count(), 1);
        QCOMPARE(exe.at(0).at(0).toInt(), executable);
        // The local run writes its solution into the run folder: it exists first.
        QVERIFY(QFileInfo(dataFolder() + "/output_data/" + kFixedStamp).isDir());
    }

    // The first value of each row is saveRaw. It decides both which golden file applies and
    // whether a copy of the option file must appear in the run folder.
    void calibrationMatchesGolden_data()
    {
        QTest::addColumn<OptionFile::Calibration>("values");
        QTest::addColumn<QString>("golden");
        QTest::newRow("raw logs, correction stream, history")
            << OptionFile::Calibration{true, "", "user:pw@10.0.0.9:2101/MP", {"h1", "h2", "h3"}}
            << "calib_raw_ref.conf";
        QTest::newRow("no raw logs, no correction stream")
            << OptionFile::Calibration{false, "77", "", {}} << "calib_noraw_noref.conf";
    }
    void calibrationMatchesGolden()
    {
        QFETCH(OptionFile::Calibration, values);
        QFETCH(QString, golden);
        FileIO io;
        prepare(io);
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);

        QCOMPARE(saveCalibration(io, values), QString(kFixedStamp));
        const QByteArray expected = support::golden(golden, kFixedStamp);
        QCOMPARE(readAll(optionFile()), expected);
        QCOMPARE(modeOf(optionFile()), 0600);
        // Calibration differs from the other two writers: the property becomes 7, but
        // which_exe_should_started stays silent. A listener that waits for the signal learns
        // nothing of a calibration save.
        QCOMPARE(io.property("start_executable").toInt(), 7);
        QCOMPARE(exe.count(), 0);

        const QString copy = dataFolder() + "/output_data/" + kFixedStamp + "/ZELVO.conf";
        // The comparison works both ways: with saveRaw the copy must exist, and without it the
        // copy must be absent.
        QCOMPARE(QFileInfo::exists(copy), values.saveRaw);
        if (values.saveRaw) {
            QCOMPARE(readAll(copy), expected);
            // The copy holds the same stream values as the option file, so it needs the same
            // private mode.
            QCOMPARE(modeOf(copy), 0600);
        }
    }

    // Runs of one minute once shared a folder: a second post-processing run
    // overwrote the first one's solution log and KML, a second live run's
    // download truncated the first one's files. Each run now gets a folder of
    // its own, and what an earlier run left there stays.
    void runsOfOneMinuteGetFoldersOfTheirOwn_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("live") << "live";
        QTest::newRow("post-processing") << "post";
        QTest::newRow("calibration") << "calibration";
    }
    void runsOfOneMinuteGetFoldersOfTheirOwn()
    {
        QFETCH(QString, writer);
        FileIO io;
        prepare(io);
        // The mount name ends up in the correction stream of live and calibration runs, which
        // makes the files of two runs differ. The post-processing run saves equal values each
        // time, so there the stamp has to keep the runs apart.
        const auto save = [&](const QString& mount) {
            if (writer == "live") {
                OptionFile::Live v = liveOneAntenna();
                v.correctionStream = "a:b@c:1/" + mount;
                return saveLive(io, v);
            }
            if (writer == "post")
                return savePostProc(io, postTwoAntennas());
            return saveCalibration(io, {true, "", "a:b@c:1/" + mount, {}});
        };
        // Each run leaves its results in its folder (the stop's download,
        // the local software's solution log).
        QMap<QString, QByteArray> copies;
        // All three saves fall into the same minute, so the expected stamps are the plain one,
        // then the one with "_2", then the one with "_3".
        for (const QString& expected : {QString(kFixedStamp), QString(kFixedStamp) + "_2", QString(kFixedStamp) + "_3"}) {
            const QString stamp = save(expected);
            QCOMPARE(stamp, expected);
            // The closing slash matters: without it, a search for the plain stamp would also match
            // a path that ends in "_2" or "_3".
            QVERIFY(readAll(optionFile()).contains("output_data/" + stamp.toUtf8() + "/"));
            const QString folder = dataFolder() + "/output_data/" + stamp;
            // mkpath also succeeds when the folder is already there, so this step works whether or
            // not the writer has created it.
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeAll(folder + "/TUK_solution.bin", stamp.toUtf8()));
            // Taken right after its own run and compared once all three are done, so a later run
            // that touches an earlier folder shows up as a difference.
            copies[stamp] = readAll(folder + "/ZELVO.conf");
        }
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            const QString folder = dataFolder() + "/output_data/" + it.key();
            QCOMPARE(readAll(folder + "/TUK_solution.bin"), it.key().toUtf8());
            QCOMPARE(readAll(folder + "/ZELVO.conf"), it.value());
            // The mount given to save() was the expected stamp, so a calibration copy must name
            // the run whose folder it lies in.
            if (writer == "calibration")
                QVERIFY(it.value().contains("a:b@c:1/" + it.key().toUtf8()));
        }
    }

    void runStampIsLocalDateAndMinute()
    {
        // Seconds are cut off, not rounded: 09:45:59 gives 0945. Month, day, hour and minute are
        // padded to two digits, as in 01 for January and 05 for five past.
        QCOMPARE(OptionFile::runStamp(QDateTime(QDate(2024, 1, 31), QTime(9, 45, 59))), QString("20240131_0945"));
        QCOMPARE(OptionFile::runStamp(QDateTime(QDate(2023, 12, 1), QTime(23, 5))), QString("20231201_2305"));
    }

    // A module that does not answer on its command port: nothing is written.
    void liveRefusesUnreachableModule()
    {
        FileIO io;
        prepare(io, ModuleProbeResult::Unreachable);
        // The bytes are read before the save, so the later comparison proves that a refusal leaves
        // the previous option file as it was.
        const QByteArray before = readAll(optionFile());
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);
        QCOMPARE(saveLive(io, liveOneAntenna()), QString("0"));
        QCOMPARE(readAll(optionFile()), before);
        QCOMPARE(exe.count(), 0);
        // The property must stay at 0 too, or a reader of it would take the refused save for a run
        // to start.
        QCOMPARE(io.property("start_executable").toInt(), 0);
    }

    // The option file has one setting per line, so a line break inside a value would begin a
    // setting of its own. The rows cover LF, CR and CR LF, in the middle of a value and at its
    // end.
    void lineBreakInAPageValueIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("rover stream LF") << "rover" << "192.168.42.1:4001\ninpstr9-type =x";
        QTest::newRow("correction stream CR") << "correction" << "u:p@h:1/M\rntrip-config =evil";
        QTest::newRow("serial number") << "serial" << "SN\n";
        QTest::newRow("history entry") << "history" << "h\nmisc-proxyaddr =x";
        QTest::newRow("customer code") << "customer" << "1\n2";
        QTest::newRow("update rate") << "rate" << "5\r\n";
    }
    void lineBreakInAPageValueIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        OptionFile::Live v = liveOneAntenna();
        if (field == "rover")
            v.roverStreams[0] = value;
        else if (field == "correction")
            v.correctionStream = value;
        else if (field == "serial")
            v.serials[0] = value;
        else if (field == "history")
            v.history[1] = value;
        else if (field == "customer")
            v.customerCode = value;
        else
            v.updateRate = value;

        FileIO io;
        int probes = 0;
        // The probe is set to its best result, so the module cannot be the reason for the refusal
        // and the planted line break is what remains.
        prepare(io, ModuleProbeResult::OptionFileServed, &probes);
        const QByteArray before = readAll(optionFile());
        QCOMPARE(saveLive(io, v), QString("0"));
        QCOMPARE(readAll(optionFile()), before);
        // The values are checked before the module is asked: a refused save must cost no probe at
        // all.
        QCOMPARE(probes, 0);
    }

    void lineBreakRefusedByPostProcAndCalibration()
    {
        FileIO io;
        prepare(io);
        const QByteArray before = readAll(optionFile());
        OptionFile::PostProc p = postTwoAntennas();
        // Entry 4 of the inputs is the correction log. The break sits in a file path here, so
        // paths need the same check as stream addresses.
        p.inputs[4] = "/corr.osr\ninpstr1-type =tcpcli";
        QCOMPARE(savePostProc(io, p), QString("0"));
        QCOMPARE(saveCalibration(io, {true, "", "u:p@h:1/M\nENABLE_IMU=1", {}}), QString("0"));
        QCOMPARE(readAll(optionFile()), before);
        // The check must also come before the run folder is made, since a successful
        // post-processing save leaves one behind.
        QVERIFY(!QFileInfo::exists(dataFolder() + "/output_data/" + kFixedStamp));
    }

    // "configs" turned into a plain file: nothing can be written below it,
    // whoever runs the test. No writer may hand out a run stamp then.
    void unwritableOptionFileGivesNoRunStamp_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("live") << "live";
        QTest::newRow("post-processing") << "post";
        QTest::newRow("calibration") << "calibration";
    }
    void unwritableOptionFileGivesNoRunStamp()
    {
        QFETCH(QString, writer);
        FileIO io;
        // With the option file served, the live writer gets past its probe and reaches the write
        // that is meant to fail.
        prepare(io, ModuleProbeResult::OptionFileServed);
        // The folder has to go first, as a plain file cannot be created under a name that a folder
        // still holds.
        QDir(dataFolder() + "/configs").removeRecursively();
        QVERIFY(writeAll(dataFolder() + "/configs", "not a folder"));
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);

        QString result;
        if (writer == "live")
            result = saveLive(io, liveOneAntenna());
        else if (writer == "post")
            result = savePostProc(io, postTwoAntennas());
        else
            result = saveCalibration(io, {true, "", "u:p@h:1/M", {}});
        QCOMPARE(result, QString("0"));
        // The failed write is reported once through no_admin_rights, and no start follows it.
        QCOMPARE(rights.count(), 1);
        QCOMPARE(exe.count(), 0);
        QCOMPARE(io.property("start_executable").toInt(), 0);
        // The calibration row asks for raw logs and would normally leave a copy in the run folder.
        // When the main file cannot be written, that copy must not appear either.
        QVERIFY(!QFileInfo::exists(dataFolder() + "/output_data/" + kFixedStamp + "/ZELVO.conf"));
    }

    void missingOptionFileIsReportedThenWritten()
    {
        FileIO io;
        prepare(io);
        QFile::remove(optionFile());
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
        // A missing option file is a notice, not a refusal: the signal comes once and the same
        // call still writes the complete golden text and returns a stamp.
        QCOMPARE(missing.count(), 1);
        QCOMPARE(readAll(optionFile()), support::golden("post_2ant_out0_sol.conf", kFixedStamp));
    }

    void existingLooseModeBecomesPrivate()
    {
        FileIO io;
        prepare(io);
        // Starts from mode 0644, readable by group and others, to show that the writer tightens a
        // file that already exists and not just one it creates.
        QVERIFY(QFile::setPermissions(optionFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(savePostProc(io, postTwoAntennas()), QString(kFixedStamp));
        QCOMPARE(modeOf(optionFile()), 0600);
    }

    // Lists shorter than the antenna count must not crash the live writer;
    // the missing entries are written empty.
    void liveSurvivesShortLists()
    {
        FileIO io;
        prepare(io);
        OptionFile::Live v = liveOneAntenna();
        // Three antennas are claimed with a single rover stream and no serial numbers, so the
        // second and third entries lie past the end of the lists.
        v.antennas = 3;
        v.serials.clear();
        QCOMPARE(saveLive(io, v), QString(kFixedStamp));
        const QByteArray file = readAll(optionFile());
        // Matching the three lines as one block also fixes their order: the known stream stays
        // with input 1, while 2 and 3 keep their lines with nothing after the equals sign.
        QVERIFY(file.contains("\ninpstr1-path       =192.168.42.1:4001\ninpstr2-path       =\ninpstr3-path       =\n"));
        QVERIFY(file.contains("\n#inpstr1-serialNumber =\n#inpstr2-serialNumber =\n"));
    }

    void liveLengthAndCustomerCodeRules()
    {
        FileIO io;
        prepare(io);
        OptionFile::Live v = liveOneAntenna();
        v.aprioriActive[3] = true;  // the length switch does not matter
        v.customerCode.clear();
        QCOMPARE(saveLive(io, v), QString(kFixedStamp));
        const QByteArray file = readAll(optionFile());
        // Commas separate the four lengths, so each needs a decimal point even under the German
        // locale; a decimal comma would make 3.000,4.000 unreadable as two numbers.
        QVERIFY(file.contains("\nTUK-ref_posNEDL_apriori    =3.000,4.000,0.000,5.000   # [m]\n"));
        // An empty customer code is written as 0, so the setting never stands without a value.
        QVERIFY(file.contains("\ncustomer_code =0  #"));
    }

    void postProcRefusesIncompleteDataSet_data()
    {
        QTest::addColumn<int>("antennas");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("can");
        // Input entries are positional: 0 to 2 are the rover logs, 3 is the CAN log and 4 the
        // correction log. An entry may be empty when removed or "undefined" when never chosen, and
        // both count as missing.
        const QString r0 = "file:///d/r0.ubx", r1 = "/d/r1.ubx", corr = "/d/vrs.osr";
        // With 2 antennas, the undefined third rover entry does not matter. The refusal comes from
        // entry 3, which is needed because CAN is on.
        QTest::newRow("CAN on, CAN log never chosen") << 2 << QStringList{r0, r1, "undefined", "undefined", corr} << true;
        QTest::newRow("correction log removed") << 1 << QStringList{r0, "", "", "/d/can.ubx", ""} << false;
        QTest::newRow("correction log never chosen") << 1 << QStringList{r0, "", "", "", "undefined"} << false;
        QTest::newRow("second rover missing") << 2 << QStringList{r0, "undefined", "", "", corr} << false;
        // The list ends after two entries although 3 antennas are set, so the writer has to check
        // the length before it reads an entry.
        QTest::newRow("list shorter than the antenna count") << 3 << QStringList{r0, r1} << false;
        QTest::newRow("no entries at all") << 1 << QStringList{} << false;
    }
    void postProcRefusesIncompleteDataSet()
    {
        QFETCH(int, antennas);
        QFETCH(QStringList, inputs);
        QFETCH(bool, can);
        FileIO io;
        prepare(io);
        const QByteArray before = readAll(optionFile());
        QSignalSpy wrong(&io, &FileIO::signalWrongDatasetSettings);
        QSignalSpy exe(&io, &FileIO::which_exe_should_started);
        OptionFile::PostProc v = postTwoAntennas();
        v.antennas = antennas;
        v.inputs = inputs;
        v.can = can;
        QCOMPARE(savePostProc(io, v), QString("0"));
        // An incomplete data set has its own signal, sent once per refused save, so it can be told
        // from a line break or a failed write.
        QCOMPARE(wrong.count(), 1);
        QCOMPARE(exe.count(), 0);
        QCOMPARE(readAll(optionFile()), before);
    }

    void inputFileFromDialogEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::newRow("file URL") << "file:///home/u/rover0.ubx" << "/home/u/rover0.ubx";
        // Entries given as a file URL are percent-decoded, so %20 becomes a blank. The plain path
        // row below has its blank already and must come back unchanged.
        QTest::newRow("encoded blank") << "file:///home/u/my%20run/rover0.ubx" << "/home/u/my run/rover0.ubx";
        // Just the scheme may be removed. Cutting at the last double slash would leave run/a.ubx
        // here instead of the whole path.
        QTest::newRow("double slash inside the path") << "file:///data//run/a.ubx" << "/data//run/a.ubx";
        QTest::newRow("plain path") << "/home/u/a b.ubx" << "/home/u/a b.ubx";
        QTest::newRow("plain path with double slash") << "/mnt//x/a.ubx" << "/mnt//x/a.ubx";
    }
    void inputFileFromDialogEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QCOMPARE(OptionFile::inputFile(entry), path);
    }

    // The real probe through the command client, against the fake module
    // listening where the address table points.
    void probeThroughTheCommandService_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QByteArray>("inputLine");
        // When the module serves its option file, input 4 is a path with a port. When it refuses
        // or stays silent on that request, the save still succeeds and input 4 becomes an ntripcli
        // stream.
        QTest::newRow("module serves its option file") << "serves" << QString(kFixedStamp)
                                                       << QByteArray("\ninpstr4-path       =127.0.0.1:2102\n");
        QTest::newRow("module refuses the option file") << "refuses" << QString(kFixedStamp)
                                                        << QByteArray("\ninpstr4-type       =ntripcli ");
        QTest::newRow("module silent on the option file") << "silent-get" << QString(kFixedStamp)
                                                          << QByteArray("\ninpstr4-type       =ntripcli ");
        // A missing ping answer ends the save with "0", as does a port where nothing listens. No
        // input line is expected in these rows.
        QTest::newRow("module silent on ping") << "silent-ping" << QString("0") << QByteArray();
        QTest::newRow("nothing listens") << "absent" << QString("0") << QByteArray();
    }
    void probeThroughTheCommandService()
    {
        QFETCH(QString, behaviour);
        QFETCH(QString, result);
        QFETCH(QByteArray, inputLine);

        const long idleBefore = KortuRequest::getIdleTimeoutMillis();
        // The idle timeout belongs to the KortuRequest class, not to one request, so its old value
        // is kept. 400 ms shortens the wait in the rows where the module stays silent.
        KortuRequest::setIdleTimeoutMillis(400);
        fake::FakeModule module("127.61.0.9", 5001);
        if (behaviour == "refuses")
            module.script("Navigation.TUK.config.get", fake::Reply::fail("no option file"));
        if (behaviour == "silent-get") {
            fake::Reply silent;
            silent.silenceMs = -1;
            module.script("Navigation.TUK.config.get", silent);
        }
        if (behaviour == "silent-ping") {
            fake::Reply silent;
            silent.silenceMs = -1;
            module.script("SYS.ping", silent);
        }
        // The module object exists in each row, but in the absent row it is never started, so
        // nothing accepts the connection.
        if (behaviour != "absent")
            QVERIFY2(module.start(), module.lastError().c_str());

        FileIO io;
        io.setClock(fixedTime);
        // The module address in this table has to be the one the fake module was built with, or
        // the probe would miss it.
        QVERIFY(writeAll(ipTable(), "IP_KORTU_module      =127.61.0.9\nIP_rtcm_station      =127.0.0.1\n"));
        const QByteArray before = readAll(optionFile());
        const QString stamp = saveLive(io, liveOneAntenna());
        // Restored ahead of the comparisons below, because a failing QCOMPARE returns from the
        // function at once and would leave the short timeout to later tests.
        KortuRequest::setIdleTimeoutMillis(idleBefore);

        QCOMPARE(stamp, result);
        if (result == "0") {
            QCOMPARE(readAll(optionFile()), before);
        } else {
            QVERIFY(readAll(optionFile()).contains(inputLine));
            const auto requests = module.requests();
            // The size is checked first because the next two lines read entries 0 and 1. Their
            // order is part of the contract: ping comes before the request for the option file.
            QVERIFY(requests.size() >= 2);
            QCOMPARE(requests.at(0).operation(), std::string("SYS.ping"));
            QCOMPARE(requests.at(1).operation(), std::string("Navigation.TUK.config.get"));
        }
        module.stop();
    }
};

// The test class is defined in this .cpp and uses Q_OBJECT, so its moc file has to be included
// after the class.
QTEST_MAIN(TestOptionWriters)
#include "tst_optionwriters.moc"
