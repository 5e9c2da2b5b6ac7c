// libFuzzer target for the command client's response parser: a real
// KortuRequest reads each input from its socket once whole, once in pieces
// of the input's choosing and, for short inputs, byte by byte; the peer then
// closes. The outcome (status, message, out and err text, result files) must
// not depend on how the bytes arrived: abort() otherwise.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_split.h"
#include "korturequest.h"

namespace {

constexpr size_t kMaxPieceBytes = 300;
constexpr size_t kMaxBytewiseInput = 160;
// Passes after the peer closed: each one reads the end, so one should do.
constexpr int kMaxClosingPasses = 100;

struct Outcome {
    int status = 0;
    bool done = false;
    std::string message, out, err, failure, resultError, outfile, outStream;

    bool operator==(const Outcome &o) const
    {
        return status == o.status && done == o.done && message == o.message && out == o.out && err == o.err &&
               failure == o.failure && resultError == o.resultError && outfile == o.outfile &&
               outStream == o.outStream;
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "kortu_response_fuzzer: %s\n", what);
    std::abort();
}

long long steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool pending(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
}

void writeAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write to the socket pair");
        data += n;
        size -= size_t(n);
    }
}

} // namespace

// Drives a request as dispatchEvents() does once its request has gone out,
// with the peer's end of a socket pair in the harness's hand.
class KortuResponseFeed
{
public:
    static Outcome run(const uint8_t *data, const std::vector<size_t> &pieces)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            fail("no socket pair");
        // No address: the constructor opens nothing, the pair stands in.
        KortuRequest request(std::string(), 5001, "fuzz.response");
        request.setReportStatistic(false);
        auto outfile = std::make_shared<VectorOutput>();
        auto outStream = std::make_shared<VectorOutput>();
        request.resources.mapResultOutput("-outfile", outfile);
        request.resources.mapResultOutput("-outStream", outStream);
        request.fd = pair[0];
        request.status = WAITING;
        request.done = false;
        request.lastActivityMs = request.lastHeartbeatMs = steadyMs();

        size_t at = 0;
        for (size_t len : pieces) {
            if (request.done.load())
                break;
            writeAll(pair[1], data + at, len);
            at += len;
            // One pass reads everything that has arrived: this piece alone.
            if (!request.done.load())
                request.wait();
            if (!request.done.load() && pending(pair[0]))
                fail("a pass left bytes unread");
        }
        ::shutdown(pair[1], SHUT_WR);
        for (int pass = 0; !request.done.load(); ++pass) {
            if (pass == kMaxClosingPasses)
                fail("the request does not end after its peer closed");
            request.wait();
        }
        ::close(pair[1]);

        Outcome o;
        o.status = request.status.load();
        o.done = request.done.load();
        o.message = request.message;
        o.out = request.out;
        o.err = request.err;
        o.failure = request.failureReason;
        o.resultError = request.resources.resultError();
        const auto bytes = [](const std::shared_ptr<VectorOutput> &v) {
            const auto d = v->getData();
            return std::string(d->begin(), d->end());
        };
        o.outfile = bytes(outfile);
        o.outStream = bytes(outStream);
        return o;
    }
};

namespace {

void print(const char *label, const Outcome &o)
{
    std::fprintf(stderr, "%s: status %d, done %d, message \"%s\", out \"%s\", err \"%s\", failure \"%s\", "
                         "result error \"%s\", outfile %zu bytes, outStream %zu bytes\n",
                 label, o.status, int(o.done), o.message.c_str(), o.out.c_str(), o.err.c_str(), o.failure.c_str(),
                 o.resultError.c_str(), o.outfile.size(), o.outStream.size());
}

void compare(const Outcome &whole, const Outcome &other, const char *what)
{
    if (other == whole)
        return;
    print("whole", whole);
    print("split", other);
    fail(what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The client warns on standard output; millions of lines would bury the report.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Outcome whole = KortuResponseFeed::run(data, size ? std::vector<size_t>{size} : std::vector<size_t>{});
    compare(whole, KortuResponseFeed::run(data, fuzzsplit::pieces(data, size, kMaxPieceBytes)),
            "the outcome depends on how the response was split");
    if (size <= kMaxBytewiseInput)
        compare(whole, KortuResponseFeed::run(data, fuzzsplit::bytes(size)),
                "the outcome differs when the response arrives byte by byte");
    return 0;
}
