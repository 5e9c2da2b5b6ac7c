// Fake of the module's remote-command service (TCP, default port 5001).
//
// It listens on its own threads (one acceptor, one thread per connection), so a
// test can block in the command client while the fake answers. Each connection
// carries one request: the fake reads the request document up to
// "</remoteRequest>", decodes the command words and the uploaded resources
// (Base64 + CRC-32, with its own small decoder, independent of the client),
// records the request, chooses a Reply and writes it as an event stream.
// Line feeds after the document (heartbeats) are counted and otherwise ignored.
//
// Choosing the reply, first match wins:
//   1. scriptOnce(operation, reply)  - queued, consumed by the next request of that operation
//   2. script(operation, reply)      - every request of that operation
//   3. setHandler(handler)           - any request (a stateful device plugs in here)
//   4. setDefaultReply(reply)        - initially Reply::ok() (success, empty message)
// Handler calls are serialised by the fake (one at a time), but run on a
// connection thread, never on the test's thread.
//
// Misbehaviour is part of the Reply (so it can be scripted per operation):
// split writes, garbage before the first event, silence while holding the
// connection, closing before "</remoteResponse>", a response that never ends,
// a stall after part of the reply, raw bytes in place of events. A listener that never accepts is a switch of
// the module (setAccepting(false) before start()).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

// One resource uploaded inside a request, as the fake decoded it.
struct Upload {
    std::string name;            // the key, e.g. "-rfile"
    std::string bytes;           // decoded bytes (left empty when keepUploadBytes is off)
    uint64_t size = 0;           // number of decoded bytes
    uint32_t declaredCrc32 = 0;  // value of the <crc32> element
    uint32_t crc32 = 0;          // CRC-32 of the decoded bytes
    bool crcParsed = false;      // <crc32> held a plain unsigned decimal number
    bool base64Valid = false;    // <rawData> was well-formed Base64
    bool crcMatches() const { return crcParsed && base64Valid && declaredCrc32 == crc32; }
};

// One request as received.
struct Request {
    std::string sessionUid;
    std::vector<std::string> words;          // entity-decoded <command> words, operation first
    std::vector<std::string> resourceNames;  // <resourceNames> in order
    std::map<std::string, Upload> uploads;   // <resources> by key
    std::string document;                    // the raw request text; with keepUploadBytes off the
                                             // <rawData> contents are left out
    bool complete = false;                   // "</remoteRequest>" arrived
    int heartbeats = 0;                      // line feeds received after the document (live count)

    std::string operation() const { return words.empty() ? std::string() : words.front(); }
    // Words after the operation, in order.
    std::vector<std::string> options() const;
    // The word following the first occurrence of `name` after the operation.
    bool hasOption(const std::string& name) const;
    std::string option(const std::string& name, const std::string& fallback = std::string()) const;
};

// One piece of a reply.
struct Event {
    enum class Kind {
        Out,            // event "out", text entity-escaped
        Err,            // event "err"
        Success,        // event "success" with a message
        Failure,        // event "failure" with a message
        ResultFile,     // events of `type` carrying `text` as Base64, `chunk` raw bytes per event
        GeneratedFile,  // like ResultFile with `size` bytes of patternByte(i), never held in memory
        Raw,            // `text` written verbatim (broken events, unknown types, odd entities)
        Pause           // `size` milliseconds without writing
    };
    Kind kind = Kind::Out;
    std::string text;
    std::string type;
    uint64_t size = 0;
    size_t chunk = 48 * 1024;

    static Event out(std::string text);
    static Event err(std::string text);
    static Event success(std::string message);
    static Event failure(std::string message);
    static Event file(std::string type, std::string bytes, size_t chunk = 48 * 1024);
    static Event generated(std::string type, uint64_t size, size_t chunk = 48 * 1024);
    static Event raw(std::string bytes);
    static Event pause(int ms);
};

// What the fake writes back for one request.
struct Reply {
    std::vector<Event> events;

    std::string preamble = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><remoteResponse>";
    std::string garbageBeforeEvents;  // written after the preamble, before the first event
    int silenceMs = 0;                // silent (connection held) before answering; -1: until the client leaves
    size_t splitWrites = 0;           // write in pieces of this many bytes, with a short pause between
    bool closeBeforeEnd = false;      // close the connection without "</remoteResponse>"
    bool neverEnd = false;            // no "</remoteResponse>"; hold the connection until the client leaves
    // Write only the first this many bytes of the reply, then stall: the link
    // stays up (heartbeats are read) but no byte follows until the client
    // leaves. 0: off.
    size_t stallAfterBytes = 0;
    // Asked during every pause: once true, the pause ends and the events after
    // it are left out but the last (the final success or failure), as a device
    // ends a command whose work was stopped meanwhile.
    std::function<bool()> endWhen;

    static Reply ok(std::string message = std::string());
    static Reply fail(std::string message);
    Reply& add(Event e)
    {
        events.push_back(std::move(e));
        return *this;
    }
};

using Handler = std::function<Reply(const Request&)>;

// Content of generated result files: byte i of every generated file.
inline uint8_t patternByte(uint64_t i) { return uint8_t((i * 2654435761u) >> 13) ^ uint8_t(i >> 20); }
// The fake's own codecs, exposed for tests that build expectations independently of the client.
std::string base64Encode(const std::string& bytes);
bool base64Decode(const std::string& text, std::string& bytes);
uint32_t crc32(const void* data, size_t size, uint32_t previous = 0);
std::string xmlEscape(const std::string& text);

class FakeModule {
public:
    explicit FakeModule(std::string address = "127.0.0.1", uint16_t port = 5001);
    ~FakeModule();
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    // Binds and listens; false (with lastError()) when the address is taken or unusable.
    bool start();
    // Closes the listener and every connection, joins all threads.
    void stop();
    std::string lastError() const;
    std::string address() const { return m_address; }
    uint16_t port() const { return m_port; }  // the bound port (useful with port 0)

    void setHandler(Handler handler);
    void script(const std::string& operation, Reply reply);
    void scriptOnce(const std::string& operation, Reply reply);
    void setDefaultReply(Reply reply);
    void clearScripts();

    void setAccepting(bool accepting);  // false: listen but never accept; call before start()
    void setKeepUploadBytes(bool keep); // false: uploads keep only size and CRC (large transfers)

    std::vector<Request> requests() const;
    size_t requestCount() const;
    Request lastRequest() const;
    // Waits (bounded) until at least n requests were recorded.
    bool waitForRequests(size_t n, int timeoutMs) const;
    // Waits (bounded) until every accepted connection has ended.
    bool waitForIdle(int timeoutMs) const;
    void clearRequests();
    // Connections accepted so far (a request may still be arriving on the latest).
    size_t connectionCount() const;

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd, size_t connectionIndex);
    Reply chooseReply(const Request& request);
    bool writeReply(int fd, const Reply& reply, size_t requestIndex);
    void holdUntilClientLeaves(int fd, int maxMs, size_t requestIndex,
                               const std::function<bool()>& endWhen = std::function<bool()>());
    void countHeartbeats(const char* data, size_t n, size_t requestIndex);

    std::string m_address;
    uint16_t m_port;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    bool m_accepting = true;
    bool m_keepUploadBytes = true;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_lastError;
    std::vector<Request> m_requests;
    std::map<std::string, std::deque<Reply>> m_once;
    std::map<std::string, Reply> m_scripts;
    Handler m_handler;
    std::mutex m_handlerMutex;
    Reply m_default = Reply::ok();
    std::vector<std::thread> m_connThreads;
    std::vector<int> m_openFds;
    size_t m_connections = 0;
    size_t m_active = 0;
};

}  // namespace fake
