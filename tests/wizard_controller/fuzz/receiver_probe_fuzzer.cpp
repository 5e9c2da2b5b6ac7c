// libFuzzer target for the receiver-probe scanner: each input is the byte
// stream relayed from a receiver, scanned whole, in pieces and (when short)
// byte by byte. The serial number and the AGC count found must not depend on
// how the bytes arrived, and the carried bytes stay within one message:
// abort() otherwise.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_split.h"
#include "receiverprobe.h"

namespace {

constexpr size_t kMaxPieceBytes = 120;
constexpr size_t kMaxBytewiseInput = 4096;

struct Found {
    bool serial = false;
    QString serialNumber;
    bool agcFound = false;
    quint16 agc = 0;
    bool complete = false;
    bool operator==(const Found &o) const
    {
        return serial == o.serial && serialNumber == o.serialNumber && agcFound == o.agcFound && agc == o.agc &&
               complete == o.complete;
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "receiver_probe_fuzzer: %s\n", what);
    std::abort();
}

Found scan(ReceiverProbeScanner &scanner, const uint8_t *data, const std::vector<size_t> &pieces)
{
    size_t at = 0;
    for (size_t len : pieces) {
        scanner.feed(QByteArray(reinterpret_cast<const char *>(data) + at, int(len)));
        at += len;
        if (scanner.carriedBytes() > ReceiverProbeScanner::kMonHwMessageBytes - 1)
            fail("more than one message's bytes carried");
    }
    Found f{scanner.hasSerialNumber(), scanner.serialNumber(), scanner.hasAgc(), scanner.agc(), scanner.complete()};
    if (f.serial && f.serialNumber.size() != 22)
        fail("a serial number that is not 22 hexadecimal characters");
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReceiverProbeScanner whole;
    const Found w = scan(whole, data, size ? std::vector<size_t>{size} : std::vector<size_t>{});

    ReceiverProbeScanner pieces;
    if (!(scan(pieces, data, fuzzsplit::pieces(data, size, kMaxPieceBytes)) == w))
        fail("what was found depends on how the stream was split");
    if (size <= kMaxBytewiseInput) {
        ReceiverProbeScanner bytes;
        if (!(scan(bytes, data, fuzzsplit::bytes(size)) == w))
            fail("what was found differs when the stream arrives byte by byte");
    }
    // A new receiver: nothing of the last one may linger.
    whole.reset();
    if (!(scan(whole, data, fuzzsplit::pieces(data, size, kMaxPieceBytes)) == w))
        fail("a reset scanner finds something else than a new one");
    return 0;
}
