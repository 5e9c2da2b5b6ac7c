// libFuzzer target for the option-file upload's reply scanner: each input is
// what the module answers to an upload, fed whole, in pieces and (when short)
// byte by byte. Whatever the split, "READY" must be reported with the piece
// that holds the last byte of its first occurrence, and "SUCCESS" with the
// piece that holds the last byte of its first occurrence after that "READY"
// (never one that began before "READY" ended, never without "READY"); each
// only once, and the bytes kept between pieces stay within the bound. A
// difference calls abort().
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_split.h"
#include "uploadreplies.h"

namespace {

constexpr size_t kMaxPieceBytes = 64;
constexpr size_t kMaxBytewiseInput = 4096;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "upload_reply_fuzzer: %s\n", what);
    std::abort();
}

void run(const uint8_t *data, size_t size, const std::vector<size_t> &pieces)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // Index of the byte that completes each word, or -1 when it never comes.
    const int ready = input.indexOf(UploadReplies::kReadyWord);
    const int readyLast = ready < 0 ? -1 : ready + UploadReplies::kReadyWordSize - 1;
    const int success = ready < 0 ? -1 : input.indexOf(UploadReplies::kSuccessWord, readyLast + 1);
    const int successLast = success < 0 ? -1 : success + UploadReplies::kSuccessWordSize - 1;

    UploadReplies replies;
    int at = 0;
    for (size_t len : pieces) {
        // An exact-size copy, so a read past the piece is caught.
        const UploadReplies::Step step =
            replies.feed(QByteArray(reinterpret_cast<const char *>(data) + at, int(len)));
        const int end = at + int(len);
        if (step.ready != (readyLast >= at && readyLast < end))
            fail("\"READY\" reported with another piece than the one that completes it");
        if (step.success != (successLast >= at && successLast < end))
            fail("\"SUCCESS\" reported with another piece than the one that completes it after \"READY\"");
        at = end;
        if (replies.readySeen() != (readyLast >= 0 && readyLast < at))
            fail("the scanner's \"READY\" state differs from what arrived");
        if (replies.successSeen() != (successLast >= 0 && successLast < at))
            fail("the scanner's \"SUCCESS\" state differs from what arrived");
        if (replies.heldSize() > UploadReplies::kMaxHeld)
            fail("the scanner keeps more bytes than a split word needs");
    }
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
