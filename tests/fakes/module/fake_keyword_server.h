// Fake of the module's keyword command server (TCP, default port 6010).
//
// Commands arrive as bare words with no terminator, so the fake splits the
// byte stream at the command words it knows. A command's argument runs to the
// next known word, or to the end of what arrived once the client has been
// quiet for a moment (kArgumentQuietMs).
//
//   "SENDCONFIG:" size        -> "READY"; then exactly `size` bytes are the
//                                option file; after the last one "SUCCESS"
//   "STARTTUK:" args          -> the start lines (setStartLines), as written
//   "DISABLEAUTOSTART"        -> nothing
//   "STOPTUK"                 -> nothing
//   "SENDRAWDATABACK:" path   -> the file's bytes in chunks of chunkSize,
//                                then "SUCCESS" (unknown path: "SUCCESS" alone)
//   "LISTENTOKORTU:" host:port-> that receiver's byte stream (a serial-number
//                                message and a UBX-MON-HW message, repeated)
//                                until "STOP"
//   "STOP"                    -> ends a relay (a receiver's afterStop bytes
//                                may still follow, afterStopDelayMs later)
//   "CHANGE_AP_MODE:" 0|1     -> nothing
//
// It runs on its own threads (one acceptor, one per connection), records
// every command in arrival order, and misbehaves on demand: silence (records,
// never answers), silence from "SENDCONFIG:" on, closing in the middle of a
// file or right after a file's end word, "SUCCESS" bytes inside a file's data
// at a chunk boundary, a stall after any "SUCCESS" inside a file's data, reply
// words split over two writes with a pause between or trickled byte by byte,
// a paced upload link that reads slowly, and connections refused once a run
// was started (so the recording after the stop cannot connect).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

struct KeywordRequest {
    std::string command;   // the word, e.g. "SENDRAWDATABACK:" or "STOPTUK"
    std::string argument;  // what followed it ("" for words without one)
    size_t connection = 0; // index of the connection it arrived on
};

// One receiver behind "LISTENTOKORTU:".
struct FakeReceiver {
    std::string serial = std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32\x54", 11);  // 11 bytes
    uint16_t agc = 3000;
    bool sendSerial = true;
    bool sendMonHw = true;
    // The relay's writes in pieces of this many bytes (0: whole messages),
    // with a pause after each, so that messages arrive split.
    size_t pieceBytes = 0;
    int piecePauseMs = 0;
    // Bytes the relay sends ahead of the messages (e.g. another receiver's).
    std::string before;
    // Bytes still sent after "STOP": the end of a relay already on its way.
    std::string afterStop;
    // They go out this long after "STOP" (0: at once), so that they reach
    // the client after its next request on the same connection.
    int afterStopDelayMs = 0;
};

// UBX frames as a receiver sends them (sync, class, id, length, payload, checksum).
std::string ubxFrame(uint8_t cls, uint8_t id, const std::string& payload);
// Serial-number message B5 62 02 FA with the 11 serial bytes as payload.
std::string ubxSerialMessage(const std::string& serial11);
// UBX-MON-HW B5 62 0A 09 (60-byte payload) with the AGC count at payload offset 18.
std::string ubxMonHwMessage(uint16_t agc);

class FakeKeywordServer {
public:
    static constexpr int kArgumentQuietMs = 30;
    // The pause inside a split reply word (setSplitReplyWords).
    static constexpr int kSplitWordPauseMs = 300;

    explicit FakeKeywordServer(std::string address = "127.0.0.1", uint16_t port = 6010);
    ~FakeKeywordServer();
    FakeKeywordServer(const FakeKeywordServer&) = delete;
    FakeKeywordServer& operator=(const FakeKeywordServer&) = delete;

    bool start();
    void stop();
    std::string lastError() const;
    std::string address() const { return m_address; }
    uint16_t port() const { return m_port; }

    // Files served by "SENDRAWDATABACK:" + path (the path as the client sends it).
    void setFile(const std::string& path, std::string bytes);
    // A file of `size` bytes of patternByte(i) (fake_module.h), never held in memory.
    void setGeneratedFile(const std::string& path, uint64_t size);
    void clearFiles();
    // Bytes per write of a file, and the pause after each write (so that the
    // client sees the chunks apart).
    void setChunkSize(size_t bytes, int pauseMs = 0);
    // Lines sent after "STARTTUK:", each written as given (line end included).
    void setStartLines(std::vector<std::string> lines);
    void setReceiver(const std::string& hostPort, FakeReceiver receiver);

    // Misbehaviour.
    void setSilent(bool silent);               // record commands, answer nothing
    void setCloseMidFile(bool close);          // close the connection halfway through a file
    void setSuccessInsideData(bool inside);    // a chunk of every file ends with "SUCCESS" that is data
    // From "STARTTUK:" on (at once when a run was already started) new
    // connections are refused at the TCP level, as by a server that went
    // away with the run: the upload and the start still get through, the
    // recording connection after the stop does not. false listens again.
    void setRefuseRecording(bool refuse);
    // "SENDCONFIG:" is recorded and never answered (no "READY"), nor is
    // anything after it on that connection.
    void setSilentAfterSendConfig(bool silent);
    // A pause of `ms` after every "SUCCESS" inside a file's data (the
    // embedded one, and any in the file's own bytes, also at their very end),
    // as a server that stalls there; 0: none.
    void setStallAfterInnerSuccessMs(int ms);
    // Reply words in two writes with kSplitWordPauseMs between: "REA" + "DY",
    // and "S" + "UCCESS" (after an upload and after each file).
    void setSplitReplyWords(bool split);
    // The connection closes `ms` after a file's end word went out (a server
    // that ends the link once the last file is sent); negative: stays open.
    void setCloseAfterEndWordMs(int ms);
    // The reply words "READY" and "SUCCESS" one byte at a time, `ms` apart
    // (a slow link that trickles them); 0: whole.
    void setTrickleWordsMs(int ms);
    // A paced upload link: connections accepted from now on get a small
    // receive buffer, and the server reads at most `bytes` per read with a
    // pause of `pauseMs` after each, so that the client's bytes flow slowly
    // but steadily. 0 bytes: reads as fast as it can.
    void setReadPace(size_t bytes, int pauseMs);

    std::vector<KeywordRequest> requests() const;
    // The commands' words (and arguments) in order, e.g. "STARTTUK:4:-tp,2".
    std::vector<std::string> commandLines() const;
    bool waitForRequests(size_t n, int timeoutMs) const;
    void clearRequests();
    // The last option file uploaded after "READY", and the size announced for it.
    std::string uploadedConfig() const;
    uint64_t announcedConfigSize() const;
    size_t connectionCount() const;

    // The bytes a served file consists of (also for generated files), for
    // comparing with what the client stored.
    std::string fileBytes(const std::string& path) const;

private:
    struct File {
        std::string bytes;
        uint64_t generatedSize = 0;
        bool generated = false;
    };
    void onAccepted(int fd);
    // Opens the listener and its acceptor (no-op while listening); false
    // with lastError() when it cannot listen.
    bool listen();
    // Closes the listener (new connections are refused); served ones go on.
    void unlisten();
    // Sends `word`, in two writes with a pause when split words are asked for.
    bool sendWord(int fd, const std::string& word, size_t splitAt);
    void serve(int fd, size_t index);
    bool sendAll(int fd, const char* data, size_t n);
    bool sendFile(int fd, const std::string& path);
    void relay(int fd, const std::string& hostPort, std::string& pending, size_t index);
    void record(KeywordRequest request);

    std::string m_address;
    uint16_t m_port;
    // The listener may close and open again while connections are served,
    // so its acceptor has a wake pipe of its own; m_listenMutex orders that.
    std::mutex m_listenMutex;
    int m_listenFd = -1;
    int m_acceptWake[2] = {-1, -1};
    std::thread m_acceptThread;
    int m_wakePipe[2] = {-1, -1};  // readable once the server stops
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_acceptStopping{false};
    bool m_started = false;  // between start() and stop()

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_lastError;
    std::vector<KeywordRequest> m_requests;
    std::map<std::string, File> m_files;
    std::map<std::string, FakeReceiver> m_receivers;
    std::vector<std::string> m_startLines;
    size_t m_chunkBytes = 64 * 1024;
    int m_chunkPauseMs = 0;
    bool m_silent = false;
    bool m_closeMidFile = false;
    bool m_successInsideData = false;
    bool m_refuseRecording = false;
    bool m_runStarted = false;  // a "STARTTUK:" arrived
    bool m_silentAfterSendConfig = false;
    int m_stallAfterInnerSuccessMs = 0;
    bool m_splitReplyWords = false;
    int m_closeAfterEndWordMs = -1;
    int m_trickleWordsMs = 0;
    size_t m_readPaceBytes = 0;
    int m_readPacePauseMs = 0;
    std::string m_uploaded;
    uint64_t m_announced = 0;
    std::vector<std::thread> m_threads;
    std::vector<int> m_openFds;
    size_t m_connections = 0;
};

}  // namespace fake
