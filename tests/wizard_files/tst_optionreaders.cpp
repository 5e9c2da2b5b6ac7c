// The readers that pre-fill the pages, by round trips through the writers
// and on damaged files.
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "fileio_support.h"

using namespace support;

// The tests bring the option file into a known state, either by saving through FileIO or by
// writing raw bytes, then call a reader and compare its signals and properties. The save helpers
// return the stamp, which is compared first so that a failed save is not mistaken for a reading
// error. Spies must exist before the reader is called, because they record from their creation on.
class TestOptionReaders : public QObject {
    Q_OBJECT

    QStringList m_order;

    // Notes the names of the signals in the order they arrive, which separate spies cannot show.
    // Call it once for an object and before reading: a second call would connect again and enter
    // each name twice.
    void recordOrder(FileIO& io)
    {
        m_order.clear();
        connect(&io, &FileIO::lastCustomerCode, this, [this] { m_order << "lastCustomerCode"; });
        connect(&io, &FileIO::lastUpVelocityLimitation, this, [this] { m_order << "lastUpVelocityLimitation"; });
        connect(&io, &FileIO::lastHeadingVelMatch, this, [this] { m_order << "lastHeadingVelMatch"; });
        connect(&io, &FileIO::lastOutputOptions, this, [this] { m_order << "lastOutputOptions"; });
        connect(&io, &FileIO::lastSolUpdate, this, [this] { m_order << "lastSolUpdate"; });
        connect(&io, &FileIO::lastFlagLowLat, this, [this] { m_order << "lastFlagLowLat"; });
        connect(&io, &FileIO::signalCanLastActiv, this, [this] { m_order << "signalCanLastActiv"; });
        connect(&io, &FileIO::signalUsbLastActiv, this, [this] { m_order << "signalUsbLastActiv"; });
    }

private slots:
    void init() { resetDocuments(); }

    // The writer stores metres and the reader delivers centimetres as text, so these values must
    // survive the conversion both ways. Camera and lidar are checked just for being announced.
    void leverArmsRoundTrip()
    {
        FileIO io;
        prepare(io);
        QCOMPARE(saveLive(io, liveOneAntenna()), QString(kFixedStamp));
        QSignalSpy imu(&io, &FileIO::get_lever_IMU_body);
        QSignalSpy lps(&io, &FileIO::get_lever_LPS_body);
        QSignalSpy cam(&io, &FileIO::get_lever_CAM_body);
        QSignalSpy lidar(&io, &FileIO::get_lever_LIDAR_body);
        QSignalSpy odo1(&io, &FileIO::get_lever_ODO1_body);
        QSignalSpy odo2(&io, &FileIO::get_lever_ODO2_body);
        io.get_lever_arms();
        QCOMPARE(imu.count(), 1);
        QCOMPARE(imu.at(0).at(0).toStringList(), (QStringList{"10", "-5", "0"}));
        QCOMPARE(lps.count(), 1);
        QCOMPARE(lps.at(0).at(0).toStringList(), (QStringList{"1", "2", "3"}));
        QCOMPARE(cam.count(), 1);
        QCOMPARE(lidar.count(), 1);
        QCOMPARE(odo1.count(), 1);
        QCOMPARE(odo1.at(0).at(0).toStringList(), (QStringList{"50", "0", "-25"}));
        // No signal at all for this sensor, not a signal with zeros.
        QCOMPARE(odo2.count(), 0);
        QCOMPARE(io.property("sl_IMU_body").toStringList(), (QStringList{"10", "-5", "0"}));

        // A second read starts from empty lists.
        io.get_lever_arms();
        QCOMPARE(imu.count(), 2);
        QCOMPARE(imu.at(1).at(0).toStringList(), (QStringList{"10", "-5", "0"}));
    }

    // The values are multiplied by 100 and printed without trailing zeros: 0.125 becomes "12.5"
    // and 1.000 becomes "100". The rows fix what happens when a line does not hold exactly three
    // numbers.
    void leverArmsOnHandEditedLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("imu");
        QTest::addColumn<int>("emitted");
        // The commented line is read as well. The first signal carries three values, the second
        // all six, since the list is not cleared between two lines of one read.
        QTest::newRow("key twice appends")
            << QByteArray("TUK-imu1_pos_body =0.125,1.000,0\n#TUK-imu1_pos_body =0.01,0.02,0.03\n")
            << QStringList{"12.5", "100", "0", "1", "2", "3"} << 2;
        QTest::newRow("no numbers") << QByteArray("TUK-imu1_pos_body =a,b,c # x\n")
                                    << QStringList{"0", "0", "0"} << 1;
        // Missing values are filled up with "0". The line also lacks its line end, which must not
        // cost the last digit.
        QTest::newRow("fewer than three values") << QByteArray("TUK-imu1_pos_body =0.5")
                                                 << QStringList{"50", "0", "0"} << 1;
        // The commas yield 0, 5, 0, 25, 1 and 0; the first three count, and 5 m becomes "500".
        QTest::newRow("decimal commas split into more values")
            << QByteArray("TUK-imu1_pos_body =0,5,0,25,1,0   # [m]\n") << QStringList{"0", "500", "0"} << 1;
        // The invalid bytes stand in the trailing comment and must not spoil the numbers before
        // them.
        QTest::newRow("not UTF-8") << QByteArray("TUK-imu1_pos_body =0.1,0.2,0.3 # \xff\xfe\xe9\n")
                                   << QStringList{"10", "20", "30"} << 1;
        // A NUL once ended the file for the wizard's readers.
        QTest::newRow("NUL in an earlier line")
            << QByteArray("# x\0y\nTUK-imu1_pos_body =0.1,0.2,0.3\n", 37) << QStringList{"10", "20", "30"} << 1;
    }
    void leverArmsOnHandEditedLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, imu);
        QFETCH(int, emitted);
        FileIO io;
        QVERIFY(writeAll(optionFile(), file));
        QSignalSpy spy(&io, &FileIO::get_lever_IMU_body);
        io.get_lever_arms();
        QCOMPARE(spy.count(), emitted);
        // The last signal is compared, because with a repeated key it holds the complete list.
        QCOMPARE(spy.last().at(0).toStringList(), imu);
    }

    void correctionHistory_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QStringList>("paths");
        // No branch of the test handles the name "default", so the file is read as the setup left
        // it.
        QTest::newRow("default file: the examples in file order")
            << "default"
            << QStringList{OptionFile::builtInExamplePath(), OptionFile::exampleOtherProviderPath(),
                           "RTCM_User:" + OptionFile::examplePassword() + "@192.168.42.1:2101/ZELVO"};
        // The password "p=2" shows that the line is divided at its first equals sign; a split at
        // each one would cut the path.
        QTest::newRow("live file: history, password with '=' kept")
            << "live" << QStringList{"u1:p1@h1:2101/A", "u2:p=2@h2:2101/B", "u3:p3@h3:2101/C"};
        // With no history in the file the list is not left empty; one example path takes its
        // place.
        QTest::newRow("post-processing file without history: built-in example")
            << "post" << QStringList{OptionFile::builtInExamplePath()};
        QTest::newRow("empty file: built-in example") << "empty" << QStringList{OptionFile::builtInExamplePath()};
        // The file has an active line with the value x and a commented one with a path. The path
        // alone is expected, so the history comes from the commented lines.
        QTest::newRow("last line without line end keeps its last character")
            << "truncated" << QStringList{"a:b@c:1/MOUNT"};
    }
    void correctionHistory()
    {
        QFETCH(QString, writer);
        QFETCH(QStringList, paths);
        FileIO io;
        prepare(io);
        if (writer == "live")
            QCOMPARE(saveLive(io, liveOneAntenna()), QString(kFixedStamp));
        else if (writer == "post")
            QCOMPARE(savePostProc(io, postThreeAntennasCan()), QString(kFixedStamp));
        else if (writer == "empty")
            QVERIFY(writeAll(optionFile(), ""));
        else if (writer == "truncated")
            QVERIFY(writeAll(optionFile(), "inpstr4-path =x\n# inpstr4-path       =a:b@c:1/MOUNT"));
        QSignalSpy spy(&io, &FileIO::lastRTCMInputsChanged);
        io.read_lastRTCMconfigurations();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), paths);
        QCOMPARE(io.property("RTCMExamplePaths").toStringList(), paths);
    }

    // Comparing the whole list checks three things at once: the order, that no signal is missing
    // and that none comes twice. False and 0 are announced like other values, as the last three
    // properties show.
    void lastRunValues()
    {
        FileIO io;
        prepare(io);
        QCOMPARE(saveLive(io, liveThreeAntennasCan()), QString(kFixedStamp));
        recordOrder(io);
        QSignalSpy customer(&io, &FileIO::lastCustomerCode);
        QSignalSpy head(&io, &FileIO::lastHeadingVelMatch);
        QSignalSpy rate(&io, &FileIO::lastSolUpdate);
        io.readLastZelvoConf();
        QCOMPARE(m_order, (QStringList{"lastCustomerCode", "lastUpVelocityLimitation", "lastHeadingVelMatch",
                                       "lastOutputOptions", "lastSolUpdate", "lastFlagLowLat", "signalCanLastActiv",
                                       "signalUsbLastActiv"}));
        QCOMPARE(customer.at(0).at(0).toString(), QString("42"));
        QCOMPARE(head.at(0).at(0).toBool(), true);
        QCOMPARE(rate.at(0).at(0).toInt(), 5);
        QCOMPARE(io.property("sUpVelocityLimitation").toBool(), false);
        QCOMPARE(io.property("sFlagLowLat").toBool(), false);
        QCOMPARE(io.property("sOutputOptions").toInt(), 0);
    }

    void lastRunOutputsAndRate()
    {
        FileIO io;
        prepare(io);
        QCOMPARE(saveLive(io, liveTwoAntennasOut2()), QString(kFixedStamp));
        recordOrder(io);
        io.readLastZelvoConf();
        QCOMPARE(io.property("sOutputOptions").toInt(), 2);
        QCOMPARE(io.property("sSolUpdate").toInt(), 105);
        QCOMPARE(io.property("sCustomerCode").toString(), QString("0"));
        // An output that was not in use is not announced with false; its signal stays away.
        QVERIFY(!m_order.contains("signalCanLastActiv"));
        QVERIFY(!m_order.contains("signalUsbLastActiv"));
    }

    void lastRunPostProcessingWithCan()
    {
        FileIO io;
        prepare(io);
        QCOMPARE(savePostProc(io, postThreeAntennasCan()), QString(kFixedStamp));
        recordOrder(io);
        io.readLastZelvoConf();
        // "Activ" occurs in the names of the CAN and the USB signal and in no other recorded name,
        // so the filter shows that CAN was announced and USB was not.
        QCOMPARE(m_order.filter("Activ"), QStringList{"signalCanLastActiv"});
    }

    void lastRunOnDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("order");
        // The value is empty once the comment is cut off, so the line is skipped, and the line
        // after it is still read.
        QTest::newRow("empty customer code is not announced")
            << QByteArray("customer_code =  # 0:normal\nTUK-solupdate_Hz   =55 # rate\n")
            << QStringList{"lastSolUpdate"};
        // Unlike an empty value, a value that is not a number is announced, as 0.
        QTest::newRow("number that is none reads 0")
            << QByteArray("TUK-output_options =x # o\n") << QStringList{"lastOutputOptions"};
        // The complete first line counts. The key that breaks off in the second is not matched to
        // a setting.
        QTest::newRow("truncated mid-line") << QByteArray("ENABLE_CAN=1\nTUK-flag_low_laten") << QStringList{"signalCanLastActiv"};
        QTest::newRow("not UTF-8") << QByteArray("customer_code =7\xff  # \xe9\n") << QStringList{"lastCustomerCode"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // The length 36 is given explicitly because QByteArray would otherwise end the text at the
        // NUL, and the line under test would not reach the file.
        QTest::newRow("NUL in an earlier line")
            << QByteArray("# x\0y\nTUK-solupdate_Hz   =55 # rate\n", 36) << QStringList{"lastSolUpdate"};
    }
    void lastRunOnDamagedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, order);
        FileIO io;
        QVERIFY(writeAll(optionFile(), file));
        recordOrder(io);
        io.readLastZelvoConf();
        QCOMPARE(m_order, order);
        // Holds for each row: the value is either unreadable and becomes 0, or the key is absent
        // and the property keeps its initial 0.
        QCOMPARE(io.property("sOutputOptions").toInt(), 0);
    }

    void antennaPositions()
    {
        FileIO io;
        prepare(io);
        QCOMPARE(saveLive(io, liveOneAntenna()), QString(kFixedStamp));
        QSignalSpy sm1(&io, &FileIO::lastSM1XYAttBaseline);
        QSignalSpy sm3(&io, &FileIO::lastSM3XYAttBaseline);
        io.read_lastAttBaselineConfiguration();
        QCOMPARE(sm1.count(), 1);
        const QStringList a1 = sm1.at(0).at(0).toStringList();
        // The first entry is the key as it stands before the equals sign, with its padding blanks;
        // the coordinates in centimetres follow from index 1. mid leaves whatever comes after them
        // out of the comparison.
        QCOMPARE(a1.mid(0, 4), (QStringList{"TUK-rcv1_pos_body      ", "12.5", "-100", "0"}));
        QCOMPARE(sm3.at(0).at(0).toStringList().mid(1, 3), (QStringList{"0", "100", "0"}));

        QCOMPARE(saveCalibration(io, {false, "", "", {}}), QString(kFixedStamp));
        io.read_lastAttBaselineConfiguration();
        // Index 1 is the second read by the same object. The calibration file has replaced the
        // live one, and its zeros must not be mixed with the earlier 12.5 and -100.
        QCOMPARE(sm1.at(1).at(0).toStringList().mid(1, 3), (QStringList{"0", "0", "0"}));
    }

    void antennaPositionsOnDamagedFiles()
    {
        FileIO io;
        QVERIFY(writeAll(optionFile(), "TUK-rcv1_pos_body =abc,0.1\nTUK-rcv2_pos_body =1.5,2,x,y # \xff"));
        QSignalSpy sm1(&io, &FileIO::lastSM1XYAttBaseline);
        QSignalSpy sm2(&io, &FileIO::lastSM2XYAttBaseline);
        QSignalSpy sm3(&io, &FileIO::lastSM3XYAttBaseline);
        io.read_lastAttBaselineConfiguration();
        // With fewer than three values the texts are passed on unconverted: "0.1" stays "0.1"
        // instead of becoming "10".
        QCOMPARE(sm1.at(0).at(0).toStringList(), (QStringList{"TUK-rcv1_pos_body ", "abc", "0.1"}));
        // With at least three values the conversion applies: 1.5 becomes "150", 2 becomes "200"
        // and the x, being no number, "0".
        QCOMPARE(sm2.at(0).at(0).toStringList().mid(1, 3), (QStringList{"150", "200", "0"}));
        // The file has no line for the third antenna. Its signal is sent all the same, with an
        // empty list, so receivers must check the length before they index.
        QCOMPARE(sm3.count(), 1);
        QVERIFY(sm3.at(0).at(0).toStringList().isEmpty());
    }

    void missingOptionFile()
    {
        FileIO io;
        // Removed after io was created, so the readers meet the missing file at the time of the
        // call.
        QFile::remove(optionFile());
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy sm1(&io, &FileIO::lastSM1XYAttBaseline);
        QSignalSpy rtcm(&io, &FileIO::lastRTCMInputsChanged);
        QSignalSpy imu(&io, &FileIO::get_lever_IMU_body);
        io.read_lastAttBaselineConfiguration();
        io.read_lastRTCMconfigurations();
        io.get_lever_arms();
        io.readLastZelvoConf();
        // One report from each of the four readers. None of the watched value signals follows, so
        // a page keeps what it shows.
        QCOMPARE(missing.count(), 4);
        QCOMPARE(sm1.count(), 0);
        QCOMPARE(rtcm.count(), 0);
        QCOMPARE(imu.count(), 0);
    }
};

QTEST_MAIN(TestOptionReaders)
#include "tst_optionreaders.moc"
