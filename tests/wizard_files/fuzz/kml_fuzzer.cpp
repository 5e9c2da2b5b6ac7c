// libFuzzer target for the KML export: each input is a recorded solution log.
// The frame walk must find the same solution frames whatever its block size
// and in its second pass (replayed from notes, with room for few or many);
// the export must write a well-formed XML document exactly when it reports
// success, and nothing otherwise. A difference calls abort(). Each input goes
// in as it is and with the checksums of its frames made to hold.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kmlconversion.h"
#include "kmlscan.h"

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_input;
QString g_output;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "kml_fuzzer: %s\n", what);
    std::abort();
}

// Every solution payload of one pass, its readable length noted.
using Frames = std::vector<QByteArray>;

std::vector<Frames> walk(QIODevice &device, const QByteArray &log, qint64 blockBytes, qint64 recordBytes)
{
    KmlFrameScanner scanner(device, log.size(), blockBytes, recordBytes);
    std::vector<Frames> passes;
    for (int pass = 0; pass < 2; ++pass) {
        Frames frames;
        qint64 lastPosition = -1;
        const bool ok = scanner.scan(
            [&](const uchar *payload, int length) {
                if (length < KmlSolutionFields::kPayloadBytes)
                    fail("a payload shorter than the fields was handed on");
                frames.emplace_back(reinterpret_cast<const char *>(payload), KmlSolutionFields::kPayloadBytes);
                KmlSolutionFields::read(payload);
            },
            [&](qint64 position) {
                if (position < lastPosition || position > log.size())
                    fail("the read position went back or past the end");
                lastPosition = position;
            });
        if (!ok)
            fail("a buffer failed to read");
        passes.push_back(std::move(frames));
    }
    return passes;
}

std::vector<Frames> walk(const QByteArray &log, qint64 blockBytes, qint64 recordBytes)
{
    QBuffer device;
    device.setData(log);
    if (!device.open(QIODevice::ReadOnly))
        fail("cannot open the buffer");
    return walk(device, log, blockBytes, recordBytes);
}

void checkDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("the export reported success but left no document");
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        std::fprintf(stderr, "kml_fuzzer: line %lld column %lld: %s\n", xml.lineNumber(), xml.columnNumber(),
                     qPrintable(xml.errorString()));
        fail("the document is not well-formed XML");
    }
}

// The log with the checksum of every solution frame that fits made to hold,
// so the payload's values (NaN, huge, negative) reach the document instead of
// stopping at the checksum.
QByteArray withChecksumsHeld(QByteArray log)
{
    auto *b = reinterpret_cast<uchar *>(log.data());
    const qint64 size = log.size();
    for (qint64 i = 0; i + 8 <= size;) {
        const bool header = b[i] == 0xB5 && b[i + 1] == 0x62 && b[i + 2] == 0x02 && b[i + 3] >= 0xE0 &&
                            b[i + 3] <= 0xE4;
        const qint64 length = header ? qint64(b[i + 4] | (b[i + 5] << 8)) : 0;
        if (!header || i + 8 + length > size) {
            ++i;
            continue;
        }
        uchar ckA = 0, ckB = 0;
        for (qint64 k = i + 2; k < i + 6 + length; ++k) {
            ckA = uchar(ckA + b[k]);
            ckB = uchar(ckB + ckA);
        }
        b[i + 6 + length] = ckA;
        b[i + 7 + length] = ckB;
        i += 8 + length;
    }
    return log;
}

void exportLog(const QByteArray &log, const uint8_t *data, size_t size)
{
    // Block sizes down to the smallest, so frames straddle every boundary;
    // note room for one frame or for all.
    const std::vector<Frames> reference = walk(log, KmlFrameScanner::kDefaultBlockBytes,
                                               KmlFrameScanner::kDefaultRecordBytes);
    if (reference[1] != reference[0])
        fail("the second pass found other frames than the first");
    const qint64 small = 16 + (size ? data[0] % 300 : 0);
    for (const qint64 record : {qint64(1), qint64(3), KmlFrameScanner::kDefaultRecordBytes}) {
        const std::vector<Frames> passes = walk(log, small, record);
        if (passes[0] != reference[0] || passes[1] != reference[0])
            fail("the frames found depend on the block size or the notes");
    }

    QFile::remove(g_output);
    {
        QFile input(g_input);
        if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) || input.write(log) != log.size())
            fail("cannot write the log");
    }
    {
        // A file is walked in stretches by several threads (small blocks,
        // small stretches) and its noted frames read again by them; without
        // notes the second pass walks in stretches again.
        for (const qint64 record : {qint64(0), KmlFrameScanner::kDefaultRecordBytes}) {
            QFile input(g_input);
            if (!input.open(QIODevice::ReadOnly))
                fail("cannot read the log");
            const std::vector<Frames> passes = walk(input, log, small, record);
            if (passes[0] != reference[0] || passes[1] != reference[0])
                fail("threads found other frames than one walk");
        }
    }
    static const double rates[] = {5, 55, 105, 20};
    const double rate = rates[size ? data[size - 1] % 4 : 0];
    const KmlConversionResult r = convertSolutionLogToKml(g_input, g_output, rate, {}, small);
    if (r.ok)
        checkDocument(g_output);
    else if (QFile::exists(g_output))
        fail("a failed export left a document");
    if (r.ok && reference[0].empty())
        fail("a document from a log without solution frames");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Skipped epochs are logged; millions of lines would bury the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid())
        fail("no temporary folder");
    g_input = g_dir->filePath(QString::fromLatin1(kmlexport::kInputName));
    g_output = g_dir->filePath(QString::fromLatin1(kmlexport::kOutputName));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray log(reinterpret_cast<const char *>(data), int(size));
    exportLog(log, data, size);
    const QByteArray held = withChecksumsHeld(log);
    if (held != log)
        exportLog(held, data, size);
    return 0;
}
