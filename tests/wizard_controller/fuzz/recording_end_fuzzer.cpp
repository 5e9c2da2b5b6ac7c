// libFuzzer target for the recording's end-word scanner: each input is what
// the keyword server sends for one file (data, perhaps the end word, perhaps
// more), fed whole, in pieces and (when short) byte by byte, with no quiet
// spell between pieces, so the end word never counts before the last byte.
// After every piece the scanner must hold a whole end word exactly when what
// arrived ends with it; what it lets through plus what it holds must be the
// input, whatever the split; and what it holds is the same for every split.
// A difference calls abort().
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_split.h"
#include "recordingstream.h"

namespace {

constexpr size_t kMaxPieceBytes = 64;
constexpr size_t kMaxBytewiseInput = 4096;
const QByteArray kWord(RecordingStream::kEndWord);

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "recording_end_fuzzer: %s\n", what);
    std::abort();
}

// Length of the longest end of `bytes` that begins the end word.
int wordStartAtEnd(const QByteArray &bytes)
{
    for (int k = qMin(int(bytes.size()), kWord.size()); k > 0; --k)
        if (bytes.endsWith(kWord.left(k)))
            return k;
    return 0;
}

void run(const uint8_t *data, size_t size, const std::vector<size_t> &pieces)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    RecordingStream stream;
    QByteArray passed;
    size_t at = 0;
    for (size_t len : pieces) {
        // An exact-size copy, so a read past the piece is caught.
        passed += stream.feed(QByteArray(reinterpret_cast<const char *>(data) + at, int(len)));
        at += len;
        const QByteArray arrived = input.left(int(at));
        if (stream.endsWithWord() != arrived.endsWith(kWord))
            fail("the end word is held though the stream does not end with it, or missed");
        if (passed.size() != arrived.size() - wordStartAtEnd(arrived))
            fail("the scanner held back other bytes than a possible start of the end word");
        if (passed != arrived.left(passed.size()))
            fail("the bytes let through are not the bytes that arrived");
    }
    const QByteArray held = stream.takeHeld();
    if (passed + held != input)
        fail("bytes were lost or added");
    if (stream.endsWithWord() || !stream.takeHeld().isEmpty())
        fail("bytes still held after they were given up");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    run(data, size, size ? std::vector<size_t>{size} : std::vector<size_t>{});
    run(data, size, fuzzsplit::pieces(data, size, kMaxPieceBytes));
    if (size <= kMaxBytewiseInput)
        run(data, size, fuzzsplit::bytes(size));
    return 0;
}
