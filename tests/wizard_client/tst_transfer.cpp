// Uploads inside the request and result files from "out..." events, against the fake module.
#include <QtTest>

#include <fstream>

#include "client_test_support.h"
#include "kortucall.h"

using fake::Event;
using fake::FakeModule;
using fake::Reply;

// QVariant must know the type before addColumn and QFETCH can carry a Reply through a data table.
// The macro has to stand at global scope.
Q_DECLARE_METATYPE(fake::Reply)

namespace {

// Builds upload content that differs from the plain patternByte() sequence. The second factor runs
// from 0 to 250 and repeats every 251 bytes, which is out of step with blocks of a power-of-two
// size; at i = 251 it is 0 again.
std::string patternFile(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(fake::patternByte(i) ^ (i % 251));
    return bytes;
}

}  // namespace

class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadArrivesWhole();
    void uploadEmptyFile();
    void unreadableUploadIsNeverSent_data();
    void unreadableUploadIsNeverSent();
    void onlyTransferOptionsMoveFiles();
    void downloadInChunks();
    void resultFileProblems_data();
    void resultFileProblems();
    void largeDownloadStreamsToDisk();

private:
    std::unique_ptr<FakeModule> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Valid only between init() and cleanup(), while m_dir exists. An empty name would give the
    // folder itself with a trailing slash.
    std::string path(const char* name) const { return (m_dir->path() + "/" + name).toStdString(); }
};

void TestTransfer::init()
{
    KortuRequest::setIdleTimeoutMillis(10000);
    m_dir = std::make_unique<QTemporaryDir>();
    m_fake = std::make_unique<FakeModule>("127.0.0.1", 0);
    QVERIFY2(m_fake->start(), m_fake->lastError().c_str());
}

void TestTransfer::cleanup()
{
    // The module is destroyed before the folder, whose destructor deletes the files of the test.
    m_fake.reset();
    m_dir.reset();
}

void TestTransfer::uploadArrivesWhole()
{
    // 307201 bytes, one more than a multiple of 1024, so a sender working in such blocks has a
    // last block of a single byte.
    const std::string bytes = patternFile(300 * 1024 + 1);
    writeFileBytes(path("ZELVO.conf"), bytes);
    const kortu_res_t res = KortuCall("Navigation.TUK.config.set")
                                .host("127.0.0.1", m_fake->port())
                                .param("-rfile", path("ZELVO.conf"))
                                .dispatch([](std::string) {});
    QVERIFY(res.success);
    const fake::Request req = m_fake->lastRequest();
    QCOMPARE(req.resourceNames, std::vector<std::string>{"-rfile"});
    // Checked before at(), which would throw if the upload were absent.
    QCOMPARE(req.uploads.count("-rfile"), size_t(1));
    const fake::Upload& up = req.uploads.at("-rfile");
    // The checksum is tested twice: against the bytes that arrived, and against one computed here
    // from the original content.
    QVERIFY(up.crcMatches());
    QCOMPARE(up.crc32, fake::crc32(bytes.data(), bytes.size()));
    QVERIFY(up.bytes == bytes);
    // The path itself still travels as the option's value word.
    QCOMPARE(req.words, (std::vector<std::string>{"Navigation.TUK.config.set", "-rfile", path("ZELVO.conf")}));
    const QString doc = QString::fromStdString(req.document);
    // Fixes the order in the document: the command, the resource names, then key and checksum of
    // the resource. indexOf() gives -1 if the sequence is absent.
    QVERIFY(doc.indexOf("</command><resourceNames>-rfile</resourceNames><resources><key>-rfile</key><crc32>") > 0);
}

void TestTransfer::uploadEmptyFile()
{
    writeFileBytes(path("empty.conf"), "");
    QVERIFY(runWords({"Navigation.TUK.config.set", "-rfile", path("empty.conf")}, m_fake->port()).success);
    const QString doc = QString::fromStdString(m_fake->lastRequest().document);
    // An empty file still gets its resource element. The CRC-32 of no bytes is 0 and the data
    // element is empty.
    QVERIFY(doc.contains("<resources><key>-rfile</key><crc32>0</crc32><rawData></rawData></resources>"));
}

void TestTransfer::unreadableUploadIsNeverSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.conf";
    // A folder exists under this name, so the failure comes from reading it rather than from a
    // missing path.
    QTest::newRow("read fails (a folder)") << "folder.conf";
}

void TestTransfer::unreadableUploadIsNeverSent()
{
    QFETCH(QString, name);
    // Made for both rows, as init() gives each row a new temporary folder.
    QDir(m_dir->path()).mkdir("folder.conf");
    const std::string file = path(name.toUtf8().constData());
    // init() does not empty the process-wide history here, so the count is compared with its
    // earlier value and not with 0.
    const size_t historyBefore = KortuRequest::getStatisticsSnapshot().size();
    const kortu_res_t res = runWords({"Server.installUpdate", "-rupdate", file}, m_fake->port());
    QVERIFY(!res.success);
    QVERIFY(!res.connected);
    const QString message = QString::fromStdString(res.message);
    QVERIFY2(message.startsWith("ERROR: Could not send request") && message.contains(QString::fromStdString(file)),
             qPrintable(message));
    // Waits for the module's connections to end, so that a request still being received would be
    // counted below.
    QVERIFY(m_fake->waitForIdle(5000));
    QCOMPARE(m_fake->requestCount(), size_t(0));  // not a byte of the request went out
    QCOMPARE(KortuRequest::getStatisticsSnapshot().size(), historyBefore);
}

void TestTransfer::onlyTransferOptionsMoveFiles()
{
    const std::string notAFile = path("never-created");
    // These names resemble the transfer options -rfile, -rupdate, -outfile and -outStream but must
    // be treated as plain words. The path does not exist, so an attempted upload would fail the
    // call, and an attempted download would leave a file behind.
    const std::vector<std::string> words = {"Navigation.TUK.properties", "-reset", notAFile, "-rate", notAFile,
                                            "-output", notAFile, "-outfiles", notAFile};
    const kortu_res_t res = runWords(words, m_fake->port());
    QVERIFY2(res.success, res.message.c_str());
    const fake::Request req = m_fake->lastRequest();
    QCOMPARE(req.words, words);
    QVERIFY(req.uploads.empty());
    QVERIFY(req.resourceNames.empty());
    QVERIFY(!QFile::exists(QString::fromStdString(notAFile)));
}

void TestTransfer::downloadInChunks()
{
    // 100002 bytes in pieces of 1000 give 100 full pieces and a last one of two bytes.
    const std::string bytes = patternFile(100 * 1000 + 2);
    Reply r;
    r.events = {Event::out("extracting\n"), Event::file("outStream", bytes, 1000), Event::success("extracted")};
    m_fake->script("Record.extractStream", r);
    // The target already exists; if the result were appended, the old text would remain in front
    // and the comparison would fail.
    writeFileBytes(path("LOGrover0.ubx"), "old content that must go");
    const kortu_res_t res = KortuCall("Record.extractStream")
                                .host("127.0.0.1", m_fake->port())
                                .param("-name", "20240101_1200")
                                .param("-stream", "LOGrover0.ubx")
                                .param("-outStream", path("LOGrover0.ubx"))
                                .dispatch([](std::string) {});
    QVERIFY(res.success);
    // The earlier "extracting" output belongs neither in the final message nor in the file.
    QCOMPARE(QString::fromStdString(res.message), QString("extracted"));
    QVERIFY(readFileBytes(path("LOGrover0.ubx")) == bytes);
}

void TestTransfer::resultFileProblems_data()
{
    QTest::addColumn<fake::Reply>("reply");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<QByteArray>("fileContent");

    Reply good;
    good.events = {Event::file("outfile", "option file"), Event::success("sent")};
    // The module reports success, yet the call must fail because the result could not be stored;
    // the message names the path.
    QTest::newRow("cannot be created") << good << "no/such/dir/ZELVO_KORTU.conf" << false
                                       << "no/such/dir/ZELVO_KORTU.conf" << QByteArray();
    // With an empty target the data is dropped and the call still succeeds.
    QTest::newRow("no path: discarded") << good << "" << true << "sent" << QByteArray();

    Reply badBase64;
    // The line break inside the data is not valid Base64. The call fails despite the success
    // event, and what was decoded before the break stays in the file.
    badBase64.events = {Event::raw("<events><type>outfile</type><sessionUid>1</sessionUid><data>b3B0aW9u\n"
                                   "</data></events>"),
                        Event::success("sent")};
    QTest::newRow("invalid Base64") << badBase64 << "ZELVO_KORTU.conf" << false << "Base64" << QByteArray("option");

    Reply other;
    // The request asks for -outfile, so data arriving for outStream must not reach its file.
    other.events = {Event::file("outStream", "stray"), Event::success("sent")};
    QTest::newRow("event for another result") << other << "ZELVO_KORTU.conf" << true << "sent" << QByteArray();

    Reply failed;
    // Data received before the failure is kept, and the module's own message is passed on.
    failed.events = {Event::file("outfile", "half"), Event::failure("disk full on module")};
    QTest::newRow("service fails after data") << failed << "ZELVO_KORTU.conf" << false << "disk full on module"
                                              << QByteArray("half");
}

void TestTransfer::resultFileProblems()
{
    QFETCH(fake::Reply, reply);
    QFETCH(QString, target);
    QFETCH(bool, success);
    QFETCH(QString, messagePart);
    QFETCH(QByteArray, fileContent);
    m_fake->script("Navigation.TUK.config.get", reply);
    // An empty target must stay empty, since path("") would name the folder.
    const std::string file = target.isEmpty() ? std::string() : path(target.toUtf8().constData());
    const kortu_res_t res = runWords({"Navigation.TUK.config.get", "-outfile", file}, m_fake->port());
    QCOMPARE(res.success, success);
    // True for every row: the request went out each time, and the problems arise only with the
    // answer.
    QVERIFY(res.connected);
    QVERIFY2(QString::fromStdString(res.message).contains(messagePart), res.message.c_str());
    // A row that expects no content passes with no file or with an empty one.
    if (!file.empty() && QFile::exists(QString::fromStdString(file)))
        QCOMPARE(QByteArray::fromStdString(readFileBytes(file)), fileContent);
}

void TestTransfer::largeDownloadStreamsToDisk()
{
    // 32 MiB and 7 bytes: the 1 MiB buffer below is filled 32 times and then holds a last piece of
    // 7.
    constexpr uint64_t kSize = 32ull * 1024 * 1024 + 7;
    m_fake->script("Record.extractStream", Reply().add(Event::generated("outStream", kSize)).add(Event::success("")));
    const kortu_res_t res =
        runWords({"Record.extractStream", "-name", "d", "-stream", "ARCHIVE", "-outStream", path("ARCHIVE")},
                 m_fake->port());
    QVERIFY2(res.success, res.message.c_str());
    // Compare in pieces; neither side holds the whole file.
    std::ifstream in(path("ARCHIVE"), std::ios::binary);
    std::vector<char> buf(1 << 20);
    uint64_t offset = 0;
    bool same = true;
    while (in && same) {
        in.read(buf.data(), std::streamsize(buf.size()));
        // The last read hits the end of the file and sets the fail state, but gcount() still gives
        // its 7 bytes, which are compared before the loop ends.
        const auto n = uint64_t(in.gcount());
        for (uint64_t i = 0; i < n && same; ++i)
            same = uint8_t(buf[i]) == fake::patternByte(offset + i);
        offset += n;
    }
    QVERIFY(same);
    // Needed besides the comparison: a missing or short file has no differing byte, and only the
    // length shows it.
    QCOMPARE(offset, kSize);
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
