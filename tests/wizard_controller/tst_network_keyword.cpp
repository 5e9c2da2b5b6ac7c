// The controller's dialogues with the keyword command server: option-file
// upload, legacy start replies (console, start log, throttling), and the
// recording download with its end word, over real sockets against the fake.

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "recordingstream.h"
#include "run_fixture.h"
#include "uploadreplies.h"
#include "worker.h"

using runfix::dataFolder;
using runfix::readFile;
using runfix::writeFile;

namespace {

constexpr int kWaitMs = 15000;
const char *const kAddress = "127.0.0.41";
const QString kStamp = "20260102_1030";

QByteArray patterned(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7) & 0xFF);
    return b;
}

QString recordingEntry(const char *name)
{
    return "output_data/" + kStamp + "/" + name;
}

const char *const kKeywordFiles[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr", "LOGcan.ubx",
                                     "TUK_solution.bin"};

// A listener on address:port that accepts nobody and whose queue is full, so
// that a further connection attempt neither completes nor is refused.
class HangingListener
{
public:
    bool start(const char *address, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(m_fd, 0) != 0)
            return false;
        // One connection fills a queue of length 0; the kernel drops the
        // handshakes of every later one.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        m_fillers.push_back(filler);
        ::connect(filler, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        pollfd p{filler, POLLOUT, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &len);
        return error == 0;
    }
    ~HangingListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::vector<int> m_fillers;
};

// The names in a folder, sorted.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class tst_NetworkKeyword : public QObject
{
    Q_OBJECT

    std::unique_ptr<runfix::Module> m;

private slots:
    void initTestCase() { Worker::registerMetaTypes(); }

    void init()
    {
        m = std::make_unique<runfix::Module>(kAddress);
        QVERIFY(m->start());
        QVERIFY(writeFile(dataFolder() + "/configs/ZELVO.conf", runfix::optionFileBytes()));
    }

    void cleanup()
    {
        m.reset();
        QDir(dataFolder()).removeRecursively();
    }

    // ------------------------------------------------------------ end word

    // The scanner alone, with the word split at every position.
    void endWordScanner_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ended");
        const QByteArray word = "SUCCESS";
        for (int p = 0; p <= 7; ++p) {
            QTest::addRow("split at %d", p)
                << QList<QByteArray>{"abc" + word.left(p), word.mid(p)} << QByteArray("abc") << true;
        }
        QTest::newRow("word inside data") << QList<QByteArray>{"ab" + word, "cd"} << "ab" + word + "cd" << false;
        QTest::newRow("word split inside data")
            << QList<QByteArray>{"abSUC", "CESScd", "SUCC", "ESS"} << "ab" + word + "cd" << true;
        QTest::newRow("partial word then data") << QList<QByteArray>{"xSUCCES", "Sy"} << QByteArray("xSUCCESSy") << false;
        QTest::newRow("repeated S") << QList<QByteArray>{"SS", "SUCCESS"} << QByteArray("SS") << true;
    }
    void endWordScanner()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, data);
        QFETCH(bool, ended);
        RecordingStream stream;
        QByteArray out;
        for (const QByteArray &c : chunks)
            out += stream.feed(c);
        QCOMPARE(stream.endsWithWord(), ended);
        if (!ended)
            out += stream.takeHeld();
        QCOMPARE(out, data);
    }

    // The upload's reply scanner alone: each word split at every position,
    // and "SUCCESS" counting only once it came whole after "READY". The
    // columns give the read with which each word is reported (-1: never).
    void uploadReplyScanner_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("readyAt");
        QTest::addColumn<int>("successAt");
        const QByteArray ready = "READY";
        const QByteArray success = "SUCCESS";
        for (int p = 1; p < ready.size(); ++p) {
            QTest::addRow("READY split at %d", p)
                << QList<QByteArray>{"x" + ready.left(p), ready.mid(p) + "\n", success} << 1 << 2;
        }
        for (int p = 1; p < success.size(); ++p) {
            QTest::addRow("SUCCESS split at %d", p)
                << QList<QByteArray>{ready + "\n" + success.left(p), success.mid(p) + "\n"} << 0 << 1;
        }
        QTest::newRow("both in one read") << QList<QByteArray>{"READY\nSUCCESS\n"} << 0 << 0;
        QTest::newRow("SUCCESS before READY") << QList<QByteArray>{"SUCCESS\n", "READY\n", "x"} << 1 << -1;
        QTest::newRow("SUCCESS before READY in one read") << QList<QByteArray>{"SUCCESSREADY"} << 0 << -1;
        QTest::newRow("SUCCESS begun before READY")
            << QList<QByteArray>{"SUC", "READY", "CESS"} << 1 << -1;
        QTest::newRow("repeated letters") << QList<QByteArray>{"RREA", "READ", "Y", "SSUCC", "SUCCESS"} << 2 << 4;
        QTest::newRow("only later reads after SUCCESS")
            << QList<QByteArray>{"READYSUCCESS", "READYSUCCESS"} << 0 << 0;
    }
    void uploadReplyScanner()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, readyAt);
        QFETCH(int, successAt);
        UploadReplies replies;
        for (int i = 0; i < chunks.size(); ++i) {
            const UploadReplies::Step step = replies.feed(chunks.at(i));
            QCOMPARE(step.ready, i == readyAt);
            QCOMPARE(step.success, i == successAt);
            QVERIFY(replies.heldSize() <= UploadReplies::kMaxHeld);
        }
    }

    // ------------------------------------------------------------ upload

    // The service answers but cannot hand over the module's own option file:
    // the option file goes up over the keyword server, byte for byte, with
    // the size that was announced.
    void uploadSendsRawBytes_data()
    {
        QTest::addColumn<bool>("splitWords");
        QTest::newRow("whole reply words") << false;
        // "REA" + pause + "DY", and "S" + pause + "UCCESS".
        QTest::newRow("reply words split") << true;
    }
    void uploadSendsRawBytes()
    {
        QFETCH(bool, splitWords);
        m->keyword->setSplitReplyWords(splitWords);
        m->device.failCommand("Navigation.TUK.config.get");
        auto network = m->network();
        QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
        network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QVERIFY(sent.wait(kWaitMs));
        const QByteArray bytes = runfix::optionFileBytes();
        QCOMPARE(m->keywordCommands(), QStringList{"SENDCONFIG:" + QString::number(bytes.size())});
        QCOMPARE(m->keyword->announcedConfigSize(), uint64_t(bytes.size()));
        QCOMPARE(QByteArray::fromStdString(m->keyword->uploadedConfig()), bytes);
    }

    // A slow but healthy link is never cut: the upload's bound is an idle
    // bound (here 1.5 s) that every byte received, written or taken by the
    // module restarts, and the wait for "SUCCESS" begins once the whole file
    // has gone out. Both cases take longer than the bound in all.
    void uploadSlowLink_data()
    {
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<int>("fileBytes");
        QTest::newRow("READY and SUCCESS trickled, one byte per 600 ms") << 600 << 0;
        QTest::newRow("large file read slowly by the module") << 0 << 600 * 1024;
    }
    void uploadSlowLink()
    {
        QFETCH(int, trickleMs);
        QFETCH(int, fileBytes);
        QByteArray bytes = runfix::optionFileBytes();
        if (fileBytes > 0) {
            bytes = patterned(fileBytes, 9);
            QVERIFY(writeFile(dataFolder() + "/configs/ZELVO.conf", bytes));
            m->keyword->setReadPace(16 * 1024, 100);  // about 160 kB/s
        }
        m->keyword->setTrickleWordsMs(trickleMs);
        m->device.failCommand("Navigation.TUK.config.get");
        NetworkOptions options = m->options();
        options.keywordReplyMs = 1500;
        Network network(options);
        network.set_KORTU_ip(m->address);
        QSignalSpy sent(&network, &Network::configToKORTUisSended);
        QSignalSpy failed(&network, &Network::tcpConnectionFailed);
        network.send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QVERIFY(sent.count() == 1 || sent.wait(kWaitMs));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(QByteArray::fromStdString(m->keyword->uploadedConfig()), bytes);
    }

    // The service hands over the module's own option file: the service path
    // is taken at once and nothing goes to the keyword server.
    void serviceFetchSkipsUpload()
    {
        m->device.modify([](fake::DeviceState &s) { s.optionFile = "# the module's own\n"; });
        auto network = m->network();
        QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
        network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(readFile(dataFolder() + "/configs/ZELVO_KORTU.conf"), QByteArray("# the module's own\n"));
        QCOMPARE(QFileInfo(dataFolder() + "/configs/ZELVO_KORTU.conf").permissions() & 0x0077, 0);
        QTest::qWait(100);
        QCOMPARE(m->keywordCommands(), QStringList());
    }

    // An unreachable service ends the step with tcpConnectionFailed rather
    // than leaving the page waiting.
    void unreachableServiceReported()
    {
        m.reset();  // nothing listens on the address any more
        m = std::make_unique<runfix::Module>(kAddress);
        QVERIFY(m->start(false, true));
        auto network = m->network();
        QSignalSpy failed(network.get(), &Network::tcpConnectionFailed);
        QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
        network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QVERIFY(failed.count() == 1 || failed.wait(kWaitMs));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(m->keywordCommands(), QStringList());
    }

    // An upload that the server refuses, or that it never answers, ends
    // with tcpConnectionFailed (once) instead of a page waiting for ever.
    void uploadFailure_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("silent after SENDCONFIG") << false;
        QTest::newRow("connection refused") << true;
    }
    void uploadFailure()
    {
        QFETCH(bool, refused);
        m->device.failCommand("Navigation.TUK.config.get");
        if (refused)
            m->keyword.reset();
        else
            m->keyword->setSilentAfterSendConfig(true);
        NetworkOptions options = m->options();
        options.keywordReplyMs = 500;
        Network network(options);
        network.set_KORTU_ip(m->address);
        QSignalSpy failed(&network, &Network::tcpConnectionFailed);
        QSignalSpy sent(&network, &Network::configToKORTUisSended);
        network.send_ConfigFileToKORTU(Network::KORTU_DEVICE);
        QVERIFY(failed.count() == 1 || failed.wait(kWaitMs));
        QTest::qWait(700);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(sent.count(), 0);
        if (!refused)
            QCOMPARE(m->keywordCommands(), QStringList{"SENDCONFIG:" + QString::number(runfix::optionFileBytes().size())});
    }

    // ------------------------------------------------------------ start replies

    void startReplies_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("throttling");
        QTest::addColumn<QString>("text");  // throttling text, or console text
        QTest::newRow("0x0") << "throttled=0x0\n" << true << "";
        QTest::newRow("0x1") << "throttled=0x1\n" << true << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n";
        QTest::newRow("0x5") << "throttled=0x5\n" << true
                             << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* Currently Throttled\n";
        QTest::newRow("0x7") << "throttled=0x7\n" << true
                             << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* ARM frequency capped\n"
                                "* Currently Throttled\n";
        QTest::newRow("0xF0") << "throttled=0xF0\n" << true << "";
        // Flags that cannot be read are said to be unknown, not "not throttled".
        const QString unknown = Network::throttlingUnknownText();
        QTest::newRow("no =") << "throttled 5\n" << true << unknown;
        QTest::newRow("no number") << "throttled=abc\n" << true << unknown;
        QTest::newRow("number and words") << "throttled=0x5 (cleared)\n" << true << unknown;
        QTest::newRow("decimal") << "throttled=5\n" << true
                                 << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* Currently Throttled\n";
        QTest::newRow("blanks before the line end")
            << "throttled=0x5 \r\n" << true
            << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* Currently Throttled\n";
        QTest::newRow("plain line") << "TUK is running\n" << false << "TUK is running\n";
        QTest::newRow("CR LF line") << "TUK: option file loaded\r\n" << false << "TUK: option file loaded\n";
    }
    void startReplies()
    {
        QFETCH(QString, line);
        QFETCH(bool, throttling);
        QFETCH(QString, text);
        m->device.failCommand("Navigation.TUK.config.get");
        m->keyword->setStartLines({"first line\n", line.toStdString(), "last line\n"});
        auto network = m->network();
        QSignalSpy console(network.get(), &Network::consoleOutputTUK);
        QSignalSpy throttled(network.get(), &Network::throttling_occured);
        network->start_Zelvo_TUKSoftware_OnKORTU(4, false, false, false, false, true, true);
        QTRY_COMPARE_WITH_TIMEOUT(console.count(), throttling ? 2 : 3, kWaitMs);
        // Each line keeps its own line end, so the console shows it on a line of its own.
        QCOMPARE(console.first().first().toString(), QString("first line\n"));
        QCOMPARE(console.last().first().toString(), QString("last line\n"));
        if (throttling) {
            QCOMPARE(throttled.count(), 1);
            QCOMPARE(throttled.first().first().toString(), text);
            QCOMPARE(network->property("throttling_List").toString(), text);
        } else {
            QCOMPARE(throttled.count(), 0);
            QCOMPARE(console.at(1).first().toString(), text);
        }
        // The start log holds the command and every line as it came.
        QCOMPARE(QString::fromLatin1(readFile(dataFolder() + "/logs/log_TUK_output.txt")),
                 "STARTTUK:4:-tp,2\nfirst line\n" + line + "last line\n");
        QCOMPARE(m->keywordCommands(), QStringList{"STARTTUK:4:-tp,2"});
        // The module was put into UNMANAGED before the command left.
        QVERIFY(m->operations().contains("Navigation.setMode -mode UNMANAGED"));
    }

    // ------------------------------------------------------------ download

    // The keyword stop downloads the files of the run in table order; the
    // end word may be split anywhere, the files hold exactly the served
    // bytes, and an older copy is replaced, not added to.
    void download_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("solution");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("wordInside");
        for (int p = 0; p <= 7; ++p)
            QTest::addRow("solution, end word split at %d", p) << false << true << 50 << 50 + p << false;
        QTest::newRow("six files") << true << true << 3000 << 1000 << false;
        QTest::newRow("five raw files") << true << false << 700 << 4096 << false;
        QTest::newRow("end word inside the data") << true << true << 2000 << 300 << true;
    }
    void download()
    {
        QFETCH(bool, raw);
        QFETCH(bool, solution);
        QFETCH(int, size);
        QFETCH(int, chunk);
        QFETCH(bool, wordInside);
        QStringList entries;
        for (const char *name : kKeywordFiles) {
            const bool isSolution = QString(name) == "TUK_solution.bin";
            if ((isSolution && solution) || (!isSolution && raw))
                entries << recordingEntry(name);
        }
        for (int i = 0; i < entries.size(); ++i) {
            m->keyword->setFile(entries[i].toStdString(), patterned(size + i, i).toStdString());
            // An older, longer download of the same run.
            QVERIFY(writeFile(dataFolder() + "/" + entries[i], QByteArray(size + 500, 'o')));
        }
        QVERIFY(writeFile(dataFolder() + "/output_data/" + kStamp + "/ZELVO.conf", "older copy"));
        m->keyword->setChunkSize(size_t(chunk), 20);
        m->keyword->setSuccessInsideData(wordInside);

        auto network = m->network();
        QSignalSpy fractions(network.get(), &Network::sendPercentageRawExchange);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QSignalSpy names(network.get(), &Network::datasetNameNewApproach);
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, raw, solution, 1), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(names.count(), 1);
        QCOMPARE(names.first().first().toString(), kStamp);

        // "STOPTUK" is dropped: this controller opened no start connection.
        QStringList expected;
        for (const QString &e : entries)
            expected << "SENDRAWDATABACK:" + e;
        QCOMPARE(m->keywordCommands(), expected);
        QCOMPARE(fractions.count(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(fractions.at(i).first().toFloat(), float(i + 1) / float(entries.size()));
            QCOMPARE(readFile(dataFolder() + "/" + entries[i]),
                     QByteArray::fromStdString(m->keyword->fileBytes(entries[i].toStdString())));
        }
        // Every file took its name; no part file is left behind.
        QCOMPARE(folderEntries(dataFolder() + "/output_data/" + kStamp).filter(".part"), QStringList());
        // The option file that was used replaces the older copy, privately.
        const QString copy = dataFolder() + "/output_data/" + kStamp + "/ZELVO.conf";
        QCOMPARE(readFile(copy), runfix::optionFileBytes());
        QCOMPARE(QFileInfo(copy).permissions() & 0x0077, 0);
    }

    // A file the keyword server answers for with its end word alone is a
    // whole empty file (an input that recorded nothing): it replaces an
    // older download under its own name, leaves no ".part", is named in one
    // line apart from the problems, and the download succeeds.
    void downloadOfEmptyFile_data()
    {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<bool>("splitWords");
        QTest::newRow("no CAN bus") << QStringList{"LOGcan.ubx"} << false;
        QTest::newRow("no corrections and no CAN bus, end word split S + UCCESS")
            << QStringList{"LOGvrs.osr", "LOGcan.ubx"} << true;
        QTest::newRow("first and last file") << QStringList{"LOGrover0.ubx", "TUK_solution.bin"} << false;
    }
    void downloadOfEmptyFile()
    {
        QFETCH(QStringList, empty);
        QFETCH(bool, splitWords);
        QStringList entries;
        for (const char *name : kKeywordFiles) {
            entries << recordingEntry(name);
            const bool isEmpty = empty.contains(name);
            m->keyword->setFile(entries.last().toStdString(),
                                isEmpty ? std::string() : patterned(900, 1).toStdString());
            if (isEmpty)
                QVERIFY(writeFile(dataFolder() + "/" + entries.last(), "older download"));
        }
        m->keyword->setSplitReplyWords(splitWords);
        auto network = m->network();
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QString problem;
        QString emptyLine;
        QObject::connect(network.get(), &Network::transmission_RawData_completed, network.get(),
                         [&problem, &emptyLine, n = network.get()] {
                             problem = n->property("downloadProblem").toString();
                             emptyLine = n->property("downloadEmpty").toString();
                         });
        QCOMPARE(network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, true, true, 1), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(network->property("success_raw_trans").toBool(), true);
        QCOMPARE(problem, QString());
        QCOMPARE(emptyLine, "Empty on the device: " + empty.join(", "));
        QCOMPARE(m->keywordCommands().size(), entries.size());
        for (const QString &e : entries) {
            const bool isEmpty = empty.contains(e.section('/', -1));
            QVERIFY2(QFileInfo(dataFolder() + "/" + e).isFile(), qPrintable(e));
            QCOMPARE(readFile(dataFolder() + "/" + e), isEmpty ? QByteArray() : patterned(900, 1));
        }
        QCOMPARE(folderEntries(dataFolder() + "/output_data/" + kStamp).filter(".part"), QStringList());
        // Said with this download's end, not with the next one's.
        QCOMPARE(network->property("downloadEmpty").toString(), QString());
    }

    void downloadFailure_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent server") << true;
        QTest::newRow("closed in the middle of a file") << false;
    }
    void downloadFailure()
    {
        QFETCH(bool, silent);
        const QString entry = recordingEntry("TUK_solution.bin");
        const QByteArray served = patterned(10000, 3);
        m->keyword->setFile(entry.toStdString(), served.toStdString());
        m->keyword->setChunkSize(1000, 5);
        m->keyword->setSilent(silent);
        m->keyword->setCloseMidFile(!silent);
        auto network = m->network(500);
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QSignalSpy fractions(network.get(), &Network::sendPercentageRawExchange);
        network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, false, true, 0);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), false);
        // Nothing came whole: the bar never moves.
        for (const QList<QVariant> &fraction : fractions)
            QCOMPARE(fraction.first().toFloat(), 0.0f);
        QTest::qWait(100);
        QCOMPARE(done.count(), 1);
        // What arrived is kept as a part file, and no empty file is left
        // that looks like a recording.
        QVERIFY(!QFileInfo::exists(dataFolder() + "/" + entry));
        if (silent)
            QVERIFY(!QFileInfo::exists(dataFolder() + "/" + entry + ".part"));
        else
            QCOMPARE(readFile(dataFolder() + "/" + entry + ".part"), served.left(served.size() / 2));
        const QStringList left = silent ? QStringList{"ZELVO.conf"} : QStringList{"TUK_solution.bin.part", "ZELVO.conf"};
        QCOMPARE(folderEntries(dataFolder() + "/output_data/" + kStamp), left);
    }

    // A file whose bytes do not all reach the disk (the disk fills within
    // the last buffered bytes), or that cannot take its name (the run folder
    // went during the download), fails the download: no file stands under
    // the recording's name, and what reached the disk stays ".part".
    void downloadCannotBeStored_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full within the last buffered bytes") << true;
        QTest::newRow("run folder removed during the file") << false;
    }
    void downloadCannotBeStored()
    {
        QFETCH(bool, diskFull);
        const QString entry = recordingEntry("TUK_solution.bin");
        const QString folder = dataFolder() + "/output_data/" + kStamp;
        const QByteArray served = patterned(10000, 5);
        m->keyword->setFile(entry.toStdString(), served.toStdString());
        m->keyword->setChunkSize(1000, 50);
        auto network = m->network();
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        constexpr int kRoomBytes = 4096;
        std::unique_ptr<runfix::FileSizeLimit> full;
        if (diskFull)
            full = std::make_unique<runfix::FileSizeLimit>(kRoomBytes);
        network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, false, true, 0);
        if (!diskFull) {
            // The file is being written (under whatever name).
            QTRY_VERIFY_WITH_TIMEOUT(!folderEntries(folder).filter("TUK_solution.bin").isEmpty(), kWaitMs);
            QVERIFY(QDir(folder).removeRecursively());
        }
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        full.reset();
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!QFileInfo::exists(dataFolder() + "/" + entry));
        if (diskFull)
            QCOMPARE(readFile(dataFolder() + "/" + entry + ".part"), served.left(kRoomBytes));
    }

    // The page left or the wizard closed in the middle of a file: what came
    // is on disk as ".part", nothing under the recording's own name.
    void controllerGoneMidFile()
    {
        const QString entry = recordingEntry("TUK_solution.bin");
        const QByteArray served = patterned(400000, 6);
        m->keyword->setFile(entry.toStdString(), served.toStdString());
        m->keyword->setChunkSize(8192, 40);
        const QString part = dataFolder() + "/" + entry + ".part";
        {
            auto network = m->network();
            network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, false, true, 0);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 0, kWaitMs);
        }
        QVERIFY(!QFileInfo::exists(dataFolder() + "/" + entry));
        const QByteArray kept = readFile(part);
        QVERIFY(!kept.isEmpty() && kept.size() < served.size());
        QCOMPARE(kept, served.left(kept.size()));
    }

    // A recording connection that the server refuses, or that never stands,
    // ends the download as failed (once), and leaves no recording files.
    void downloadCannotStart_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("connection refused") << true;
        QTest::newRow("connection hangs") << false;
    }
    void downloadCannotStart()
    {
        QFETCH(bool, refused);
        HangingListener hanging;
        if (refused) {
            m->keyword->setRefuseRecording(true);
        } else {
            m.reset();
            m = std::make_unique<runfix::Module>(kAddress);
            QVERIFY(m->start(true, false));
            QVERIFY(hanging.start(kAddress, NetworkOptions::kKeywordPort));
        }
        NetworkOptions options = m->options();
        options.keywordReplyMs = 500;
        Network network(options);
        network.set_KORTU_ip(m->address);
        QSignalSpy done(&network, &Network::transmission_RawData_completed);
        if (refused) {
            // The run is started the keyword way; the server takes no
            // connection after that.
            network.start_Zelvo_TUKSoftware_OnKORTU(4, false, false, false, false, true, true);
            QTRY_COMPARE_WITH_TIMEOUT(m->keywordCommands(), QStringList{"STARTTUK:4:-tp,2"}, kWaitMs);
        }
        QCOMPARE(network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, true, true, 0), 1);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(network.property("success_raw_trans").toBool(), false);
        QTest::qWait(700);
        QCOMPARE(done.count(), 1);
        QCOMPARE(folderEntries(dataFolder() + "/output_data/" + kStamp), QStringList{"ZELVO.conf"});
    }

    // "SUCCESS" bytes inside a file followed by a pause, a file whose own
    // data ends in "SUCCESS" before the end word comes, and an end word split
    // after data ending in "SUCCES": the end word is taken only when the
    // server has gone quiet after it, so every file comes whole.
    void downloadEndWordAndPauses_data()
    {
        QTest::addColumn<QByteArray>("tail");  // the last bytes of every file's data
        QTest::addColumn<bool>("wordInside");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("splitWords");
        QTest::newRow("stall of 100 ms after an inner SUCCESS") << QByteArray() << true << 100 << false;
        QTest::newRow("data ends in SUCCESS, end word 0.2 s later") << QByteArray("SUCCESS") << false << 200 << false;
        QTest::newRow("data ends in SUCCES, end word split S + UCCESS")
            << QByteArray("SUCCES") << false << 0 << true;
    }
    void downloadEndWordAndPauses()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, wordInside);
        QFETCH(int, stallMs);
        QFETCH(bool, splitWords);
        QStringList entries;
        for (const char *name : kKeywordFiles)
            entries << recordingEntry(name);
        for (int i = 0; i < entries.size(); ++i)
            m->keyword->setFile(entries[i].toStdString(), (patterned(1500 + i, i) + tail).toStdString());
        m->keyword->setChunkSize(400);
        m->keyword->setSuccessInsideData(wordInside);
        m->keyword->setStallAfterInnerSuccessMs(stallMs);
        m->keyword->setSplitReplyWords(splitWords);

        auto network = m->network();
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QSignalSpy failed(network.get(), &Network::tcpConnectionFailed);
        network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, true, true, 0);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs * 2));
        QCOMPARE(done.first().first().toBool(), true);
        QStringList expected;
        for (const QString &e : entries)
            expected << "SENDRAWDATABACK:" + e;
        QCOMPARE(m->keywordCommands(), expected);
        for (const QString &e : entries)
            QCOMPARE(readFile(dataFolder() + "/" + e), QByteArray::fromStdString(m->keyword->fileBytes(e.toStdString())));
        QCOMPARE(failed.count(), 0);
    }

    // A "SUCCESS" inside a file's data followed by a stall longer than the
    // end-word wait is taken for the file's end (the device gives no other
    // mark), while the rest of that file is still coming. Each file is asked
    // for on a connection of its own, so that rest never reaches the next
    // file: every file holds the beginning of its own bytes and nothing else.
    void earlyEndWordKeepsFilesApart()
    {
        QStringList entries;
        for (const char *name : kKeywordFiles)
            entries << recordingEntry(name);
        for (int i = 0; i < entries.size(); ++i)
            m->keyword->setFile(entries[i].toStdString(), patterned(3000 + i, i + 1).toStdString());
        m->keyword->setChunkSize(400);
        m->keyword->setSuccessInsideData(true);
        m->keyword->setStallAfterInnerSuccessMs(700);
        NetworkOptions options = m->options();
        options.endWordQuietMs = 200;
        Network network(options);
        network.set_KORTU_ip(m->address);
        QSignalSpy done(&network, &Network::transmission_RawData_completed);
        network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, true, true, 0);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs * 2));

        QStringList expected;
        for (const QString &e : entries)
            expected << "SENDRAWDATABACK:" + e;
        QCOMPARE(m->keywordCommands(), expected);
        for (const QString &e : entries) {
            const QByteArray served = QByteArray::fromStdString(m->keyword->fileBytes(e.toStdString()));
            const QString path = dataFolder() + "/" + e;
            const QByteArray stored = QFileInfo::exists(path) ? readFile(path) : readFile(path + ".part");
            QVERIFY2(!stored.isEmpty() && served.startsWith(stored), qPrintable(e));
        }
        std::set<size_t> links;
        for (const fake::KeywordRequest &r : m->keyword->requests())
            links.insert(r.connection);
        QCOMPARE(links.size(), size_t(entries.size()));
    }

    // A link that ends inside every file, a recording connection the server
    // refuses, a server that takes the request and goes quiet, and a server
    // that closes each file's link 100 ms after its end word: the page's box
    // names each file that did not come whole with its reason, the files
    // after a lost link are asked for on a new one, those after a quiet
    // server are not asked for at all (one idle bound is waited, not six),
    // and a link closed after a whole file costs nothing.
    void downloadReasons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("asked");  // SENDRAWDATABACK commands
        QTest::addColumn<QStringList>("problems");
        QStringList cut;
        for (int i = 0; i < 6; ++i) {
            const QString name = kKeywordFiles[i];
            cut << QString("%1: cut off after %2 bytes (kept as %1.part): the module closed the connection")
                       .arg(name)
                       .arg((2000 + i) / 2);
        }
        QTest::newRow("closed in the middle of every file") << "close-mid-file" << false << 6 << cut;
        QStringList refused{"LOGrover0.ubx: not fetched: Connection refused"};
        for (int i = 1; i < 6; ++i)
            refused << QString(kKeywordFiles[i]) + ": not fetched";
        QTest::newRow("recording refused") << "refuse-recording" << false << 0 << refused;
        QStringList quiet{"LOGrover0.ubx: nothing came: the module sent nothing for 0.5 s"};
        for (int i = 1; i < 6; ++i)
            quiet << QString(kKeywordFiles[i]) + ": not fetched: the module went quiet";
        QTest::newRow("server quiet after the first request") << "silent" << false << 1 << quiet;
        QTest::newRow("link closed 100 ms after each end word")
            << "close-after-end-word" << true << 6 << QStringList();
    }
    void downloadReasons()
    {
        QFETCH(QString, how);
        QFETCH(bool, success);
        QFETCH(int, asked);
        QFETCH(QStringList, problems);
        QStringList entries;
        for (const char *name : kKeywordFiles)
            entries << recordingEntry(name);
        for (int i = 0; i < entries.size(); ++i)
            m->keyword->setFile(entries[i].toStdString(), patterned(2000 + i, i).toStdString());
        m->keyword->setChunkSize(300, 5);
        m->keyword->setCloseMidFile(how == "close-mid-file");
        m->keyword->setRefuseRecording(how == "refuse-recording");
        m->keyword->setCloseAfterEndWordMs(how == "close-after-end-word" ? 100 : -1);
        m->keyword->setSilent(how == "silent");
        auto network = m->network(how == "silent" ? 500 : 20000);
        if (how == "refuse-recording") {
            network->start_Zelvo_TUKSoftware_OnKORTU(4, false, false, false, false, true, true);
            QTRY_COMPARE_WITH_TIMEOUT(m->keywordCommands(), QStringList{"STARTTUK:4:-tp,2"}, kWaitMs);
            m->keyword->clearRequests();
        }
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QStringList said;
        connect(network.get(), &Network::transmission_RawData_completed, this, [&] {
            const QString text = network->property("downloadProblem").toString();
            said = text.isEmpty() ? QStringList() : text.split('\n');
        });
        network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, true, true, 0);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), success);
        QCOMPARE(said, problems);
        QStringList expected;
        for (int i = 0; i < asked; ++i)
            expected << "SENDRAWDATABACK:" + entries[i];
        QCOMPARE(m->keywordCommands().filter("SENDRAWDATABACK:"), expected);
        for (int i = 0; i < asked; ++i) {
            const QByteArray served =
                QByteArray::fromStdString(m->keyword->fileBytes(entries[i].toStdString()));
            const QString path = dataFolder() + "/" + entries[i];
            if (success) {
                QCOMPARE(readFile(path), served);
            } else if (how == "silent") {
                QVERIFY(!QFileInfo::exists(path));
                QVERIFY(!QFileInfo::exists(path + ".part"));
            } else {
                QVERIFY(!QFileInfo::exists(path));
                QCOMPARE(readFile(path + ".part"), served.left(served.size() / 2));
            }
        }
    }

    // A server that ends the link right after the last file's end word: the
    // download has succeeded, and no connection failure is reported for it.
    void linkEndsAfterDownload()
    {
        const QString entry = recordingEntry("TUK_solution.bin");
        m->keyword->setFile(entry.toStdString(), patterned(5000, 4).toStdString());
        m->keyword->setCloseAfterEndWordMs(10);
        auto network = m->network();
        QSignalSpy done(network.get(), &Network::transmission_RawData_completed);
        QSignalSpy failed(network.get(), &Network::tcpConnectionFailed);
        network->stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, kStamp, false, true, 0);
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), true);
        QTest::qWait(300);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(done.count(), 1);
        QCOMPARE(readFile(dataFolder() + "/" + entry), patterned(5000, 4));
    }

    // Neither the upload nor the start or stop writes a credential of the
    // option file to the debug log or standard output.
    void secretsStayOutOfOutput()
    {
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &msg) { messages << msg; });
        fflush(stdout);
        const int savedStdout = dup(1);
        QTemporaryFile capture;
        QVERIFY(capture.open());
        dup2(capture.handle(), 1);

        m->device.failCommand("Navigation.TUK.config.get");
        {
            auto network = m->network();
            QSignalSpy sent(network.get(), &Network::configToKORTUisSended);
            network->send_ConfigFileToKORTU(Network::KORTU_DEVICE);
            QVERIFY(sent.wait(kWaitMs));
            network->start_Zelvo_TUKSoftware_OnKORTU(5, false, true, true, false, true, true);
            QTest::qWait(300);
            network->stop_Zelvo_TUKSoftware_OnKORTU(false, true, true, kStamp, true, true, 0);
            QTest::qWait(300);
        }

        fflush(stdout);
        dup2(savedStdout, 1);
        close(savedStdout);
        qInstallMessageHandler(previous);
        const QByteArray printed = capture.readAll();
        QVERIFY(!printed.contains("s3cretPW"));
        QVERIFY(!printed.contains("CasterUser"));
        for (const QString &msg : messages) {
            QVERIFY2(!msg.contains("s3cretPW") && !msg.contains("CasterUser"), qPrintable(msg));
        }
    }
};

QTEST_MAIN(tst_NetworkKeyword)
#include "tst_network_keyword.moc"
