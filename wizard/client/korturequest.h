#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kortu_exception.h"
#include "kortustatistic.h"
#include "resources.h"

class KortuCall;

// How a thread that must keep answering (the window's) has its exchanges run.
// Set for a thread, every exchange started on that thread goes through it;
// unset (the default), an exchange blocks its caller until it is over.
class KortuExchangeGate {
public:
    virtual ~KortuExchangeGate() = default;
    // Before an exchange with `host`: false ends it at once, unsent, with
    // `refusal` as its message (a device that gave no answer earlier in the
    // same step, or another exchange of this thread still out).
    virtual bool admit(const std::string& host, std::string& refusal) = 0;
    // Runs `exchange`, which blocks until the exchange is over, and returns
    // once it has; it may run it on another thread meanwhile.
    virtual void run(const std::function<void()>& exchange) = 0;
    // After the exchange: whether the device gave no answer (nothing came
    // back, or it went quiet past its bound).
    virtual void ended(const std::string& host, bool noAnswer) = 0;
};

enum KortuStatus { INITIAL = 0, SUCCEEDED = 1, NOT_SENT = 2, WAITING = 3, RECEIVING = 4, FAILED = 5, ABORTED = 6 };

// Default text sinks: standard output and standard error, flushed.
extern const std::function<void(std::string)> C_OUT;
extern const std::function<void(std::string)> C_ERR;

// One command on one connection of a device's remote-command service: writes the
// request document, reads the event stream until the service closes the
// response, hands text to callbacks as it arrives. Blocks its caller; only
// abort() may be called from another thread.
class KortuRequest {
public:
    using Callback = std::function<void(std::string)>;

    explicit KortuRequest(KortuCall& call);
    // Address from the option "-server", else 127.0.0.1; port 5001.
    explicit KortuRequest(std::vector<std::string> words);
    KortuRequest(std::string host, int port, int argc, const char* const* argv);
    KortuRequest(std::string host, int port, const char* operation);
    virtual ~KortuRequest();
    KortuRequest(const KortuRequest&) = delete;
    KortuRequest& operator=(const KortuRequest&) = delete;

    // With a gate set for the calling thread, the exchange runs as the gate
    // says, and the callbacks may be called on another thread.
    kortu_res_t dispatchEvents(Callback out, Callback err);
    kortu_res_t dispatchEvents();

    // The gate of the calling thread (nullptr: none). Not owned.
    static void setThreadGate(KortuExchangeGate* gate);
    static KortuExchangeGate* threadGate();
    // The text of an exchange that ended unanswered.
    static bool isNoAnswer(const kortu_res_t& result);
    // Ends the exchange from any thread: marks the request aborted and shuts the
    // socket down; the owning thread notices at once and closes the descriptor.
    void abort();

    KortuStatus getStatus() const;
    bool isDone() const { return done.load(); }
    bool isConnectionEstablished() const { return connectionEstablished.load(); }

    // Every exchange but the attach stream fails once the device has sent nothing
    // for its idle bound (heartbeats we send do not count; every byte received
    // restarts it). The bound depends on what the device does before it answers:
    // - the connection test ("SYS.ping") answers at once or the device counts as
    //   unreachable (3 s), so a page step never holds the GUI thread long;
    // - property, settings and mode reads and writes and the version query (20 s);
    // - transfers and everything else a device works through (dataset
    //   extraction, Wi-Fi scan, role install, network apply) (30 s);
    // - a station calibration and updates, which a device may work through
    //   quietly (10 minutes);
    // - "Navigation.attach" relays the positioning software's output, which may
    //   pause for any time: it waits until it is done or aborted (0: no bound).
    static long idleBoundMillis(const std::string& operation);
    static bool answersAtOnce(const std::string& operation);
    static void setIdleTimeoutMillis(long millis);  // reads and writes
    static long getIdleTimeoutMillis();
    static void setProbeIdleTimeoutMillis(long millis);
    static void setTransferIdleTimeoutMillis(long millis);
    static void setLongWorkIdleTimeoutMillis(long millis);

    // Process-wide call history, newest first.
    static void reportStatistic(const kortu_statistic& entry);
    static std::vector<kortu_statistic> getStatisticsSnapshot();
    static std::size_t getRetainedStatistics();
    static void setRetainedStatistics(std::size_t n);

    // Whether this request adds its entry to the call history (default true).
    void setReportStatistic(bool report) { reportToHistory = report; }

private:
    // The parser's fuzz target hands it a response in arrivals of its choosing.
    friend class KortuResponseFeed;

    void init();
    bool finishConnect();
    kortu_res_t exchange(Callback out, Callback err);
    bool send();
    void wait();
    void parse();
    long bufferData();
    void event(const std::string& type, const std::string& data);
    void setStatus(KortuStatus next);
    bool sendHeartbeat();
    void close_fd();
    std::string readOut();
    std::string readErr();
    std::string readFully();
    std::string getOperation() const;
    std::string consume(std::size_t n);
    long rfind(const std::string& text, std::size_t from) const;

    void parseParams();
    std::string decodeHost() const;
    bool writeAll(const char* data, std::size_t size, int flags);
    void fail(const std::string& reason);
    long long idleMillis() const;

    int fd = -1;
    std::vector<std::string> parameters;
    std::map<std::string, std::string> paramMap;
    std::string host;
    int port = 5001;
    std::string received;     // unparsed bytes start at receivedHead
    std::size_t receivedHead = 0;
    std::size_t eventStart = std::string::npos;  // position of the open "<events>" awaiting its end
    std::size_t endScanFrom = 0;                  // where to resume looking for "</events>"
    std::string message;
    std::string out;
    std::string err;
    std::string sessionUid;
    std::atomic<bool> done{false};
    std::atomic<bool> connectionEstablished{false};
    std::atomic<int> status{INITIAL};
    Resources resources;

    std::string failureReason;  // the client's own reason for a failed result
    bool peerClosed = false;
    bool deviceFailed = false;  // the last result event was a failure
    bool connectPending = false;  // the connection is still being made (finished by the exchange)
    bool reportToHistory = true;
    long idleBoundMs = 0;  // 0: no bound (see idleBoundMillis)
    long long lastActivityMs = 0;
    long long lastHeartbeatMs = 0;
    mutable std::mutex stateMutex;  // status transitions
    std::mutex fdMutex;             // the descriptor against a concurrent abort()

    static std::deque<kortu_statistic> statistics;
    static std::mutex lock;
    static std::size_t retainedStatistics;
};
