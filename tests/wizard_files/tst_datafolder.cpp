// The data folder a page's FileIO lays out, and the address table's reader
// and writer.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "fileio_support.h"
#include "iptable.h"

using namespace support;

class TestDataFolder : public QObject {
    Q_OBJECT

private slots:
    void init() { resetDocuments(); }

    void firstStartLaysOutTheFolder()
    {
        FileIO io;
        for (const char* sub : {"", "/configs", "/logs", "/output_data"})
            QVERIFY2(QFileInfo(dataFolder() + sub).isDir(), sub);
        QVERIFY(!QFileInfo::exists(dataFolder() + "/bin"));
        QCOMPARE(readAll(ipTable()), golden("default_ip_table.conf"));
        QCOMPARE(readAll(optionFile()), golden("default_ZELVO.conf"));
        QCOMPARE(modeOf(ipTable()), 0600);
        QCOMPARE(modeOf(optionFile()), 0600);
        // The default file names the example password from the build settings.
        QVERIFY(readAll(optionFile()).contains(":" + OptionFile::examplePassword().toUtf8() + "@192.168.42.1:2101/ZELVO"));
    }

    void existingFilesAreNeverOverwritten()
    {
        QDir().mkpath(dataFolder() + "/configs");
        QVERIFY(writeAll(ipTable(), ""));
        QVERIFY(writeAll(optionFile(), "mine\n"));
        FileIO io;
        QCOMPARE(readAll(ipTable()), QByteArray());
        QCOMPARE(readAll(optionFile()), QByteArray("mine\n"));
    }

    // No documents folder: nothing is created above it and nothing is
    // reported at construction; later calls report the missing files.
    void dataFolderThatCannotBeCreated()
    {
        QDir(documents()).removeRecursively();
        FileIO io;
        QVERIFY(!QFileInfo::exists(documents()));
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        QSignalSpy kortu(&io, &FileIO::get_kortu_ip_address);
        io.get_ip_address();
        QCOMPARE(missing.count(), 1);
        QCOMPARE(kortu.count(), 0);
        io.write_ip_address("10.0.0.1", "10.0.0.2");
        QCOMPARE(missing.count(), 2);
        QCOMPARE(rights.count(), 1);
        io.read_lastAttBaselineConfiguration();
        QCOMPARE(missing.count(), 3);
        QVERIFY(!QFileInfo::exists(documents()));
    }

    void readerTakesEveryMatchingLine_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("kortu");
        QTest::addColumn<QStringList>("rtcm");
        QTest::newRow("default") << golden("default_ip_table.conf") << QStringList{"192.168.42.1"}
                                 << QStringList{"192.168.42.1"};
        QTest::newRow("commented copy wins")
            << QByteArray("IP_KORTU_module      =10.0.0.7\n#IP_KORTU_module      =10.0.0.8\n")
            << QStringList{"10.0.0.7", "10.0.0.8"} << QStringList{};
        QTest::newRow("comment after the address")
            << QByteArray("IP_rtcm_station      =192.168.42.15 # base\n") << QStringList{}
            << QStringList{"192.168.42.15"};
        QTest::newRow("no blank before =") << QByteArray("IP_KORTU_module=10.0.0.7\n") << QStringList{}
                                           << QStringList{};
        QTest::newRow("truncated, no line end") << QByteArray("# IP\nIP_KORTU_module      =10.1.2.3")
                                                << QStringList{"10.1.2.3"} << QStringList{};
        QTest::newRow("not UTF-8 around the entries")
            << QByteArray("# caf\xe9 \xff\xfe\nIP_rtcm_station      =10.9.8.7\n") << QStringList{}
            << QStringList{"10.9.8.7"};
        QTest::newRow("empty") << QByteArray() << QStringList{} << QStringList{};
    }
    void readerTakesEveryMatchingLine()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, kortu);
        QFETCH(QStringList, rtcm);
        FileIO io;
        QVERIFY(writeAll(ipTable(), table));
        QSignalSpy kSpy(&io, &FileIO::get_kortu_ip_address);
        QSignalSpy rSpy(&io, &FileIO::get_rtcm_ip_address);
        io.get_ip_address();
        QStringList gotK, gotR;
        for (const auto& args : kSpy)
            gotK << args.at(0).toString();
        for (const auto& args : rSpy)
            gotR << args.at(0).toString();
        QCOMPARE(gotK, kortu);
        QCOMPARE(gotR, rtcm);
        if (!kortu.isEmpty())
            QCOMPARE(io.property("kortu_ip_address").toString(), kortu.last());
    }

    void writerReplacesEntriesAndKeepsTheRest_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("kortu");
        QTest::addColumn<QString>("rtcm");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("default table")
            << golden("default_ip_table.conf") << "10.0.0.5" << "172.16.1.20"
            << golden("default_ip_table.conf")
                   .replace("IP_KORTU_module      =192.168.42.1", "IP_KORTU_module      =10.0.0.5")
                   .replace("IP_rtcm_station      =192.168.42.1", "IP_rtcm_station      =172.16.1.20");
        QTest::newRow("realigned, comments kept byte for byte")
            << QByteArray("# caf\xe9\nIP_KORTU_module   =1.2.3.4 # mod\nIP_rtcm_station\t=5.6.7.8\n")
            << "10.0.0.1" << "10.0.0.2"
            << QByteArray("# caf\xe9\nIP_KORTU_module      =10.0.0.1 # mod\nIP_rtcm_station      =10.0.0.2\n");
        QTest::newRow("no blank before = is left alone")
            << QByteArray("IP_KORTU_module=1.2.3.4\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module=1.2.3.4\n");
        QTest::newRow("missing entry is not added")
            << QByteArray("IP_KORTU_module      =1.2.3.4\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =10.0.0.1\n");
        QTest::newRow("invalid address leaves its entry")
            << QByteArray("IP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =5.6.7.8\n") << "my module"
            << "10.0.0.2" << QByteArray("IP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =10.0.0.2\n");
        QTest::newRow("out-of-range and short forms refused")
            << QByteArray("IP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =5.6.7.8\n") << "256.1.1.1"
            << "10.1" << QByteArray("IP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =5.6.7.8\n");
        QTest::newRow("entry damaged by hand is still found")
            << QByteArray("IP_KORTU_module      =abc\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =10.0.0.1\n");
    }
    void writerReplacesEntriesAndKeepsTheRest()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, kortu);
        QFETCH(QString, rtcm);
        QFETCH(QByteArray, after);
        FileIO io;
        QVERIFY(writeAll(ipTable(), before));
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        io.write_ip_address(kortu, rtcm);
        QCOMPARE(readAll(ipTable()), after);
        QCOMPARE(modeOf(ipTable()), 0600);
        QCOMPARE(missing.count(), 0);
        QCOMPARE(rights.count(), 0);
    }

    // The dialog's round trip: write, then read back what the monitor will use.
    void writtenAddressesAreReadBack()
    {
        FileIO io;
        io.write_ip_address("10.20.30.40", "10.20.30.41");
        QSignalSpy kSpy(&io, &FileIO::get_kortu_ip_address);
        io.get_ip_address();
        QCOMPARE(kSpy.count(), 1);
        QCOMPARE(io.property("kortu_ip_address").toString(), QString("10.20.30.40"));
        QCOMPARE(io.property("rtcm_ip_address").toString(), QString("10.20.30.41"));
    }

    void writerOnMissingTableReportsAndCreatesItEmpty()
    {
        FileIO io;
        QFile::remove(ipTable());
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        io.write_ip_address("10.0.0.1", "10.0.0.2");
        QCOMPARE(missing.count(), 1);
        QVERIFY(QFileInfo::exists(ipTable()));
        QCOMPARE(readAll(ipTable()), QByteArray());
        QCOMPARE(modeOf(ipTable()), 0600);
    }

    void writerOnUnwritableTable()
    {
        FileIO io;
        QFile::remove(ipTable());
        QVERIFY(QDir().mkdir(ipTable()));  // a folder in its place
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        io.write_ip_address("10.0.0.1", "10.0.0.2");
        QCOMPARE(rights.count(), 1);
        QVERIFY(QFileInfo(ipTable()).isDir());
    }

    void ipv4Check_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dotted quad") << "192.168.42.1" << true;
        QTest::newRow("all zero") << "0.0.0.0" << true;
        QTest::newRow("max") << "255.255.255.255" << true;
        QTest::newRow("octet too big") << "1.2.3.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("blank") << " 1.2.3.4" << false;
        QTest::newRow("host name") << "module.local" << false;
        QTest::newRow("newline") << "1.2.3.4\nIP_rtcm_station      =6.6.6.6" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ipv4Check()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IpTable::isIPv4(address), valid);
    }
};

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
