// libFuzzer target for the solution-stream decoder: each input goes through
// the framing of two links that share one model (one link in pieces, the other
// whole), and, less its six header bytes, straight into every message decoder.
// Built with -fsanitize=fuzzer,address,undefined, so a read outside a buffer or
// undefined behaviour stops the run with the input that caused it.
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "solutionmodel.h"
#include "ubxdecoder.h"
#include "ubxmessages.h"

namespace {
constexpr int kHeaderBytes = UbxDecoder::kHeaderBytes;
constexpr int kMaxPieceBytes = 700;
constexpr int kMaxPayloadBytes = 65535;
const quint8 kIds[] = {ubx::kIdSolution, ubx::kIdGnssUpdateTime, ubx::kIdBarometer, ubx::kIdOdometer,
                       ubx::kIdOther,    ubx::kIdMessage,        0x00};

// Piece lengths follow the input itself, so a crash replays from its file alone.
int pieceLength(const uint8_t* data, size_t size, size_t at)
{
    return 1 + int((data[at] * 131u + data[size - 1 - at] + at) % kMaxPieceBytes);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An E5 frame writes a debug line; millions of them would bury the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A fresh model per input: state carried between inputs would make a
    // crash depend on what ran before it.
    SolutionModel model;
    UbxDecoder pieces(&model);
    UbxDecoder whole(&model);
    pieces.setDiagnosticSink([](const QString&) {});
    whole.setDiagnosticSink([](const QString&) {});

    const auto* chars = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at < size;) {
        const size_t len = std::min(size - at, size_t(pieceLength(data, size, at)));
        // An exact-size copy, so a read past the piece is caught.
        std::unique_ptr<char[]> piece(new char[len]);
        std::memcpy(piece.get(), chars + at, len);
        pieces.feed(piece.get(), qint64(len));
        at += len;
    }
    // A rewound playback: the same sources are accepted again from the start.
    model.resetSourceTimes();
    whole.feed(chars, qint64(size));

    // The payload (at most what a length field can say) straight into each
    // decoder, again as an exact-size copy.
    const size_t skip = size > size_t(kHeaderBytes) ? size_t(kHeaderBytes) : 0;
    const size_t length = std::min(size - skip, size_t(kMaxPayloadBytes));
    std::unique_ptr<char[]> payload(new char[std::max(length, size_t(1))]);
    std::memcpy(payload.get(), chars + skip, length);
    for (quint8 id : kIds)
        model.decodeUbxMessage(id, payload.get(), int(length));
    return 0;
}
