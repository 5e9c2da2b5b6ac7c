/*
 * Runs a TCP server that cuts each client's unterminated byte stream into command words, records
 * them and sends canned answers. The acceptor thread hands every new socket to onAccepted, which
 * starts a thread in serve; that thread parses, replies through sendWord, sendFile and relay, and
 * pushes all bytes out through sendAll. Setters and reply code share state under m_mutex, while
 * m_listenMutex covers opening and closing the listener and is taken first where both are held.
 * Replies copy their settings under the lock and then send or sleep without it, so a setter
 * affects the next reply, not one in progress. One byte in m_wakePipe ends every connection
 * thread, and stop joins them before the pipe is closed.
 */
#include "fake_keyword_server.h"

#include "fake_listener.h"
#include "fake_module.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace fake {

namespace {

constexpr int kRelayIntervalMs = 50;
constexpr int kEmbeddedWordPauseMs = 5;
constexpr size_t kReadBytes = 64 * 1024;
const char kSuccess[] = "SUCCESS";

// Longest first, so that "STOPTUK" is not taken for "STOP".
const char* const kWords[] = {"SENDRAWDATABACK:", "DISABLEAUTOSTART", "CHANGE_AP_MODE:", "LISTENTOKORTU:",
                              "SENDCONFIG:",      "STARTTUK:",        "STOPTUK",         "STOP"};

bool takesArgument(const std::string& word) { return word.back() == ':'; }

// Earliest known word at or after `from`; npos when none. `word` gets it.
size_t findWord(const std::string& text, size_t from, std::string& word)
{
    size_t best = std::string::npos;
    for (const char* w : kWords) {
        const size_t at = text.find(w, from);
        // The strict comparison keeps the word listed first when two match at the same place: for
        // "STOPTUK" at 0, the later "STOP", also at 0, does not replace it.
        if (at != std::string::npos && (best == std::string::npos || at < best)) {
            best = at;
            word = w;
        }
    }
    return best;
}

std::string trimLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

}  // namespace

std::string ubxFrame(uint8_t cls, uint8_t id, const std::string& payload)
{
    std::string f;
    f += char(0xB5);
    f += char(0x62);
    f += char(cls);
    f += char(id);
    // The length goes out low byte first and counts the payload alone: 60 bytes give 3C 00. Two
    // bytes hold at most 65535.
    f += char(payload.size() & 0xFF);
    f += char((payload.size() >> 8) & 0xFF);
    f += payload;
    uint8_t a = 0, b = 0;
    // The sum starts at index 2, so the two sync bytes stay out of it while class, id, length and
    // payload count. Both sums wrap at 8 bits, and b adds up the successive values of a, which
    // makes it depend on byte order.
    for (size_t i = 2; i < f.size(); ++i) {
        a = uint8_t(a + uint8_t(f[i]));
        b = uint8_t(b + a);
    }
    f += char(a);
    f += char(b);
    return f;
}

std::string ubxSerialMessage(const std::string& serial11)
{
    std::string payload = serial11;
    // A shorter serial is padded with zero bytes and a longer one cut, so the frame's length field
    // is 11 whatever the caller passes.
    payload.resize(11, '\0');
    return ubxFrame(0x02, 0xFA, payload);
}

std::string ubxMonHwMessage(uint16_t agc)
{
    std::string payload(60, '\0');
    // For example 3000 is 0x0BB8, stored as B8 at offset 18 and 0B at offset 19.
    payload[18] = char(agc & 0xFF);  // agcCnt, little-endian
    payload[19] = char(agc >> 8);
    payload[20] = 0x02;  // aStatus: OK
    return ubxFrame(0x0A, 0x09, payload);
}

FakeKeywordServer::FakeKeywordServer(std::string address, uint16_t port)
    : m_address(std::move(address)), m_port(port)
{
    m_startLines = {"Starting TUK with the given options\n", "throttled=0x5\n", "TUK is running\n"};
}

// Joins all threads before the members they use are destroyed; a std::thread still joinable at
// destruction would end the program.
FakeKeywordServer::~FakeKeywordServer() { stop(); }

bool FakeKeywordServer::start()
{
    {
        std::lock_guard<std::mutex> g(m_listenMutex);
        if (m_started)
            return true;
        // A previous stop leaves this flag set; without the reset, new connection threads would
        // leave their loop at once.
        m_stopping = false;
        if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
            std::lock_guard<std::mutex> e(m_mutex);
            m_lastError = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        m_started = true;
    }
    // Called after the block above has released m_listenMutex, because listen locks that same
    // non-recursive mutex itself. On failure, stop undoes the wake pipe and m_started, and
    // lastError keeps the reason.
    if (listen())
        return true;
    stop();
    return false;
}

bool FakeKeywordServer::listen()
{
    std::lock_guard<std::mutex> g(m_listenMutex);
    // Before start this does nothing and still reports success, so setRefuseRecording(false) may
    // be called on a server that is not running.
    if (!m_started || m_listenFd >= 0)
        return true;
    std::string error;
    if (::pipe2(m_acceptWake, O_CLOEXEC) != 0) {
        std::lock_guard<std::mutex> e(m_mutex);
        m_lastError = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    m_listenFd = openListener(m_address, m_port, error);
    if (m_listenFd < 0) {
        // Resetting both ends to -1 along with m_listenFd leaves the state as it was before the
        // call, so a later listen can try again.
        for (int& fd : m_acceptWake) {
            ::close(fd);
            fd = -1;
        }
        std::lock_guard<std::mutex> e(m_mutex);
        m_lastError = error;
        return false;
    }
    // Cleared before the thread exists, since an earlier unlisten leaves it true and the new
    // acceptor would see a stop request. The thread reads m_listenFd without a lock; that works
    // because unlisten joins it before changing the descriptor.
    m_acceptStopping = false;
    m_acceptThread = std::thread(
        [this] { acceptConnections(m_listenFd, m_acceptWake[0], m_acceptStopping, [this](int fd) { onAccepted(fd); }); });
    return true;
}

void FakeKeywordServer::unlisten()
{
    std::lock_guard<std::mutex> g(m_listenMutex);
    if (m_listenFd < 0)
        return;
    // The flag is set before the byte is written, so an acceptor woken by the pipe already finds
    // the request to stop.
    m_acceptStopping = true;
    const char c = 'x';
    [[maybe_unused]] ssize_t n = ::write(m_acceptWake[1], &c, 1);
    // The acceptor may be inside onAccepted waiting for m_mutex, so a caller of unlisten must not
    // hold m_mutex, or this join would never return. A connection thread may call it, as only the
    // acceptor is joined here.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // Closed: connection attempts are refused from now on.
    ::close(m_listenFd);
    m_listenFd = -1;
    for (int& fd : m_acceptWake) {
        ::close(fd);
        fd = -1;
    }
}

void FakeKeywordServer::stop()
{
    // Order matters from here on: flag and wake byte first, then the acceptor, then the connection
    // threads, and the pipe last.
    m_stopping = true;
    if (m_wakePipe[1] >= 0) {
        const char c = 'x';
        // No thread reads this byte, so the pipe stays readable and one write wakes every poll
        // that watches it, including polls entered later.
        [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &c, 1);
    }
    // With the acceptor joined, onAccepted adds no further thread or socket while the lists below
    // are being emptied.
    unlisten();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Breaks off a recv or send in progress. The descriptors are only shut down here; each
        // connection thread closes its own.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so that the joins run without m_mutex, which each of them
        // needs in order to take its socket off m_openFds and finish.
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        t.join();
    std::lock_guard<std::mutex> g(m_listenMutex);
    m_started = false;
    // Closed only after the joins, since connection threads poll the read end until they return.
    // Entries are still -1 when start was never called or failed to make the pipe.
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

std::string FakeKeywordServer::lastError() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_lastError;
}

void FakeKeywordServer::setFile(const std::string& path, std::string bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_files[path] = File{std::move(bytes), 0, false};
}

void FakeKeywordServer::setGeneratedFile(const std::string& path, uint64_t size)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_files[path] = File{std::string(), size, true};
}

void FakeKeywordServer::clearFiles()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_files.clear();
}

void FakeKeywordServer::setChunkSize(size_t bytes, int pauseMs)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // A chunk of 0 would keep sendFile at the same position for ever, so the smallest step is 1
    // byte.
    m_chunkBytes = bytes ? bytes : 1;
    m_chunkPauseMs = pauseMs;
}

void FakeKeywordServer::setStartLines(std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_startLines = std::move(lines);
}

void FakeKeywordServer::setReceiver(const std::string& hostPort, FakeReceiver receiver)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_receivers[hostPort] = std::move(receiver);
}

void FakeKeywordServer::setSilent(bool silent)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_silent = silent;
}

void FakeKeywordServer::setCloseMidFile(bool close)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_closeMidFile = close;
}

void FakeKeywordServer::setSuccessInsideData(bool inside)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_successInsideData = inside;
}

void FakeKeywordServer::setRefuseRecording(bool refuse)
{
    bool runStarted;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_refuseRecording = refuse;
        // Copied so that unlisten runs after m_mutex is released; it waits for the acceptor, which
        // may itself need that mutex. If no run has started yet, nothing closes here and serve
        // closes the listener when "STARTTUK:" arrives.
        runStarted = m_runStarted;
    }
    if (refuse && runStarted)
        unlisten();
    else if (!refuse)
        listen();
}

void FakeKeywordServer::setSilentAfterSendConfig(bool silent)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_silentAfterSendConfig = silent;
}

void FakeKeywordServer::setStallAfterInnerSuccessMs(int ms)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_stallAfterInnerSuccessMs = std::max(0, ms);
}

void FakeKeywordServer::setSplitReplyWords(bool split)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_splitReplyWords = split;
}

void FakeKeywordServer::setTrickleWordsMs(int ms)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_trickleWordsMs = ms;
}

void FakeKeywordServer::setReadPace(size_t bytes, int pauseMs)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_readPaceBytes = bytes;
    m_readPacePauseMs = pauseMs;
}

void FakeKeywordServer::setCloseAfterEndWordMs(int ms)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_closeAfterEndWordMs = ms;
}

std::vector<KeywordRequest> FakeKeywordServer::requests() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeKeywordServer::commandLines() const
{
    std::vector<std::string> lines;
    // Works on the copy that requests returns, so the lock is not held while the lines are built.
    for (const KeywordRequest& r : requests())
        lines.push_back(r.command + r.argument);
    return lines;
}

bool FakeKeywordServer::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(m_mutex);
    // The condition is tested before waiting, so requests recorded earlier count too. The result
    // is false if fewer than n are there when the time is up; clearRequests starts the count again
    // from 0.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

void FakeKeywordServer::clearRequests()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_requests.clear();
}

std::string FakeKeywordServer::uploadedConfig() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_uploaded;
}

uint64_t FakeKeywordServer::announcedConfigSize() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_announced;
}

size_t FakeKeywordServer::connectionCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connections;
}

std::string FakeKeywordServer::fileBytes(const std::string& path) const
{
    File file;
    bool inside;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_files.find(path);
        if (it == m_files.end())
            return std::string();
        // The file is copied so that a large generated one is built without holding up the
        // connection threads.
        file = it->second;
        inside = m_successInsideData;
    }
    std::string bytes = file.bytes;
    if (file.generated) {
        bytes.resize(size_t(file.generatedSize));
        for (uint64_t i = 0; i < file.generatedSize; ++i)
            bytes[size_t(i)] = char(patternByte(i));
    }
    // The place must agree with embedAt in sendFile: a 10-byte file becomes 17 bytes with the word
    // at offsets 5 to 11. The end word is not part of the result.
    if (inside)
        bytes.insert(bytes.size() / 2, kSuccess);
    return bytes;
}

void FakeKeywordServer::record(KeywordRequest request)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_requests.push_back(std::move(request));
    m_changed.notify_all();
}

void FakeKeywordServer::onAccepted(int fd)
{
    // Held until the thread is stored, so the new thread, which locks m_mutex first in serve,
    // cannot go on before its socket and itself are listed for stop.
    std::lock_guard<std::mutex> g(m_mutex);
    m_openFds.push_back(fd);
    const size_t index = m_connections++;
    m_threads.emplace_back([this, fd, index] { serve(fd, index); });
}

// Returns true only when all n bytes were handed to the socket; a stop, a wake or a broken
// connection gives false, possibly after part of the data went out.
bool FakeKeywordServer::sendAll(int fd, const char* data, size_t n)
{
    while (n > 0 && !m_stopping) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Waits for room in the socket or for the server to stop; the one-second limit makes the
        // loop look at m_stopping again even if neither happens.
        pollfd p[2] = {{fd, POLLOUT, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(p, 2, 1000);
        if (p[1].revents & POLLIN)
            return false;
        if (p[0].revents & (POLLERR | POLLHUP))
            return false;
    }
    return n == 0;
}

bool FakeKeywordServer::sendWord(int fd, const std::string& word, size_t splitAt)
{
    bool split;
    int trickleMs;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        split = m_splitReplyWords;
        trickleMs = m_trickleWordsMs;
    }
    // Trickling takes precedence over splitting. The pause falls between bytes only, so "READY" at
    // 10 ms takes about 40 ms.
    if (trickleMs > 0) {
        for (size_t i = 0; i < word.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs));
            if (!sendAll(fd, word.data() + i, 1))
                return false;
        }
        return true;
    }
    // A split point of 0 or at the end would leave one of the two writes empty, so the word then
    // goes out whole.
    if (!split || splitAt == 0 || splitAt >= word.size())
        return sendAll(fd, word.data(), word.size());
    if (!sendAll(fd, word.data(), splitAt))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSplitWordPauseMs));
    return sendAll(fd, word.data() + splitAt, word.size() - splitAt);
}

// Returns false when the connection must end, be it from a send failure or a requested close;
// serve then leaves its loop. An unknown path leaves `file` empty, so the data part has length 0.
bool FakeKeywordServer::sendFile(int fd, const std::string& path)
{
    File file;
    size_t chunk;
    int pauseMs;
    bool closeMid, inside, split;
    int stallMs, closeAfterMs;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_files.find(path);
        if (it != m_files.end())
            file = it->second;
        chunk = m_chunkBytes;
        pauseMs = m_chunkPauseMs;
        closeMid = m_closeMidFile;
        inside = m_successInsideData;
        split = m_splitReplyWords;
        stallMs = m_stallAfterInnerSuccessMs;
        closeAfterMs = m_closeAfterEndWordMs;
    }
    const uint64_t word = sizeof kSuccess - 1;
    const uint64_t dataSize = file.generated ? file.generatedSize : file.bytes.size();
    // What goes out is one stream: the data (with the embedded word at its
    // middle when asked for), then the end word; chunks cut through all of it.
    const uint64_t embedAt = inside ? dataSize / 2 : UINT64_MAX;
    const uint64_t embedded = inside ? word : 0;
    // With 100 bytes of data and the embedded word, the word fills offsets 50 to 56, the end word
    // begins at 107 and total is 114.
    const uint64_t dataPart = dataSize + embedded;  // where the end word begins
    const uint64_t total = dataPart + word;
    // In that example the cut falls at 53, inside the embedded word. A data part of 0 or 1 byte
    // gives 0, which the loop never stops at, so such a file goes out complete.
    const uint64_t stopAt = closeMid ? dataPart / 2 : UINT64_MAX;
    // Byte i of the stream.
    auto byteAt = [&](uint64_t i) -> char {
        if (i >= embedAt && i < embedAt + embedded)
            return kSuccess[i - embedAt];
        // Turns a stream offset into a data offset by taking out the embedded word: in the example
        // 57 becomes 50, and 107 becomes 100, which is past the data and so the first letter of
        // the end word.
        const uint64_t d = i >= embedAt + embedded ? i - embedded : i;
        if (d >= dataSize)
            return kSuccess[d - dataSize];
        return file.generated ? char(patternByte(d)) : file.bytes[size_t(d)];
    };
    // Where a write must end, and the pause after it: a read of the client
    // ends right after an inner "SUCCESS", and inside a split end word.
    std::vector<std::pair<uint64_t, int>> breaks;
    if (embedded)
        breaks.emplace_back(embedAt + embedded, std::max({pauseMs, kEmbeddedWordPauseMs, stallMs}));
    if (stallMs > 0) {
        // Here i is the offset just behind a candidate word, hence the start at 7 and the
        // inclusive end, which finds a word that closes the data. Going through byteAt also finds
        // matches that the embedding itself creates. The whole file is scanned, so this runs only
        // when a stall is asked for.
        for (uint64_t i = word; i <= dataPart; ++i) {
            bool match = true;
            for (uint64_t k = 0; k < word && match; ++k)
                match = byteAt(i - word + k) == kSuccess[k];
            if (match && !(embedded && i == embedAt + embedded))
                breaks.emplace_back(i, std::max(pauseMs, stallMs));
        }
    }
    if (split)
        breaks.emplace_back(dataPart + 1, std::max(pauseMs, kSplitWordPauseMs));
    // The send loop walks the breaks with an index that only moves forward, so they must be in
    // order of offset.
    std::sort(breaks.begin(), breaks.end());
    size_t nextBreak = 0;
    // No breaks also means no embedded word, as that always adds one. Stream and data offsets are
    // then equal, which the direct copy below relies on.
    const bool plain = breaks.empty();

    std::string buf;
    for (uint64_t pos = 0; pos < total;) {
        uint64_t end = std::min<uint64_t>(total, pos + chunk);
        int pause = pauseMs;
        while (nextBreak < breaks.size() && breaks[nextBreak].first <= pos)
            ++nextBreak;
        // A break exactly at the chunk's end counts too, so that its longer pause is used. With
        // chunks of 64 and a break at 57, the writes cover 0 to 56 and then start afresh at 57.
        if (nextBreak < breaks.size() && breaks[nextBreak].first <= end) {
            end = breaks[nextBreak].first;
            pause = breaks[nextBreak].second;
        }
        // A cut inside this chunk shortens it; one exactly at its end needs no change and is
        // caught after the send.
        if (stopAt > pos && stopAt < end)
            end = stopAt;
        buf.resize(size_t(end - pos));
        if (plain) {
            // Fast path: the data part straight, then what there is of the end word.
            const uint64_t dataEnd = std::min(end, dataSize);
            if (pos < dataEnd) {
                char* out = &buf[0];
                if (file.generated) {
                    // patternByte(i), with the product kept running instead of
                    // multiplied anew (the fake must outpace the clients it feeds).
                    uint64_t product = pos * 2654435761u;
                    for (uint64_t i = pos; i < dataEnd; ++i, product += 2654435761u)
                        *out++ = char(uint8_t(product >> 13) ^ uint8_t(i >> 20));
                } else {
                    std::memcpy(out, file.bytes.data() + pos, size_t(dataEnd - pos));
                }
            }
            // One chunk may hold both data and end word: with 10 data bytes and chunks of 8, the
            // second write carries data bytes 8 and 9 and then "SUCCES", the third the last "S".
            for (uint64_t i = std::max(pos, dataSize); i < end; ++i)
                buf[size_t(i - pos)] = byteAt(i);
        } else {
            for (uint64_t i = pos; i < end; ++i)
                buf[size_t(i - pos)] = byteAt(i);
        }
        if (!sendAll(fd, buf.data(), buf.size()))
            return false;
        pos = end;
        if (pos == stopAt)
            return false;  // the connection closes in the middle of the file
        if (pause > 0 && pos < total)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    if (closeAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(closeAfterMs));
        return false;  // the server ends the link after the file
    }
    return true;
}

// Sends a single round of the receiver's bytes, `before` included; serve calls it again and again
// while the relay lasts.
void FakeKeywordServer::relay(int fd, const std::string& hostPort, std::string& /*pending*/, size_t /*index*/)
{
    FakeReceiver receiver;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_receivers.find(hostPort);
        if (it == m_receivers.end())
            return;  // no such receiver: nothing comes
        receiver = it->second;
    }
    std::string bytes = receiver.before;
    if (receiver.sendSerial)
        bytes += ubxSerialMessage(receiver.serial);
    if (receiver.sendMonHw)
        bytes += ubxMonHwMessage(receiver.agc);
    if (receiver.pieceBytes == 0) {
        if (!bytes.empty())
            sendAll(fd, bytes.data(), bytes.size());
        return;
    }
    // The two messages are joined before being cut, so a piece can span both: frames of 19 and 68
    // bytes make 87, sent as 50 and 37 when pieceBytes is 50.
    for (size_t at = 0; at < bytes.size(); at += receiver.pieceBytes) {
        if (!sendAll(fd, bytes.data() + at, std::min(receiver.pieceBytes, bytes.size() - at)))
            return;
        if (receiver.piecePauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(receiver.piecePauseMs));
    }
}

void FakeKeywordServer::serve(int fd, size_t index)
{
    size_t readBytes = kReadBytes;
    int readPauseMs = 0;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Read once per connection, so a change of pace does not touch connections already being
        // served.
        if (m_readPaceBytes > 0) {
            readBytes = m_readPaceBytes;
            readPauseMs = m_readPacePauseMs;
        }
    }
    if (readPauseMs > 0) {
        // A small window (a few reads): the client's bytes wait on its side
        // until read. Much smaller ones make the link stall instead of flow.
        const int small = int(readBytes * 4);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    std::string pending;
    std::string buf(readBytes, '\0');
    bool uploading = false;
    uint64_t uploadLeft = 0;
    std::string upload;
    std::string relayTarget;
    bool open = true;
    bool mute = false;  // silent from "SENDCONFIG:" on (setSilentAfterSendConfig)
    // Combines the server-wide setting with this connection's own. It locks m_mutex, so it must
    // not be called while that is held.
    auto silent = [this, &mute] {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_silent || mute;
    };

    // Acts on the complete commands in `pending`; `quiet` says the client has
    // paused, so an argument at the end of the buffer is complete.
    auto process = [&](bool quiet) {
        for (;;) {
            // Upload bytes are taken by count before any search for words, so a command word
            // inside the option file is not acted on. What follows the last byte stays in
            // `pending` as commands. A size of 0 completes at once: "READY", then "SUCCESS".
            if (uploading) {
                const size_t take = size_t(std::min<uint64_t>(uploadLeft, pending.size()));
                upload.append(pending, 0, take);
                pending.erase(0, take);
                uploadLeft -= take;
                if (uploadLeft > 0)
                    return;
                uploading = false;
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    // Stored before the reply goes out, so a test whose client has seen "SUCCESS"
                    // finds the full upload in uploadedConfig.
                    m_uploaded = upload;
                }
                if (!silent())
                    sendWord(fd, kSuccess, 1);
                continue;
            }
            std::string word;
            const size_t at = findWord(pending, 0, word);
            if (at == std::string::npos) {
                // Without a pause the buffer may hold the first letters of a word, such as "STAR",
                // so it is kept until more arrives.
                if (quiet)
                    pending.clear();  // line ends and junk between commands
                return;
            }
            pending.erase(0, at);
            std::string argument;
            if (takesArgument(word)) {
                std::string next;
                // Searching starts behind the word itself. From "LISTENTOKORTU:h:1STOP" the
                // argument is "h:1" and "STOP" stays for the next pass. When the end is not known
                // yet, the word is left in `pending` and parsed again on the next call.
                const size_t end = findWord(pending, word.size(), next);
                if (end == std::string::npos && !quiet)
                    return;  // the argument may still be arriving
                const size_t stop = end == std::string::npos ? pending.size() : end;
                argument = pending.substr(word.size(), stop - word.size());
                pending.erase(0, stop);
            } else {
                pending.erase(0, word.size());
            }
            if (word == "SENDCONFIG:") {
                // The size is the leading digits; what follows belongs to no command.
                size_t digits = 0;
                // An argument of "12\r\n" gives "12"; one without leading digits becomes empty and
                // counts as size 0 below.
                while (digits < argument.size() && argument[digits] >= '0' && argument[digits] <= '9')
                    ++digits;
                argument = argument.substr(0, digits);
            } else {
                argument = trimLineEnd(argument);
            }
            if (word == "SENDCONFIG:") {
                std::lock_guard<std::mutex> g(m_mutex);
                // Once set, it holds for the rest of this connection, even if the setting is
                // turned off later. It is set before the silence checks below, so this very
                // command already goes unanswered.
                mute = mute || m_silentAfterSendConfig;
            }
            if (word == "STARTTUK:") {
                bool refuse;
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_runStarted = true;
                    refuse = m_refuseRecording;
                }
                // Before the command is recorded: whoever waits for it finds
                // the listener closed already.
                if (refuse)
                    unlisten();
            }
            // A STOP is recorded once its tail is on the wire, so that whoever
            // waits for it knows every byte of the stopped relay was sent.
            if (word != "STOP" || silent())
                record({word, argument, index});
            // A silent server has recorded the command by now and skips everything else: no upload
            // begins, no relay starts and no file is sent.
            if (silent())
                continue;
            if (word == "SENDCONFIG:") {
                const uint64_t size = argument.empty() ? 0 : std::stoull(argument);
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_announced = size;
                }
                upload.clear();
                uploading = true;
                uploadLeft = size;
                sendWord(fd, "READY", 3);
            } else if (word == "STARTTUK:") {
                std::vector<std::string> lines;
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    lines = m_startLines;
                }
                for (const std::string& line : lines)
                    sendAll(fd, line.data(), line.size());
            } else if (word == "SENDRAWDATABACK:") {
                if (!sendFile(fd, argument)) {
                    open = false;
                    return;
                }
            } else if (word == "LISTENTOKORTU:") {
                // The first round goes out at once; the target is kept so that the loop below
                // repeats it whenever the client is quiet.
                relayTarget = argument;
                relay(fd, relayTarget, pending, index);
            } else if (word == "STOP") {
                std::string tail;
                int tailDelayMs = 0;
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    // The target is empty when no relay is running, so a "STOP" without one
                    // normally finds no receiver and sends no tail.
                    auto it = m_receivers.find(relayTarget);
                    if (it != m_receivers.end()) {
                        tail = it->second.afterStop;
                        tailDelayMs = it->second.afterStopDelayMs;
                    }
                }
                if (!tail.empty()) {
                    if (tailDelayMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(tailDelayMs));
                    sendAll(fd, tail.data(), tail.size());
                }
                relayTarget.clear();
                record({word, argument, index});
            }
        }
    };

    while (!m_stopping && open) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int timeout = relayTarget.empty() ? kArgumentQuietMs : std::min(kArgumentQuietMs, kRelayIntervalMs);
        // With nothing buffered and no relay there is nothing to time, so the wait is unlimited
        // and ends on client bytes, a closed connection or the wake pipe. Otherwise it is 30 ms,
        // the smaller of 30 and 50, which is also the pace of the relay rounds.
        const int ready = ::poll(p, 2, pending.empty() && relayTarget.empty() ? -1 : timeout);
        if (p[1].revents & POLLIN)
            break;
        if (ready == 0) {
            // A timeout is the pause that completes a trailing argument. It can also run a "STOP"
            // or end the connection, so target and `open` are tested afresh before the next round.
            process(true);
            if (!relayTarget.empty() && open)
                relay(fd, relayTarget, pending, index);
            continue;
        }
        const ssize_t n = ::recv(fd, &buf[0], buf.size(), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // No more bytes can follow, so an argument at the end of the buffer is taken as
            // complete before the connection ends.
            process(true);
            break;
        }
        if (n < 0)
            continue;
        pending.append(buf.data(), size_t(n));
        process(false);
        // Together with the read size this sets the rate: 1000 bytes per read and 10 ms give at
        // most about 100 kB per second.
        if (readPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(readPauseMs));
    }
    {
        // The descriptor leaves the list before it is closed. Otherwise stop could shut down an
        // unrelated socket that had been given the same number.
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_openFds.begin(); it != m_openFds.end(); ++it) {
            if (*it == fd) {
                m_openFds.erase(it);
                break;
            }
        }
    }
    ::close(fd);
}

}  // namespace fake
