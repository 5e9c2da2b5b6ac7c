// Base64 and CRC-32 codecs, the error collector and the byte streams.
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "base64.h"
#include "crc32.h"
#include "errortracker.h"
#include "resources.h"
#include "streams.h"

namespace {

// The iterator-range constructor keeps zero bytes, which a conversion through a C string would cut
// at. The pointer is dereferenced unchecked, so it must not be null.
std::string bytesOf(const std::shared_ptr<std::vector<unsigned char>>& v) { return std::string(v->begin(), v->end()); }

// Feeds the bytes to a fresh Base64Encoder in up to `pieces` writes and returns the text gathered
// in the memory sink. Results for different `pieces` must be equal, since splitting the input may
// not change the encoding.
std::string encode(const std::string& bytes, int pieces = 1)
{
    auto sink = std::make_shared<VectorOutput>();
    Base64Encoder enc(sink);
    // Rounds up so that the remainder needs no extra write: 200001 bytes in 7 pieces give a step
    // of 28572, hence six full pieces and a last one of 28569. Empty input gives a step of 0, but
    // the loop below is then never entered.
    const size_t step = pieces > 1 ? (bytes.size() + pieces - 1) / pieces : bytes.size();
    for (size_t off = 0; off < bytes.size(); off += step) {
        const size_t n = std::min(step, bytes.size() - off);
        enc.write(reinterpret_cast<const unsigned char*>(bytes.data() + off), n);
    }
    // An input tail of one or two bytes stays in the encoder until close, which sends it with its
    // padding. Reading the sink earlier would miss it.
    enc.close();
    return sink->toString();
}

// Refuses every write after the first `okWrites`.
class RefusingOutput : public Output {
public:
    // With 0 the sink refuses from the first write on; a large value makes it an accepting sink
    // that discards its data.
    explicit RefusingOutput(int okWrites) : m_left(okWrites) {}
    using Output::write;
    // The counter drops on refused calls too and goes below zero, so once a write has been refused
    // all later ones are as well. Bytes are not looked at; the limit counts calls, not data.
    int write(const unsigned char*, size_t) override { return m_left-- > 0 ? 0 : -1; }
    void close() override { closed = true; }
    // Public so that a test can check that close reached the sink even after refused writes.
    bool closed = false;

private:
    int m_left;
};

}  // namespace

// Qt Test runs the private slots as test functions. A slot named like another plus "_data" is not
// a test of its own: it fills the table, and its partner runs once per row, fetching the columns
// by name. The tests share no members, so each one builds its streams and files anew.
class TestCodecs : public QObject {
    Q_OBJECT

private slots:
    void crc32_data();
    void crc32();
    void crc32ContinuesAfterResult();

    void base64Encode_data();
    void base64Encode();
    void base64EncodeCounts();
    void base64EncodeBlockwiseMatchesBytewise();
    void base64EncoderReportsRefusedDownstream();

    void base64Decode_data();
    void base64Decode();
    void base64DecodeRoundTripLarge();

    void errorTrackerKeepsOldestAndLatest();

    void fileStreams();
    void fileInputMissing();
    void vectorOutputClosed();

    void resourceSectionLayout();
    void uploadChangedWhileSentIsRefused();
    void resourceEventsAppendInOrder();
    void resourceEventErrors();
};

void TestCodecs::crc32_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    // Without input the result is 0, the same value that reset must bring back in
    // crc32ContinuesAfterResult.
    QTest::newRow("empty") << QByteArray() << quint32(0);
    // 0xCBF43926 is the well-known CRC-32 check value for the digits 1 to 9. A wrong polynomial,
    // bit order, start value or final inversion would change it, and several tests below reuse it.
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926u);
    QTest::newRow("one byte") << QByteArray("a") << quint32(0xE8B7BE43u);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339u);
}

void TestCodecs::crc32()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    Crc32 whole;
    whole.update(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(quint32(whole.getResult()), crc);
    // Byte by byte and block-wise must agree.
    Crc32 single;
    // For the empty row this loop makes no call at all, so the result must be right on an object
    // that was never updated.
    for (char c : bytes)
        single.update(static_cast<unsigned char>(c));
    QCOMPARE(quint32(single.getResult()), crc);
}

void TestCodecs::crc32ContinuesAfterResult()
{
    const std::string a = "12345", b = "6789";
    Crc32 crc;
    crc.update(reinterpret_cast<const unsigned char*>(a.data()), a.size());
    const uint32_t first = crc.getResult();
    // Asking for the result may not change the running state, so a second call returns the same
    // value and the update below carries on from "12345".
    QCOMPARE(crc.getResult(), first);
    crc.update(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    // "12345" followed by "6789" must give the check value of the undivided "123456789".
    QCOMPARE(quint32(crc.getResult()), quint32(0xCBF43926u));
    crc.reset();
    QCOMPARE(quint32(crc.getResult()), quint32(0));
}

void TestCodecs::base64Encode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // One byte fills one symbol and part of a second: 'f' is 01100110, split into 011001 (25, 'Z')
    // and 10 padded to 100000 (32, 'g'), then two pad characters complete the group.
    QTest::newRow("one") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("two") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("three") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("six") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // The explicit length is needed because the literal holds a zero byte, at which a C-string
    // constructor would stop after two bytes. The first twelve one bits give "//", so the row also
    // pins the standard alphabet rather than the URL variant.
    QTest::newRow("high bits") << QByteArray("\xff\xfe\x00\x01", 4) << QByteArray("//4AAQ==");
}

void TestCodecs::base64Encode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(encode(bytes.toStdString())), text);
}

void TestCodecs::base64EncodeCounts()
{
    // A limit of 100 writes is far more than this test needs, so the sink refuses nothing here.
    auto sink = std::make_shared<RefusingOutput>(100);
    Base64Encoder enc(sink);
    const unsigned char two[2] = {1, 2};
    QCOMPARE(enc.write(two, 2), 0);
    enc.close();
    // The two counters measure different sides: 2 input bytes were taken in, and 4 characters
    // including one pad went out. The second is checked after close, when the short group has been
    // sent.
    QCOMPARE(enc.getNumWritten(), uint64_t(2));
    QCOMPARE(enc.getNumSent(), uint64_t(4));
    QVERIFY(sink->closed);

    // This sink would refuse any write, yet closing an unused encoder must raise no error: with no
    // input there is no final group to send, only the close to pass on.
    auto empty = std::make_shared<RefusingOutput>(0);
    Base64Encoder nothing(empty);
    nothing.close();
    QVERIFY(empty->closed);
    QVERIFY(!nothing.hasError());
}

void TestCodecs::base64EncodeBlockwiseMatchesBytewise()
{
    // 200001 is 3 times 66667, so the whole input encodes without padding.
    std::string bytes(200001, '\0');
    // A fixed arithmetic pattern gives varied byte values and the same input on each run, so a
    // failure can be reproduced.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919u) >> 3);
    // Qt's own encoder is the independent reference for both comparisons.
    const QByteArray expected = QByteArray::fromStdString(bytes).toBase64();
    QCOMPARE(QByteArray::fromStdString(encode(bytes)), expected);
    QCOMPARE(QByteArray::fromStdString(encode(bytes, 7)), expected);  // groups split across writes
}

void TestCodecs::base64EncoderReportsRefusedDownstream()
{
    auto sink = std::make_shared<RefusingOutput>(0);
    Base64Encoder enc(sink);
    const unsigned char three[3] = {1, 2, 3};
    // Three bytes form a full group, which goes downstream during this write; the refusal
    // therefore shows up as its return value and not first at close.
    QCOMPARE(enc.write(three, 3), -1);
    QCOMPARE(QString::fromStdString(enc.readNextMessage()), QString("Could not write codons to underlying output"));
    QCOMPARE(enc.write(three, 2), 0);  // usable again, buffer was emptied
    // The two bytes held back are sent only now, so this is where the sink's refusal is met. It
    // leaves two messages, the failed write first and the failed final group second, and the sink
    // is closed all the same.
    enc.close();
    QCOMPARE(QString::fromStdString(enc.readNextMessage()), QString("Could not write codons to underlying output"));
    QCOMPARE(QString::fromStdString(enc.readNextMessage()), QString("Final code quantum encoding with padding failed"));
    QVERIFY(sink->closed);
}

void TestCodecs::base64Decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("plain") << QByteArray("Zm9vYmFy") << QByteArray("foobar") << QStringList();
    QTest::newRow("padded") << QByteArray("Zm8=") << QByteArray("fo") << QStringList();
    // Padding ends a group, not the stream: decoding goes on with the next group, as when
    // separately encoded pieces are joined.
    QTest::newRow("two padded groups") << QByteArray("Zg==Zg==") << QByteArray("ff") << QStringList();
    // The expected bytes follow from taking the pad as six zero bits and dropping one byte for it:
    // 25, 38, 0, 47 give 0x66, 0x60, 0x2F, of which the first two remain.
    QTest::newRow("pad inside group") << QByteArray("Zm=v") << QByteArray("f`") << QStringList();
    // An unfinished group yields no bytes, not even the two that "Zm9" could determine, and is
    // reported on close.
    QTest::newRow("three symbols") << QByteArray("Zm9") << QByteArray()
                                   << QStringList{"Illegal decoder state on close: there are still 3 encoded bytes "
                                                  "buffered (missing padding chars?)"};
    // Line breaks are not skipped. The bytes decoded before the line feed are still delivered,
    // along with the error.
    QTest::newRow("trailing line feed") << QByteArray("Zm9vYmFy\n") << QByteArray("foobar")
                                        << QStringList{"Tried to write non-coding character"};
    // Nothing after the bad character is decoded, and "mFy" does not add a second message about
    // buffered bytes on close.
    QTest::newRow("bad byte mid-text") << QByteArray("Zm9v*mFy") << QByteArray("foo")
                                       << QStringList{"Tried to write non-coding character"};
    // One symbol carries six bits, too few for a byte, so three pads can never belong to a valid
    // group.
    QTest::newRow("three pads") << QByteArray("Z===") << QByteArray()
                                << QStringList{"Number of padding codons can be 0, 1 or 2, but was: 3(no complete "
                                               "code quantum to decode)"};
}

void TestCodecs::base64Decode()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    ErrorTracker tracker;
    const std::string t = text.toStdString();
    QCOMPARE(QByteArray::fromStdString(bytesOf(Base64Decoder::decode(t, tracker))), bytes);
    QStringList got;
    // Reading removes a message, so this drains the tracker. Comparing the whole list checks the
    // number and order of messages, not just that one is present.
    while (tracker.hasMessage())
        got << QString::fromStdString(tracker.readNextMessage());
    QCOMPARE(got, messages);
}

void TestCodecs::base64DecodeRoundTripLarge()
{
    std::string bytes(300000, '\0');
    // The first term repeats every 256 bytes; adding i >> 9 shifts the pattern every 512 bytes, so
    // misplaced blocks are more likely to show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131u + (i >> 9));
    const std::string text = QByteArray::fromStdString(bytes).toBase64().toStdString();
    // Written in odd-sized pieces so groups straddle writes.
    auto sink = std::make_shared<VectorOutput>();
    Base64Decoder dec(sink);
    // 1001 is one more than a multiple of four, so the group boundary moves by one character with
    // each write and all four offsets occur.
    for (size_t off = 0; off < text.size(); off += 1001)
        QCOMPARE(dec.write(reinterpret_cast<const unsigned char*>(text.data() + off), std::min<size_t>(1001, text.size() - off)), 0);
    dec.close();
    QVERIFY(!dec.hasError());
    QVERIFY(sink->toString() == bytes);
}

void TestCodecs::errorTrackerKeepsOldestAndLatest()
{
    ErrorTracker t;
    QVERIFY(!t.hasError());
    QCOMPARE(QString::fromStdString(t.readNextMessage()), QString());
    // The tracker holds 128 messages. The first 127, m0 to m126, stay, and the last slot is
    // overwritten by each newer one, ending as m199; m127 to m198 are lost and only the overflow
    // flag tells of it.
    for (int i = 0; i < 200; ++i)
        t.reportError("m" + std::to_string(i));
    QVERIFY(t.hasOverflow());
    std::vector<std::string> got;
    while (t.hasMessage())
        got.push_back(t.readNextMessage());
    QCOMPARE(got.size(), size_t(128));
    QCOMPARE(QString::fromStdString(got[126]), QString("m126"));
    QCOMPARE(QString::fromStdString(got[127]), QString("m199"));
    // Draining the messages does not clear the error state, so hasError and hasMessage answer
    // different questions.
    QVERIFY(t.hasError());
}

void TestCodecs::fileStreams()
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/out.bin").toStdString();
    {
        FileOutput out(path);
        QCOMPARE(out.write(reinterpret_cast<const unsigned char*>("123456789"), 9), 0);
        QCOMPARE(out.write(reinterpret_cast<const unsigned char*>(""), 0), 0);
        out.close();
        out.close();
        // A write after close fails through its return value alone; neither it nor the repeated
        // close counts as an error in the tracker.
        QCOMPARE(out.write(reinterpret_cast<const unsigned char*>("x"), 1), -1);
        QVERIFY(!out.hasError());
    }
    // The mask covers Qt's permission bits for group and others, so the new file may be accessible
    // to its owner only.
    QCOMPARE(QFileInfo(QString::fromStdString(path)).permissions() & 0x0077, QFileDevice::Permissions());
    FileInput in(path);
    // Smaller than the nine bytes in the file, so the content has to be put together from several
    // reads.
    unsigned char buf[4];
    std::string all;
    long n;
    while ((n = in.read(buf, sizeof buf)) > 0)
        all.append(reinterpret_cast<char*>(buf), size_t(n));
    // The end of the file is 0, distinct from the -1 of a failed stream.
    QCOMPARE(n, 0L);
    QCOMPARE(QString::fromStdString(all), QString("123456789"));
    // The checksum builds up as bytes are read, so it matches the whole file only once the loop
    // has reached the end.
    QCOMPARE(quint32(in.getCrc32()), quint32(0xCBF43926u));
    QVERIFY(!in.hasMessage());  // reading to the end is not an error

    // The parent directories do not exist. The constructor does not throw; the failure is kept as
    // a message, and later writes return -1.
    FileOutput bad(dir.path().toStdString() + "/missing/dir/file");
    QVERIFY(bad.hasError());
    QVERIFY(QString::fromStdString(bad.readNextMessage()).startsWith("Could not open FileOutput to "));
    QCOMPARE(bad.write(buf, 1), -1);
}

void TestCodecs::fileInputMissing()
{
    FileInput in("/nonexistent/zelvo-file");
    QVERIFY(in.hasError());
    QCOMPARE(QString::fromStdString(in.readNextMessage()),
             QString("Could not open FileInput from /nonexistent/zelvo-file: No such file or directory"));
    unsigned char b = 7;
    // A failed read must leave the caller's byte alone; the 7 set above would reveal a change. It
    // also adds no message to the one already read.
    QCOMPARE(in.read(b), -1L);
    QCOMPARE(int(b), 7);
    QVERIFY(!in.hasMessage());
}

void TestCodecs::vectorOutputClosed()
{
    VectorOutput v;
    QCOMPARE(v.write(reinterpret_cast<const unsigned char*>("ab"), 2), 0);
    // A null pointer with a nonzero length is refused, and the bytes stored before it stay.
    QCOMPARE(v.write(nullptr, 1), -1);
    QCOMPARE(QString::fromStdString(v.toString()), QString("ab"));
    // No close was called, yet this write is refused. The null write and toString lie between it
    // and the accepted one, so take the text only after the last write.
    QCOMPARE(v.write(reinterpret_cast<const unsigned char*>("c"), 1), -1);
}

void TestCodecs::resourceSectionLayout()
{
    QTemporaryDir dir;
    const QString empty = dir.path() + "/empty.conf", full = dir.path() + "/full.conf";
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the QFile, which flushes and closes it, before Resources reads
        // the path.
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("123456789");
    }
    Resources r;
    r.mapUploadInputFile("-rfile", empty.toStdString());
    r.mapUploadInputFile("-rupdate", full.toStdString());
    // All names come first, then one block per file with the checksum ahead of the data.
    // 3421780262 is 0xCBF43926 in decimal, and an empty file still gets a complete block with
    // checksum 0.
    QCOMPARE(QString::fromStdString(r.encodeAllResources()),
             QString("<resourceNames>-rfile</resourceNames><resourceNames>-rupdate</resourceNames>"
                     "<resources><key>-rfile</key><crc32>0</crc32><rawData></rawData></resources>"
                     "<resources><key>-rupdate</key><crc32>3421780262</crc32><rawData>MTIzNDU2Nzg5</rawData></resources>"));
    QVERIFY(r.uploadError().empty());
    QVERIFY(!r.hasMessage());

    // Without any mapped file the section is empty text, with no enclosing tags left behind.
    Resources none;
    QCOMPARE(QString::fromStdString(none.encodeAllResources()), QString());
    Resources missing;
    missing.mapUploadInputFile("-rfile", "/nonexistent/x.conf");
    missing.encodeAllResources();
    QVERIFY(QString::fromStdString(missing.uploadError()).contains("/nonexistent/x.conf"));
}

void TestCodecs::uploadChangedWhileSentIsRefused()
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/update.bin";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'a'));
    }
    Resources r;
    r.mapUploadInputFile("-rupdate", file.toStdString());
    QVERIFY(r.prepareUploads().empty());
    {
        // The file grows by four bytes after prepareUploads has accepted it, so what is sent no
        // longer matches what was prepared.
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
    }
    std::string sent;
    // The callback accepts every piece, so the false result can only come from the file check and
    // not from a failed send.
    QVERIFY(!r.writeResourceSection([&sent](const char* d, size_t n) {
        sent.append(d, n);
        return true;
    }));
    QVERIFY(QString::fromStdString(r.uploadError()).contains(file));
}

void TestCodecs::resourceEventsAppendInOrder()
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/result.conf").toStdString();
    {
        Resources r;
        r.mapResultOutputFile("-outfile", path);
        // The identifier is mapped with a leading dash, but the event names it without one. Six
        // symbols are one full group and a half; the file ends as "foobarbaz" below, so no "foo"
        // of this piece may remain in front.
        r.processOutputEvent("outfile", "Zm9vYm");  // incomplete group: the piece is invalid
        QVERIFY(!r.resultError().empty());
    }
    Resources r;
    r.mapResultOutputFile("-outfile", path);
    // Each event carries complete Base64 text of its own, "foobar" and "baz", and the decoded
    // bytes are appended to the same file.
    r.processOutputEvent("outfile", "Zm9vYmFy");
    r.processOutputEvent("outfile", "YmF6");
    r.processOutputEvent("outStream", "AAAA");  // not registered: dropped
    // An event for an unknown identifier leaves only a message; it does not count as a failure of
    // the mapped result.
    QVERIFY(r.resultError().empty());
    QVERIFY(r.hasMessage());
    QCOMPARE(QString::fromStdString(r.readNextMessage()),
             QString("Resources: there is no mapped output with identifier outStream"));
    // r is still alive here, so the bytes must have reached the file without waiting for its
    // destructor.
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("foobarbaz"));
}

void TestCodecs::resourceEventErrors()
{
    Resources r;
    r.mapResultOutput("-outfile", nullptr);
    r.mapUploadInput("-rfile", nullptr);
    // Null mappings are reported and not thrown, and the messages come out in the order of the
    // calls.
    QCOMPARE(QString::fromStdString(r.readNextMessage()),
             QString("Resources could not map nullpointer as result output for identifier -outfile"));
    QCOMPARE(QString::fromStdString(r.readNextMessage()),
             QString("Resources could not map nullpointer as input for identifier -rfile"));

    Resources unwritable;
    unwritable.mapResultOutputFile("-outStream", "/nonexistent/dir/stream.bin");
    // The output's directory does not exist, so after this event resultError must name the path
    // that could not be written.
    unwritable.processOutputEvent("outStream", "AAAA");
    QVERIFY(QString::fromStdString(unwritable.resultError()).contains("/nonexistent/dir/stream.bin"));
}

// Runs without a display, as no widgets are used. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCodecs)
#include "tst_codecs.moc"
