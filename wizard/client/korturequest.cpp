/*
 * Runs one remote command over TCP: an XML request goes out, a stream of events comes back and
 * ends up in a kortu_res_t. The constructors collect the words and init() starts a connect without
 * waiting for it. dispatchEvents() then leads, through the thread's gate if there is one, to
 * exchange(), which finishes the connect, sends, and calls wait() until `done` is set; wait()
 * polls and lets parse() turn bytes into event() calls. The status and the descriptor are shared
 * with abort(), hence stateMutex and fdMutex. An exchange ends by closing the descriptor, so a
 * request object serves one exchange.
 */
#include "korturequest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "kortucall.h"
#include "secrets.h"

namespace {

// Limit of a single poll in finishConnect(); a signal that interrupts the poll starts the full
// wait again.
constexpr int kConnectWaitMs = 1000;
constexpr int kHeartbeatIntervalMs = 1000;
// A blocked write wakes this often to look for an abort and to check the idle bound.
constexpr int kWriteRetryMs = 100;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Read at most this much before cutting events, so memory holds about one event.
constexpr std::size_t kReadPerPassBytes = 1024 * 1024;
// A single event larger than this is not a response of this protocol (result
// files arrive in many events); refusing it keeps a broken peer from eating memory.
constexpr std::size_t kMaxEventBytes = 128 * 1024 * 1024;
// The idle bounds below limit the device's silence, not the length of a call: a transfer of an
// hour passes as long as bytes keep coming.
constexpr long kDefaultIdleTimeoutMs = 20000;
constexpr long kDefaultProbeIdleTimeoutMs = 3000;
constexpr long kDefaultTransferIdleTimeoutMs = 30000;
constexpr long kDefaultLongWorkIdleTimeoutMs = 10 * 60 * 1000;
constexpr std::size_t kDefaultRetainedStatistics = 100;

const std::string kEventsOpen = "<events>";
const std::string kEventsClose = "</events>";
const std::string kResponseClose = "</remoteResponse>";

// Where `text` lies wholly inside [from, to) of `buffer`, or npos: the search
// never reads past `to`, however far the buffer goes on.
std::size_t findWithin(const std::string& buffer, std::string_view text, std::size_t from, std::size_t to)
{
    if (to > buffer.size())
        to = buffer.size();
    if (from >= to)
        return std::string::npos;
    // The view ends at `to`, so a tag that straddles the limit is not found.
    return std::string_view(buffer.data(), to).find(text, from);
}

// Atomic because they may be changed while other threads build requests. init() copies the bound
// that applies, so a change does not reach a request already built.
std::atomic<long> g_idleTimeoutMs{kDefaultIdleTimeoutMs};
std::atomic<long> g_probeIdleTimeoutMs{kDefaultProbeIdleTimeoutMs};
std::atomic<long> g_transferIdleTimeoutMs{kDefaultTransferIdleTimeoutMs};
std::atomic<long> g_longWorkIdleTimeoutMs{kDefaultLongWorkIdleTimeoutMs};

// Monotonic, so setting the system clock can neither trigger nor delay an idle timeout or a
// heartbeat.
long long steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::mutex& printMutex()
{
    static std::mutex m;
    return m;
}

// Warnings are single lines on standard output ending in CR LF.
void printLine(const std::string& plain)
{
    // Masked here, at the one place warnings pass through, so callers need not think of secrets in
    // their text.
    const std::string text = secrets::mask(plain);
    std::lock_guard<std::mutex> g(printMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite("\r\n", 1, 2, stdout);
    std::fflush(stdout);
}

void printBrokenPipe()
{
    // Built once under the static's own initialisation guard, because strsignal need not be safe
    // to call from several threads.
    static const std::string line = [] {
        const char* d = strsignal(SIGPIPE);
        return std::string("WARNING: received signal ") + (d ? d : "SIGPIPE");
    }();
    printLine(line);
}

std::string nextSessionUid()
{
    // One generator serves all threads, so drawing from it needs the mutex. The number fits a
    // signed 32-bit integer; it is random, not guaranteed to be unique.
    static std::mutex m;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> g(m);
    return std::to_string(std::uniform_int_distribution<uint32_t>(0, 2147483647u)(engine));
}

// Keeps a word from opening or closing tags in the request: a<b&c travels as a&lt;b&amp;c. Other
// bytes pass unchanged.
std::string escapeXml(const std::string& word)
{
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The five named entities become their character; any other "&...;" is dropped
// whole; an "&" without a following ";" ends the text.
std::string decodeEntities(const std::string& data)
{
    std::string out;
    out.reserve(data.size());
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t amp = data.find('&', i);
        if (amp == std::string::npos) {
            out.append(data, i, std::string::npos);
            break;
        }
        out.append(data, i, amp - i);
        const std::size_t semi = data.find(';', amp);
        if (semi == std::string::npos)
            break;
        const std::string name = data.substr(amp + 1, semi - amp - 1);
        if (name == "amp")
            out.push_back('&');
        else if (name == "quot")
            out.push_back('"');
        else if (name == "apos")
            out.push_back('\'');
        else if (name == "lt")
            out.push_back('<');
        else if (name == "gt")
            out.push_back('>');
        // Goes on behind the semicolon, so a produced "&" is not read again: "a&amp;lt;b" becomes
        // "a&lt;b" and not "a<b".
        i = semi + 1;
    }
    return out;
}

}  // namespace

// The default sink for output text; the flush makes text appear as it arrives, even when standard
// output is a pipe.
const std::function<void(std::string)> C_OUT = [](std::string text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
};

const std::function<void(std::string)> C_ERR = [](std::string text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
};

std::deque<kortu_statistic> KortuRequest::statistics;
// Guards both the history and its size limit, which all requests share.
std::mutex KortuRequest::lock;
std::size_t KortuRequest::retainedStatistics = kDefaultRetainedStatistics;

KortuRequest::KortuRequest(KortuCall& call)
    : parameters(call.getParameters()), host(call.getHostname()), port(call.getPort())
{
    // The words must be complete and parsed before init(), which picks the idle bound by the
    // operation's name. A "-server" option does not change the host in this constructor.
    parseParams();
    init();
}

KortuRequest::KortuRequest(std::vector<std::string> words) : parameters(std::move(words))
{
    parseParams();
    // Reads paramMap, so it has to follow parseParams().
    host = decodeHost();
    init();
}

KortuRequest::KortuRequest(std::string host_, int port_, int argc, const char* const* argv)
    : host(std::move(host_)), port(port_)
{
    // A null word is stored as an empty one instead of being skipped, which would shift the
    // pairing of names and values.
    for (int i = 0; argv && i < argc; ++i)
        parameters.emplace_back(argv[i] ? argv[i] : "");
    parseParams();
    init();
}

KortuRequest::KortuRequest(std::string host_, int port_, const char* operation) : host(std::move(host_)), port(port_)
{
    parameters.emplace_back(operation ? operation : "");
    parseParams();
    init();
}

KortuRequest::~KortuRequest() { close_fd(); }

// Pairs the words after the operation as name and value. Example: {"op", "-a", "1", "-b"} gives -a
// = "1"; the lone "-b" gets no entry, yet send() still transmits it because it writes
// `parameters`. When a name occurs twice, the later value wins here while both travel.
void KortuRequest::parseParams()
{
    paramMap.clear();
    for (std::size_t i = 1; i + 1 < parameters.size(); i += 2)
        paramMap[parameters[i]] = parameters[i + 1];
}

std::string KortuRequest::decodeHost() const
{
    auto it = paramMap.find("-server");
    return it != paramMap.end() ? it->second : std::string("127.0.0.1");
}

std::string KortuRequest::getOperation() const
{
    return parameters.empty() ? std::string("unknown operation") : parameters.front();
}

// Picks the operations that get the general idle bound. The match is exact, and a name found in
// neither this list nor the long-work list falls back to the transfer bound, by default the more
// patient of the two.
bool KortuRequest::answersAtOnce(const std::string& operation)
{
    static const std::set<std::string> prompt = {
        // connection test and version query
        "SYS.ping", "version",
        // property and settings reads and writes
        "Navigation.TUK.properties", "Navigation.TUK.config.get", "Navigation.TUK.config.set",
        "Navigation.configNtripPolicy", "Network.config", "CAN.config.solution", "LTE.config.read", "LTE.config",
        // reads of state that the device keeps at hand
        "Role.get", "Record.listDatasets", "CAN.getStatus", "LTE.service.state", "LTE.service.reception",
        "SYS.throttled", "SYS.temperature",
        // mode reads and writes
        "Navigation.getMode", "Navigation.setMode", "Record.getMode", "Record.setMode"};
    return prompt.count(operation) != 0;
}

// Chooses how long the device may stay silent for an operation; 0 means no limit, and wait() and
// writeAll() test for it. The order matters: "SYS.ping" is also in the prompt list, so it must be
// handled first to get its shorter bound.
long KortuRequest::idleBoundMillis(const std::string& operation)
{
    if (operation == "Navigation.attach")
        return 0;
    // A probe is never more patient than an ordinary call: the defaults give min(3000, 20000) =
    // 3000, and a general bound of 1000 would pull it down to 1000.
    if (operation == "SYS.ping")
        return std::min(g_probeIdleTimeoutMs.load(), g_idleTimeoutMs.load());
    if (answersAtOnce(operation))
        return g_idleTimeoutMs;
    static const std::set<std::string> longWork = {"Navigation.RTCM.calibrate", "SYS.update",
                                                   "Server.installUpdate"};
    if (longWork.count(operation) != 0)
        return g_longWorkIdleTimeoutMs;
    return g_transferIdleTimeoutMs;
}

// Zero would read as "no limit" in idleBoundMs, so values below 1 become 1 ms. The three setters
// below do the same.
void KortuRequest::setIdleTimeoutMillis(long millis) { g_idleTimeoutMs = millis > 0 ? millis : 1; }

void KortuRequest::setProbeIdleTimeoutMillis(long millis) { g_probeIdleTimeoutMs = millis > 0 ? millis : 1; }

void KortuRequest::setTransferIdleTimeoutMillis(long millis) { g_transferIdleTimeoutMs = millis > 0 ? millis : 1; }

void KortuRequest::setLongWorkIdleTimeoutMillis(long millis) { g_longWorkIdleTimeoutMs = millis > 0 ? millis : 1; }

long KortuRequest::getIdleTimeoutMillis() { return g_idleTimeoutMs; }

// Counted from the end of send() or from the latest bytes received, whichever is later.
long long KortuRequest::idleMillis() const { return steadyMs() - lastActivityMs; }

KortuStatus KortuRequest::getStatus() const { return KortuStatus(status.load()); }

void KortuRequest::setStatus(KortuStatus next)
{
    // abort() writes the status under the same mutex, so an abort cannot slip in between the check
    // and the store and then be overwritten.
    std::lock_guard<std::mutex> g(stateMutex);
    const int current = status.load();
    if (next == current || current == ABORTED)
        return;
    // A verdict stands against later bytes, however the reads cut them.
    if ((current == SUCCEEDED || current == FAILED) && (next == NOT_SENT || next == WAITING || next == RECEIVING))
        return;
    // A finished exchange keeps its verdict, so code that ends in failure has to set FAILED before
    // it sets `done`.
    if (next == FAILED && done.load())
        return;
    status = next;
}

// Prepares the state and starts the connect without blocking. A failure shows only as status
// FAILED; exchange() learns of it when send() refuses to run.
void KortuRequest::init()
{
    status = INITIAL;
    done = false;
    connectionEstablished = false;
    setStatus(NOT_SENT);
    sessionUid = nextSessionUid();
    idleBoundMs = idleBoundMillis(getOperation());

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Dotted IPv4 only: no name lookup that could stall the caller.
    if (host.empty() || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || port <= 0 || port > 65535) {
        setStatus(FAILED);
        return;
    }
    address.sin_port = htons(uint16_t(port));
    // Non-blocking so that abort and the idle bound are looked at between partial transfers;
    // close-on-exec so that a started child process does not hold the connection open.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        setStatus(FAILED);
        return;
    }
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            ::close(s);
            setStatus(FAILED);
            return;
        }
        // Waited for by the exchange, so that a gate can keep its thread
        // answering meanwhile.
        connectPending = true;
    }
    // abort() reads the descriptor under this mutex, possibly from another thread.
    std::lock_guard<std::mutex> g(fdMutex);
    fd = s;
}

// Completes the connect that init() started; returns true at once when it had already succeeded or
// none is pending. On failure the descriptor is closed and the status set, so the caller has only
// to build the result.
bool KortuRequest::finishConnect()
{
    if (!connectPending)
        return true;
    connectPending = false;
    pollfd p {fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, kConnectWaitMs);
    } while (r < 0 && errno == EINTR);
    int error = 0;
    socklen_t len = sizeof error;
    // A refused connect also makes the socket writable, so the pending socket error decides. A
    // timeout (r == 0) counts as failure.
    if (r > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
        return true;
    {
        std::lock_guard<std::mutex> g(fdMutex);
        ::close(fd);
        // Closed and cleared under one lock, so abort() cannot shut down a number that has been
        // reused.
        fd = -1;
    }
    setStatus(FAILED);
    return false;
}

// Sends the whole range or returns false; part of it may have gone out by then, so the caller must
// give up the connection's request. It sets neither status nor reason.
bool KortuRequest::writeAll(const char* data, std::size_t size, int flags)
{
    if (fd < 0) {
        printLine("WARNING: tried to writePortable on invalid fd " + std::to_string(fd));
        return false;
    }
    long long lastProgress = steadyMs();
    while (size > 0) {
        if (status.load() == ABORTED)
            return false;
        // MSG_NOSIGNAL turns a vanished peer into the error EPIPE instead of a signal that would
        // end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | flags);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            // The bound runs from the last accepted byte, so a slow but steady upload of any size
            // is not cut off.
            lastProgress = steadyMs();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A device that stops reading the request is as silent as one that never answers.
            if (idleBoundMs > 0 && steadyMs() - lastProgress >= idleBoundMs)
                return false;
            pollfd p {fd, POLLOUT, 0};
            ::poll(&p, 1, kWriteRetryMs);
            continue;
        }
        if (n < 0 && errno == EPIPE)
            printBrokenPipe();
        return false;
    }
    return true;
}

// Sends the complete request. The order is deliberate: uploads are checked and result targets
// mapped before the first byte leaves, then come head, words, resource section and closing tag.
// Returns false with status FAILED or ABORTED when a step does not complete.
bool KortuRequest::send()
{
    const int current = status.load();
    if (current == FAILED || current == ABORTED)
        return false;

    // Exactly these options carry files; others that merely start with "-r" or
    // "-out" (such as "-reset") are ordinary words.
    for (const auto& option : paramMap)
        if (option.first == "-rfile" || option.first == "-rupdate")
            resources.mapUploadInputFile(option.first, option.second);
    // Read every upload through before the first byte goes out: a file that
    // cannot be read must fail the call, never travel empty or truncated.
    const std::string uploadError = resources.prepareUploads();
    if (!uploadError.empty()) {
        failureReason = "ERROR: Could not send request: " + uploadError;
        setStatus(FAILED);
        return false;
    }
    for (const auto& option : paramMap) {
        if (option.first != "-outfile" && option.first != "-outStream")
            continue;
        // An empty file name means the result is accepted and thrown away.
        if (option.second.empty())
            resources.mapResultOutput(option.first, std::make_shared<NullOutput>());
        else
            resources.mapResultOutputFile(option.first, option.second);
    }

    // One buffer for the head and the words: the peer sees the same bytes, and
    // the request does not trickle out in dozens of tiny segments.
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><remoteRequest><sessionUid>";
    head += sessionUid;
    head += "</sessionUid>";
    for (const auto& word : parameters) {
        head += "<command>";
        head += escapeXml(word);
        head += "</command>";
    }
    // MSG_MORE lets the kernel hold back a partly filled segment, since more follows; the tail is
    // sent without it and releases the rest.
    if (!writeAll(head.data(), head.size(), MSG_MORE)) {
        setStatus(FAILED);
        return false;
    }
    bool sectionOk = true;
    if (fd < 0) {
        printLine("WARNING: tried to writeAllPortable on invalid fd " + std::to_string(fd));
        sectionOk = false;
    } else {
        sectionOk = resources.writeResourceSection(
            [this](const char* data, std::size_t size) { return size == 0 || writeAll(data, size, MSG_MORE); });
    }
    if (!sectionOk) {
        // Leave the document unfinished: the device must not take a partial file for the whole.
        const std::string changed = resources.uploadError();
        if (!changed.empty())
            failureReason = "ERROR: Could not send request: " + changed;
        setStatus(FAILED);
        return false;
    }
    static const std::string tail = "</remoteRequest>";
    if (!writeAll(tail.data(), tail.size(), 0)) {
        setStatus(FAILED);
        return false;
    }
    // Has no effect after an abort; `done` then ends the loop in exchange().
    setStatus(WAITING);
    // Both clocks start after the upload, so time spent sending is not counted as silence of the
    // device.
    lastActivityMs = lastHeartbeatMs = steadyMs();
    return true;
}

// Sends one line feed to find out whether the connection still stands. Returns false only for an
// error that means it does not; a full send buffer or an interruption counts as alive.
bool KortuRequest::sendHeartbeat()
{
    // Set before the attempt: if a full buffer left the old time standing, wait() would poll with
    // timeout 0 and spin.
    lastHeartbeatMs = steadyMs();
    const char lf = '\n';
    if (::send(fd, &lf, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
        return true;
    if (errno == EAGAIN || errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EINTR)
        return true;
    if (errno == EPIPE)
        printBrokenPipe();
    return false;
}

// Ends the exchange with a reason of the client's own. The first reason is kept, since later ones
// tend to be consequences, and nothing changes once the exchange is done.
void KortuRequest::fail(const std::string& reason)
{
    if (done.load())
        return;
    if (failureReason.empty())
        failureReason = reason;
    // Status before `done`, because setStatus() refuses FAILED afterwards.
    setStatus(FAILED);
    done = true;
}

// One round of waiting: polls until data arrives, a heartbeat is due or the idle bound runs out,
// and handles what happened. The caller repeats it until `done` is set.
void KortuRequest::wait()
{
    if (fd < 0) {
        printLine("WARNING: tried to pollSingle on invalid fd " + std::to_string(fd));
        setStatus(FAILED);
        done = true;
        return;
    }
    if (status.load() == ABORTED) {
        done = true;
        return;
    }
    const long long now = steadyMs();
    long long timeout = kHeartbeatIntervalMs - (now - lastHeartbeatMs);
    if (idleBoundMs > 0) {
        const long idleLimit = idleBoundMs;
        const long long remaining = idleLimit - (now - lastActivityMs);
        if (remaining <= 0) {
            fail("ERROR: No response from device within " + std::to_string(idleLimit) + " ms");
            return;
        }
        // Sleep until the nearer deadline. Example: last heartbeat 400 ms ago leaves 600; a bound
        // of 3000 with 2800 ms of silence leaves 200, so the poll lasts 200 ms and the next round
        // reports the timeout.
        if (remaining < timeout)
            timeout = remaining;
    }
    if (timeout < 0)
        timeout = 0;
    pollfd p {fd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(timeout));
    if (r < 0) {
        if (errno == EINTR)
            return;
        setStatus(FAILED);
        done = true;
        return;
    }
    if (r == 0) {
        // The poll may have ended for the idle bound, so check that a heartbeat is really due.
        if (steadyMs() - lastHeartbeatMs >= kHeartbeatIntervalMs && !sendHeartbeat()) {
            setStatus(FAILED);
            done = true;
        }
        return;
    }
    // Also reached when the peer hung up: the read then sees the end of the stream, after any
    // bytes still waiting.
    parse();
    // The shutdown made by abort() looks like a closed peer, so it must be ruled out before the
    // check below.
    if (status.load() == ABORTED) {
        done = true;
        return;
    }
    if (peerClosed && !done.load()) {
        // The service went away with its response still open. Its own failure
        // text, when it sent one, says more; any other text (a success already
        // received) would pass a cut exchange off as a good one.
        printLine("WARNING: unexpected behavior of file descriptor");
        if (!deviceFailed && failureReason.empty())
            failureReason = "ERROR: The device closed the connection before its response ended";
        setStatus(FAILED);
        done = true;
    }
}

// Reads what is available without blocking and returns the number of bytes, or -1 without a
// descriptor. Whatever the per-pass limit leaves in the socket makes the next poll return at once.
long KortuRequest::bufferData()
{
    if (fd < 0) {
        printLine("WARNING: tried to readPortable on invalid fd " + std::to_string(fd));
        setStatus(FAILED);
        return -1;
    }
    char buffer[kReadChunkBytes];
    long total = 0;
    while (std::size_t(total) < kReadPerPassBytes) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, std::size_t(n));
            total += n;
            continue;
        }
        if (n == 0) {
            peerClosed = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            setStatus(FAILED);
            peerClosed = true;  // a reset connection delivers nothing more
        }
        break;
    }
    if (total > 0) {
        // One byte is enough to count as connected in the result, whatever becomes of the call.
        connectionEstablished = true;
        lastActivityMs = steadyMs();
        // Refused by setStatus() when a verdict or a read error has already set the status, so
        // late bytes do not undo it.
        setStatus(RECEIVING);
    }
    return total;
}

// Searches forward from `from`, despite the name; -1 means not found.
long KortuRequest::rfind(const std::string& text, std::size_t from) const
{
    const std::size_t p = received.find(text, from);
    return p == std::string::npos ? -1 : long(p);
}

std::string KortuRequest::consume(std::size_t n)
{
    if (n > received.size())
        n = received.size();
    std::string front = received.substr(0, n);
    received.erase(0, n);
    receivedHead = receivedHead > n ? receivedHead - n : 0;
    return front;
}

// Reads new bytes and cuts complete events out of `received`. Three positions survive between
// calls: receivedHead is the first unparsed byte, eventStart the opening tag of an event still
// incomplete (npos when there is none), and endScanFrom the place where the search for its closing
// tag resumes. So an event may arrive in any number of reads.
void KortuRequest::parse()
{
    bufferData();
    while (receivedHead < received.size() && !done.load()) {
        const int st = status.load();
        // Bytes are parsed after a verdict too, because result files and the closing tag may
        // follow it; an abort stops the parsing.
        if (st != SUCCEEDED && st != RECEIVING && st != FAILED)
            break;
        if (eventStart == std::string::npos) {
            const long open = rfind(kEventsOpen, receivedHead);
            // Whatever follows the end of the response is not part of it, however
            // the bytes were split into reads. Only the stretch before the next
            // event can hold that end: looking past it, once for every event,
            // would cost the square of the bytes in the buffer.
            const std::size_t stretchEnd = open < 0 ? received.size() : std::size_t(open);
            if (findWithin(received, kResponseClose, receivedHead, stretchEnd) != std::string::npos) {
                done = true;
                break;
            }
            if (open < 0) {
                // Text outside events is discarded; keep a tail that may begin a tag.
                const std::size_t keep = kResponseClose.size() - 1;
                if (received.size() - receivedHead > keep)
                    receivedHead = received.size() - keep;
                break;
            }
            eventStart = std::size_t(open);
            endScanFrom = eventStart + kEventsOpen.size();
            receivedHead = eventStart;
        }
        const long close = rfind(kEventsClose, endScanFrom);
        if (close < 0) {
            // Resume the search where it stopped: a large event arrives in many reads.
            const std::size_t minScan = eventStart + kEventsOpen.size();
            // The last 8 bytes may begin the 9-character closing tag. Example: with 1000 bytes
            // received the next search starts at 992.
            endScanFrom = received.size() >= kEventsClose.size() ? received.size() - kEventsClose.size() + 1 : 0;
            if (endScanFrom < minScan)
                endScanFrom = minScan;
            if (received.size() - eventStart > kMaxEventBytes)
                fail("ERROR: Response event exceeds " + std::to_string(kMaxEventBytes) + " bytes");
            break;
        }
        const std::size_t begin = eventStart + kEventsOpen.size();
        const std::size_t end = std::size_t(close);
        // Moved past the event before its fields are read, so a `continue` below skips a malformed
        // event instead of meeting it again.
        receivedHead = end + kEventsClose.size();
        eventStart = std::string::npos;

        // Every field is looked for inside this event only, so a malformed event
        // cannot swallow the events that follow it.
        auto findIn = [&](const char* tag, std::size_t from) { return findWithin(received, tag, from, end); };
        const std::size_t typeOpen = findIn("<type>", begin);
        if (typeOpen == std::string::npos)
            continue;
        const std::size_t typeClose = findIn("</type>", typeOpen + 6);
        if (typeClose == std::string::npos)
            continue;
        const std::string type = received.substr(typeOpen + 6, typeClose - typeOpen - 6);
        std::size_t cursor = typeClose + 7;
        const std::size_t uidOpen = findIn("<sessionUid>", cursor);
        if (uidOpen != std::string::npos) {
            const std::size_t uidClose = findIn("</sessionUid>", uidOpen + 12);
            // The uid is stepped over, not compared. Without its closing tag no data is looked
            // for, and the event is delivered with empty data.
            cursor = uidClose == std::string::npos ? end : uidClose + 13;
        }
        std::string data;
        const std::size_t dataOpen = findIn("<data>", cursor);
        if (dataOpen != std::string::npos) {
            const std::size_t dataClose = findIn("</data>", dataOpen + 6);
            // Data without a closing tag extends to the end of the event.
            const std::size_t dataEnd = dataClose == std::string::npos ? end : dataClose;
            data = received.substr(dataOpen + 6, dataEnd - dataOpen - 6);
        }
        event(type, data);
    }
    // Drop parsed bytes from the front once they make up a good part of the buffer.
    if (receivedHead > 0 && (receivedHead >= received.size() / 2 || receivedHead >= kReadPerPassBytes)) {
        // Done once per pass and not per event, since each erase moves the remaining bytes.
        received.erase(0, receivedHead);
        if (eventStart != std::string::npos) {
            // An open event begins at receivedHead, so it lands at 0; its scan position moves by
            // the same amount.
            eventStart -= receivedHead;
            endScanFrom -= receivedHead;
        }
        receivedHead = 0;
    }
}

// Sorts one event by type: text is collected for the callbacks, a verdict sets message and status,
// and a longer name starting with "out" belongs to a result file. Other types are ignored. A later
// verdict replaces an earlier one, and none of them ends the exchange; that takes the closing tag
// of the response.
void KortuRequest::event(const std::string& type, const std::string& data)
{
    if (type == "out") {
        out += decodeEntities(data);
    } else if (type == "err") {
        err += decodeEntities(data);
    } else if (type == "success") {
        message = decodeEntities(data);
        deviceFailed = false;
        setStatus(SUCCEEDED);
    } else if (type == "failure") {
        message = decodeEntities(data);
        deviceFailed = true;
        setStatus(FAILED);
    } else if (type.size() > 3 && type.compare(0, 3, "out") == 0) {
        // Passed on undecoded, unlike the text types above.
        resources.processOutputEvent(type, data);
    }
}

std::string KortuRequest::readOut()
{
    std::string text;
    // Swapping hands the text over and leaves the member empty, so no piece is delivered twice.
    text.swap(out);
    return text;
}

std::string KortuRequest::readErr()
{
    std::string text;
    text.swap(err);
    return text;
}

// Drives the exchange to its end and returns the service's final text; the client's own failure
// reason is not included. The request must have been sent before.
std::string KortuRequest::readFully()
{
    while (!done.load())
        wait();
    return message;
}

// May be called repeatedly: the descriptor is cleared after the first close, even when close()
// reported an error, because its number may already be in use elsewhere.
void KortuRequest::close_fd()
{
    {
        std::lock_guard<std::mutex> g(fdMutex);
        if (fd >= 0 && ::close(fd) != 0) {
            // Saved first, since building the message may change errno.
            const int e = errno;
            printLine("POSIX error " + std::to_string(e) + ": " + std::strerror(e));
        }
        fd = -1;
    }
    done = true;
}

// Stops the exchange from any thread. The status is written directly and so replaces even a
// verdict; it is set before the shutdown so that the woken wait() recognises the abort and does
// not report a lost connection.
void KortuRequest::abort()
{
    {
        std::lock_guard<std::mutex> g(stateMutex);
        status = ABORTED;
    }
    {
        // Only the owner closes the descriptor; a shutdown wakes its poll at once
        // and cannot hit a number the system has handed to another file.
        std::lock_guard<std::mutex> g(fdMutex);
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }
    done = true;
}

kortu_res_t KortuRequest::dispatchEvents() { return dispatchEvents(C_OUT, C_ERR); }

namespace {
// Set per thread: a gate affects the requests dispatched from the thread that installed it.
thread_local KortuExchangeGate* t_gate = nullptr;
// Must match the start of the text wait() passes to fail() on an idle timeout; isNoAnswer()
// recognises the timeout by it.
const std::string kNoAnswerPrefix = "ERROR: No response from device";
}  // namespace

void KortuRequest::setThreadGate(KortuExchangeGate* gate) { t_gate = gate; }

KortuExchangeGate* KortuRequest::threadGate() { return t_gate; }

// True for a failed call in which no byte came back, or which the idle bound cut off later. A
// failure reported by the device itself does not count.
bool KortuRequest::isNoAnswer(const kortu_res_t& result)
{
    return !result.success && (!result.connected || result.message.compare(0, kNoAnswerPrefix.size(), kNoAnswerPrefix) == 0);
}

// Runs the exchange directly, or under the thread's gate: admit() may refuse it, run() carries it
// out, and ended() learns whether the device answered.
kortu_res_t KortuRequest::dispatchEvents(Callback outCallback, Callback errCallback)
{
    KortuExchangeGate* const gate = t_gate;
    if (!gate)
        return exchange(std::move(outCallback), std::move(errCallback));
    std::string refusal;
    if (!gate->admit(host, refusal)) {
        // Nothing is sent: the gate says why.
        kortu_res_t result;
        result.operation = getOperation();
        result.message = refusal;
        // The constructor may already have started a connect, which is given up here.
        close_fd();
        return result;
    }
    kortu_res_t result;
    // The lambda fills a local variable, so run() has to finish it before returning.
    gate->run([&] { result = exchange(outCallback, errCallback); });
    gate->ended(host, isNoAnswer(result));
    return result;
}

kortu_res_t KortuRequest::exchange(Callback outCallback, Callback errCallback)
{
    const long long start = wallMs();
    // Comes before the first step that can print or report text, so the command's secrets are
    // known to the masks by then.
    learnCommandSecrets(parameters);
    kortu_res_t result;
    result.operation = getOperation();
    if (!finishConnect() || !send()) {
        // A specific reason, such as an unreadable upload, takes precedence over the general text.
        result.message = failureReason.empty() ? "ERROR: Could not send request" : failureReason;
        result.success = false;
        result.connected = false;
        close_fd();
        while (resources.hasMessage())
            resources.readNextMessage();
        result.millis = long(wallMs() - start);
        return result;
    }
    // Every text the service yields leaves through the callbacks, masked; a
    // secret the device splits across two pieces is masked too.
    secrets::StreamMask errMask;
    secrets::StreamMask outMask;
    auto pass = [](const Callback& callback, const std::string& text) {
        if (!text.empty() && callback)
            callback(text);
    };
    while (!done.load()) {
        wait();
        // Collected texts leave after each round, error text first, so the callbacks get them
        // while the call is still running.
        pass(errCallback, errMask.feed(readErr()));
        pass(outCallback, outMask.feed(readOut()));
    }
    // Fetches what the masks may still hold back at the end of the streams; without it the last
    // piece of text could be lost.
    pass(errCallback, errMask.finish());
    pass(outCallback, outMask.finish());
    result.message = message;
    result.success = status.load() == SUCCEEDED;
    result.connected = connectionEstablished.load();
    // The client's own reason outranks the service's text, even a success received before the
    // connection broke.
    if (!failureReason.empty()) {
        result.message = failureReason;
        result.success = false;
    }
    const std::string resultError = resources.resultError();
    // A storage error turns a success into a failure but does not hide the reason of a call that
    // had already failed.
    if (!resultError.empty() && result.success) {
        result.success = false;
        result.message = "ERROR: Could not store result file: " + resultError;
    }
    close_fd();
    while (resources.hasMessage())
        resources.readNextMessage();
    result.millis = long(wallMs() - start);
    // Calls refused by the gate or failed while sending returned earlier and leave no entry. The
    // command is stored in masked form.
    if (reportToHistory) {
        kortu_statistic entry;
        entry.operation = result.operation;
        entry.command = maskedCommandText(parameters);
        entry.success = result.success;
        entry.connected = result.connected;
        entry.millis = result.millis;
        reportStatistic(entry);
    }
    return result;
}

// The newest entry goes to the front, so trimming at the back drops the oldest; with a limit of 0
// the new entry itself goes again.
void KortuRequest::reportStatistic(const kortu_statistic& entry)
{
    std::lock_guard<std::mutex> g(lock);
    statistics.push_front(entry);
    while (statistics.size() > retainedStatistics)
        statistics.pop_back();
}

std::vector<kortu_statistic> KortuRequest::getStatisticsSnapshot()
{
    std::lock_guard<std::mutex> g(lock);
    // A copy, so the caller can go through it without holding the lock.
    return std::vector<kortu_statistic>(statistics.begin(), statistics.end());
}

std::size_t KortuRequest::getRetainedStatistics()
{
    std::lock_guard<std::mutex> g(lock);
    return retainedStatistics;
}

void KortuRequest::setRetainedStatistics(std::size_t n)
{
    std::lock_guard<std::mutex> g(lock);
    retainedStatistics = n;
    // A smaller limit takes effect at once and not only with the next entry.
    while (statistics.size() > n)
        statistics.pop_back();
}
