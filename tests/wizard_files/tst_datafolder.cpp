// The data folder a page's FileIO lays out, and the address table's reader
// and writer.
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QRegularExpression>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include "datafolder.h"
#include "fake_module.h"
#include "fileio_support.h"
#include "../common/no_file_growth.h"
#include "iptable.h"
#include "network.h"

using namespace support;

namespace {

// Names in one folder whose mode changed after they had appeared there: a
// file that holds credentials must have its mode before anyone can open it.
class ModeWatch {
public:
    explicit ModeWatch(const QString& dir)
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0)
            m_ok = inotify_add_watch(m_fd, QFile::encodeName(dir).constData(),
                                     IN_CREATE | IN_MOVED_TO | IN_ATTRIB) >= 0;
    }
    ~ModeWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }

    QStringList changedAfterAppearing()
    {
        QStringList visible, changed;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    visible << name;
                else if ((e->mask & IN_ATTRIB) && visible.contains(name) && !changed.contains(name))
                    changed << name;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return changed;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A byte string with NULs in it, all of it.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QStringList repeated(int n, const QString& text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

QStringList emitted(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

}  // namespace

class TestDataFolder : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(documents());  // a plain file where a case put one
        resetDocuments();
        // Addresses held by an earlier case's failed save are not this one's.
        IpTable::release(IpTable::Key::KortuModule);
        IpTable::release(IpTable::Key::RtcmStation);
    }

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

    // A home without a documents folder (a fresh system): the folder is made
    // with the data folder, so the first Settings finds its table.
    void homeWithoutDocumentsFolder()
    {
        QDir(documents()).removeRecursively();
        FileIO io;
        QVERIFY(QFileInfo(documents()).isDir());
        QCOMPARE(readAll(ipTable()), golden("default_ip_table.conf"));
        QCOMPARE(readAll(optionFile()), golden("default_ZELVO.conf"));
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy kortu(&io, &FileIO::get_kortu_ip_address);
        io.get_ip_address();
        QCOMPARE(missing.count(), 0);
        QCOMPARE(emitted(kortu), QStringList{"192.168.42.1"});
    }

    // The documents location is taken by a plain file: nothing can be made
    // and nothing is reported at construction; later calls report the
    // missing files, and a save that cannot be kept does not end the wizard.
    void dataFolderThatCannotBeCreated()
    {
        QDir(documents()).removeRecursively();
        QVERIFY(writeAll(documents(), "not a folder"));
        FileIO io;
        QVERIFY(QFileInfo(documents()).isFile());
        QSignalSpy missing(&io, &FileIO::no_file_exist);
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        QSignalSpy notSaved(&io, &FileIO::ip_table_not_saved);
        QSignalSpy kortu(&io, &FileIO::get_kortu_ip_address);
        io.get_ip_address();
        QCOMPARE(missing.count(), 1);
        QCOMPARE(kortu.count(), 0);
        io.write_ip_address("10.0.0.1", "10.0.0.2");
        QCOMPARE(missing.count(), 2);
        QCOMPARE(rights.count(), 0);
        QCOMPARE(notSaved.count(), 1);
        io.read_lastAttBaselineConfiguration();
        QCOMPARE(missing.count(), 3);
        QVERIFY(QFileInfo(documents()).isFile());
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
        // A NUL once hid every entry behind it from the wizard (not from the
        // monitor), so the two disagreed about the station.
        QTest::newRow("NUL before the entries")
            << bytes("# IP-table\0\nIP_KORTU_module      =10.0.0.7\nIP_rtcm_station      =10.0.0.8\n")
            << QStringList{"10.0.0.7"} << QStringList{"10.0.0.8"};
        QTest::newRow("vertical tab, form feed, carriage return before =")
            << QByteArray("IP_KORTU_module\v=10.0.0.7\nIP_rtcm_station\f=10.0.0.8\nIP_KORTU_module \r=10.0.0.9\n")
            << QStringList{"10.0.0.7", "10.0.0.9"} << QStringList{"10.0.0.8"};
        QTest::newRow("two entries on one line")
            << QByteArray("IP_KORTU_module      =10.0.0.7;IP_rtcm_station      =10.0.0.8\n")
            << QStringList{"10.0.0.7"} << QStringList{"10.0.0.8"};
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
        // What the reader does not read, the writer does not touch: an entry
        // damaged by hand stays as it is (and is reported nowhere).
        QTest::newRow("entry that is no address is left alone")
            << QByteArray("IP_KORTU_module      =abc\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =abc\n");
        // A save once cut the table at its first NUL (a 110-byte table came
        // back as 57 bytes, the station entry gone).
        QTest::newRow("NUL kept, entries behind it replaced")
            << bytes("# x\0y\nIP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =5.6.7.8\n# end\n")
            << "10.0.0.1" << "10.0.0.2"
            << bytes("# x\0y\nIP_KORTU_module      =10.0.0.1\nIP_rtcm_station      =10.0.0.2\n# end\n");
        QTest::newRow("vertical tab before =")
            << QByteArray("IP_KORTU_module\v=1.2.3.4\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =10.0.0.1\n");
        QTest::newRow("form feed before =")
            << QByteArray("IP_rtcm_station \f =5.6.7.8 # base\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_rtcm_station      =10.0.0.2 # base\n");
        QTest::newRow("carriage return before =, CR LF line ends")
            << QByteArray("IP_KORTU_module\r=1.2.3.4\r\nIP_rtcm_station =5.6.7.8\r\n") << "10.0.0.1"
            << "10.0.0.2" << QByteArray("IP_KORTU_module      =10.0.0.1\r\nIP_rtcm_station      =10.0.0.2\r\n");
        QTest::newRow("two entries on one line")
            << QByteArray("IP_KORTU_module =1.2.3.4;IP_rtcm_station =5.6.7.8\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =10.0.0.1;IP_rtcm_station      =10.0.0.2\n");
        QTest::newRow("two entries run together")
            << QByteArray("IP_KORTU_module =1.2.3.4IP_rtcm_station =5.6.7.8\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module      =10.0.0.1IP_rtcm_station      =10.0.0.2\n");
        QTest::newRow("an entry's key split across lines is no entry")
            << QByteArray("IP_KORTU_module\n=1.2.3.4\n") << "10.0.0.1" << "10.0.0.2"
            << QByteArray("IP_KORTU_module\n=1.2.3.4\n");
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

    // One rule: after a save, every entry the reader finds carries the new
    // address, and the controller of the next page dials it.
    void everyEntryReadIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::newRow("default") << golden("default_ip_table.conf");
        QTest::newRow("vertical tab") << QByteArray("IP_KORTU_module\v=1.2.3.4\nIP_rtcm_station\v=5.6.7.8\n");
        QTest::newRow("form feed") << QByteArray("IP_KORTU_module\f=1.2.3.4\nIP_rtcm_station\f=5.6.7.8\n");
        QTest::newRow("carriage return") << QByteArray("IP_KORTU_module\r=1.2.3.4\nIP_rtcm_station \r=5.6.7.8\n");
        QTest::newRow("one line") << QByteArray("IP_KORTU_module =1.2.3.4,IP_rtcm_station =5.6.7.8\n");
        QTest::newRow("commented copies") << QByteArray(
            "IP_KORTU_module =1.2.3.4\n#IP_KORTU_module =1.2.3.5\nIP_rtcm_station =5.6.7.8 #IP_rtcm_station =9.9.9.9\n");
        QTest::newRow("behind a NUL")
            << bytes("\0\nIP_KORTU_module =1.2.3.4\nIP_rtcm_station =5.6.7.8\n");
    }
    void everyEntryReadIsRewritten()
    {
        QFETCH(QByteArray, table);
        FileIO io;
        QVERIFY(writeAll(ipTable(), table));
        QSignalSpy kBefore(&io, &FileIO::get_kortu_ip_address);
        QSignalSpy rBefore(&io, &FileIO::get_rtcm_ip_address);
        io.get_ip_address();
        const int kortuEntries = kBefore.count();
        const int rtcmEntries = rBefore.count();
        QVERIFY(kortuEntries >= 1);
        QVERIFY(rtcmEntries >= 1);

        io.write_ip_address("10.1.1.1", "10.2.2.2");
        QSignalSpy kAfter(&io, &FileIO::get_kortu_ip_address);
        QSignalSpy rAfter(&io, &FileIO::get_rtcm_ip_address);
        io.get_ip_address();
        QCOMPARE(emitted(kAfter), repeated(kortuEntries, "10.1.1.1"));
        QCOMPARE(emitted(rAfter), repeated(rtcmEntries, "10.2.2.2"));
        Network network;
        QCOMPARE(network.kortuAddress(), QString("10.1.1.1"));
        QCOMPARE(network.rtcmAddress(), QString("10.2.2.2"));
    }

    // The page's controller reads the table itself: it must read what the
    // file object reads.
    void controllerReadsWhatTheFileObjectReads_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("kortu");
        QTest::addColumn<QString>("rtcm");
        QTest::newRow("NUL before the entries")
            << bytes("# \0 x\nIP_KORTU_module      =10.0.0.7\nIP_rtcm_station      =10.0.0.8\n")
            << "10.0.0.7" << "10.0.0.8";
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("# \xff\xfe\xc3\nIP_rtcm_station      =10.0.0.8\n") << "192.168.42.1" << "10.0.0.8";
        QTest::newRow("vertical tab") << QByteArray("IP_KORTU_module\v=10.0.0.7\n") << "10.0.0.7" << "192.168.42.1";
    }
    void controllerReadsWhatTheFileObjectReads()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, kortu);
        QFETCH(QString, rtcm);
        FileIO io;
        QVERIFY(writeAll(ipTable(), table));
        QSignalSpy kSpy(&io, &FileIO::get_kortu_ip_address);
        QSignalSpy rSpy(&io, &FileIO::get_rtcm_ip_address);
        io.get_ip_address();
        QCOMPARE(emitted(kSpy).value(0, "192.168.42.1"), kortu);
        QCOMPARE(emitted(rSpy).value(0, "192.168.42.1"), rtcm);
        Network network;
        QCOMPARE(network.kortuAddress(), kortu);
        QCOMPARE(network.rtcmAddress(), rtcm);
    }

    // A table that cannot be written (here: a running program's file, which
    // no one may open for writing) still names the devices; the controller
    // once fell back to the default address for it on every page.
    void controllerReadsATableItCannotWrite()
    {
        FileIO io;
        QFile::remove(ipTable());
        QVERIFY(QFile::copy("/bin/sleep", ipTable()));
        QFile table(ipTable());
        QVERIFY(table.open(QIODevice::Append));
        table.write("\nIP_KORTU_module      =10.0.0.7\nIP_rtcm_station      =10.0.0.8\n");
        table.close();
        QVERIFY(table.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QProcess running;
        running.start(ipTable(), {"30"});
        QVERIFY(running.waitForStarted(5000));
        QVERIFY(!table.open(QIODevice::ReadWrite));

        Network network;
        QCOMPARE(network.kortuAddress(), QString("10.0.0.7"));
        QCOMPARE(network.rtcmAddress(), QString("10.0.0.8"));
        running.kill();
        running.waitForFinished(5000);
    }

    // Settings, Ok on a table that cannot be kept: the wizard goes on, and
    // the addresses stand for every later page until it ends.
    void failedSaveHoldsTheAddresses()
    {
        FileIO io;
        QVERIFY(writeAll(ipTable(), "IP_KORTU_module      =1.2.3.4\nIP_rtcm_station      =5.6.7.8\n"));
        const QByteArray before = readAll(ipTable());
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        QSignalSpy notSaved(&io, &FileIO::ip_table_not_saved);
        {
            NoFileGrowth full;
            QVERIFY(full.ok());
            io.write_ip_address("10.0.0.1", "10.0.0.2");
        }
        QCOMPARE(rights.count(), 0);
        QCOMPARE(notSaved.count(), 1);
        QCOMPARE(notSaved.at(0).at(0).toString(), ipTable());
        QCOMPARE(readAll(ipTable()), before);

        // The dialog reads back: the held address comes last and wins.
        QSignalSpy kSpy(&io, &FileIO::get_kortu_ip_address);
        io.get_ip_address();
        QCOMPARE(emitted(kSpy), (QStringList{"1.2.3.4", "10.0.0.1"}));
        // The next page: its file object and its controller.
        FileIO next;
        next.get_ip_address();
        QCOMPARE(next.property("kortu_ip_address").toString(), QString("10.0.0.1"));
        QCOMPARE(next.property("rtcm_ip_address").toString(), QString("10.0.0.2"));
        {
            Network network;
            QCOMPARE(network.kortuAddress(), QString("10.0.0.1"));
            QCOMPARE(network.rtcmAddress(), QString("10.0.0.2"));
        }

        // A later save that the table keeps takes over.
        io.write_ip_address("10.0.0.5", "10.0.0.6");
        QCOMPARE(notSaved.count(), 1);
        Network network;
        QCOMPARE(network.kortuAddress(), QString("10.0.0.5"));
        QCOMPARE(network.rtcmAddress(), QString("10.0.0.6"));
    }

    // Files that may hold credentials have their mode before their name
    // appears: the run folder's copy of the option file once showed up as
    // 0644 and was restricted only afterwards.
    void privateFilesNeverShowAWiderMode_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("option file copy at a run's stop") << "stop copy";
        QTest::newRow("address table save") << "table";
        QTest::newRow("option file") << "option file";
    }
    void privateFilesNeverShowAWiderMode()
    {
        QFETCH(QString, write);
        FileIO io;
        prepare(io);
        const QString runFolder = DataFolder::runFolder(kFixedStamp);
        QVERIFY(QDir().mkpath(runFolder));
        const QString folder = write == "stop copy" ? runFolder : dataFolder() + "/configs";
        const QString name = write == "table" ? "ip_table.conf" : "ZELVO.conf";
        ModeWatch watch(folder);
        QVERIFY(watch.ok());
        if (write == "stop copy") {
            // The keyword path of an older module: a stop the module's
            // service confirms copies the option file into the run's folder.
            fake::FakeModule module("127.0.0.77", 5001);
            QVERIFY2(module.start(), module.lastError().c_str());
            Network network;
            network.set_KORTU_ip("127.0.0.77");
            QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kFixedStamp, false, true, 0), 1);
        } else if (write == "table") {
            io.write_ip_address("10.0.0.1", "10.0.0.2");
        } else {
            QVERIFY(savePostProc(io, postTwoAntennas()) != "0");
        }
        const QString file = folder + "/" + name;
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(watch.changedAfterAppearing(), QStringList());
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

    // Reported as a save that failed, which does not end the wizard.
    void writerOnUnwritableTable()
    {
        FileIO io;
        QFile::remove(ipTable());
        QVERIFY(QDir().mkdir(ipTable()));  // a folder in its place
        QSignalSpy rights(&io, &FileIO::no_admin_rights);
        QSignalSpy notSaved(&io, &FileIO::ip_table_not_saved);
        io.write_ip_address("10.0.0.1", "10.0.0.2");
        QCOMPARE(rights.count(), 0);
        QCOMPARE(notSaved.count(), 1);
        QVERIFY(QFileInfo(ipTable()).isDir());
    }

    void ipv4Check_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dotted quad") << "192.168.42.1" << true;
        QTest::newRow("low and high") << "1.0.0.255" << true;
        QTest::newRow("all zero") << "0.0.0.0" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        QTest::newRow("line end after") << "192.168.1.1\n" << false;
        QTest::newRow("CR LF after") << "192.168.1.1\r\n" << false;
        QTest::newRow("leading zeros") << "192.168.001.010" << false;
        QTest::newRow("blank after") << "1.2.3.4 " << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("empty part") << "1..3.4" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661.2.3.4") << false;
        QTest::newRow("NUL after") << QString::fromLatin1("1.2.3.4\0", 8) << false;
        QTest::newRow("octet too big") << "1.2.3.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("blank") << " 1.2.3.4" << false;
        QTest::newRow("host name") << "module.local" << false;
        QTest::newRow("newline") << "1.2.3.4\nIP_rtcm_station      =6.6.6.6" << false;
        QTest::newRow("empty") << "" << false;
    }
    // One rule for the table and the Settings dialog: the dialog's own check
    // (InputCheck.isDeviceAddress) gives the same answer for every row.
    void ipv4Check()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IpTable::isIPv4(address), valid);
        QJSValue dialogRule = inputCheck().globalObject().property("isDeviceAddress");
        QVERIFY(dialogRule.isCallable());
        QCOMPARE(dialogRule.call({QJSValue(address)}).toBool(), valid);
    }

    // An address that breaks the rule never reaches the table: the entry
    // stays as it was, and no line break is written into it.
    void rewriteKeepsEntryForBadAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("line end") << "192.168.1.1\n";
        QTest::newRow("second entry") << "1.2.3.4\nIP_rtcm_station      =6.6.6.6";
        QTest::newRow("leading zeros") << "192.168.001.010";
        QTest::newRow("no address") << "0.0.0.0";
    }
    void rewriteKeepsEntryForBadAddress()
    {
        QFETCH(QString, address);
        const QByteArray table = golden("default_ip_table.conf");
        QCOMPARE(IpTable::rewrite(table, address, address), table);
        const QByteArray moved = IpTable::rewrite(table, "10.0.0.5", address);
        QVERIFY(moved.contains("IP_KORTU_module      =10.0.0.5\n"));
        QVERIFY(moved.contains("IP_rtcm_station      =192.168.42.1\n"));
    }

private:
    // The wizard's field checks as the pages load them.
    QJSEngine& inputCheck()
    {
        if (m_js.globalObject().property("isDeviceAddress").isUndefined()) {
            QFile file(qEnvironmentVariable("ZELVO_SOURCE_DIR") + "/wizard/qml/InputCheck.js");
            if (!file.open(QIODevice::ReadOnly))
                qFatal("InputCheck.js not found (ZELVO_SOURCE_DIR)");
            QString code = QString::fromUtf8(file.readAll());
            code.remove(QRegularExpression("^\\.pragma[^\n]*", QRegularExpression::MultilineOption));
            const QJSValue result = m_js.evaluate(code);
            if (result.isError())
                qFatal("InputCheck.js: %s", qPrintable(result.toString()));
        }
        return m_js;
    }
    QJSEngine m_js;
};

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
