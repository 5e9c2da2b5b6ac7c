// The request engine against the fake module: request document, event parsing,
// heartbeats, time-outs, abort, broken connections; the call builder and result checks.
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "client_test_support.h"
#include "kortucall.h"

using fake::Event;
using fake::FakeModule;
using fake::Reply;

// Lets a Reply travel in a QVariant, which addColumn and QFETCH need for the reply columns. The
// macro has to stand at global scope.
Q_DECLARE_METATYPE(fake::Reply)

namespace {

// Set again before each test. It has to stay well above the 2500 ms of silence in the heartbeat
// test, while tests of the time-out itself choose shorter values.
constexpr long kTestIdleMs = 5000;

// Inserts the data unescaped, so a row can pass entities or broken markup exactly as they should
// appear on the wire. The session number is a constant 1 and is not taken from the request.
std::string ev(const std::string& type, const std::string& data)
{
    return "<events><type>" + type + "</type><sessionUid>1</sessionUid><data>" + data + "</data></events>";
}

// The text goes out as a single raw event, whatever it contains. Replacing the preamble allows
// replies that lack the opening response tag or start with an XML declaration.
Reply rawReply(const std::string& text, const std::string& preamble = "<remoteResponse>")
{
    Reply r;
    r.preamble = preamble;
    r.events.push_back(Event::raw(text));
    return r;
}

// Accepts one connection, takes the first bytes, then closes it: first a FIN,
// then (unread data pending) a reset, so the client's next write meets EPIPE,
// which would raise SIGPIPE.
class ResettingListener {
public:
    // Binding and listening finish before the thread starts, so a client may connect as soon as
    // the constructor returns, even if accept has not been reached yet.
    ResettingListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_fd, 1);
        // The port was left at 0 in the bind address, so the system picked a free one; it has to
        // be read back for the client.
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c >= 0) {
                char buf[4096];
                // At most 4096 bytes are taken, so a large upload leaves data unread when the
                // socket is closed, which is what turns the close into a reset.
                [[maybe_unused]] ssize_t n = ::recv(c, buf, sizeof buf, 0);
                ::shutdown(c, SHUT_WR);
                ::close(c);
            }
        });
    }
    ~ResettingListener()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // The order matters: the shutdown wakes a thread still blocked in accept if no client ever
        // came, the join waits for it, and only then is the descriptor closed. Closing first could
        // let its number be reused while the thread still works with it.
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port = 0;

private:
    int m_fd = -1;
    std::thread m_thread;
};

}  // namespace

// Qt Test calls init and cleanup around each test and each data row, so every run talks to a new
// FakeModule with no scripts or requests left over. A typical test scripts a reply for an
// operation name, sends that operation through the client, then checks the result and what the
// module received.
class TestRequest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestDocument();
    void responses_data();
    void responses();
    void eventsOfOnePassReachCallbackTogether();
    void largeOutEvent();
    void silentDeviceGetsHeartbeatsAndAnswerStillCounts();
    void silentShortCommandHitsIdleBound_data();
    void silentShortCommandHitsIdleBound();
    void longCommandOutlastsIdleBound_data();
    void longCommandOutlastsIdleBound();
    void silentCommandHitsItsClassBound_data();
    void silentCommandHitsItsClassBound();
    void abortFromAnotherThread();
    void unreachable_data();
    void unreachable();
    void brokenPipeFailsWithoutKillingProcess();
    void garbageStreamWithoutEvents();

    void callBuilderWords();
    void callWithoutHost();
    void validate();

private:
    // Held by pointer so that init can replace it and cleanup can destroy it between rows; valid
    // only while a test runs.
    std::unique_ptr<FakeModule> m_fake;
};

void TestRequest::init()
{
    // The bound is static and shared by all requests in the process. Resetting it here keeps a
    // value of 300 or 400 ms from one test out of the next one.
    KortuRequest::setIdleTimeoutMillis(kTestIdleMs);
    // Port 0 asks the system for a free port, so tests must use m_fake->port() and not a fixed
    // number.
    m_fake = std::make_unique<FakeModule>("127.0.0.1", 0);
    QVERIFY2(m_fake->start(), m_fake->lastError().c_str());
}

void TestRequest::cleanup() { m_fake.reset(); }

void TestRequest::requestDocument()
{
    // Covers the characters that need escaping, an empty value and a line break inside a value.
    const std::vector<std::string> words = {"Test.op", "-name", "a<b&c''\"x>", "-empty", "", "-text", "line1\nline2"};
    const kortu_res_t res = runWords(words, m_fake->port());
    QVERIFY(res.success);
    const fake::Request req = m_fake->lastRequest();
    QVERIFY(req.complete);
    // The words must survive escaping by the client and decoding by the module unchanged, in
    // order, with the empty one kept.
    QCOMPARE(req.words, words);
    const QString doc = QString::fromStdString(req.document);
    QVERIFY(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><remoteRequest><sessionUid>"));
    QVERIFY(QRegularExpression("^\\d{1,10}$").match(QString::fromStdString(req.sessionUid)).hasMatch());
    // Each word becomes one command element. An empty value still yields an element, otherwise
    // "-text" would be taken as the value of "-empty"; the line break is sent as it is.
    QVERIFY(doc.contains("<command>Test.op</command><command>-name</command>"
                         "<command>a&lt;b&amp;c&apos;&apos;&quot;x&gt;</command>"
                         "<command>-empty</command><command></command>"
                         "<command>-text</command><command>line1\nline2</command></remoteRequest>"));
    QVERIFY(doc.endsWith("</remoteRequest>"));
    // Without an upload not even an empty resource section may appear.
    QVERIFY(!doc.contains("<resource"));
}

void TestRequest::responses_data()
{
    QTest::addColumn<fake::Reply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The final event that most rows append; a row without it has no result text from the device.
    const std::string ok = ev("success", "done");
    // Texts of the same type are joined in order across events of other types: two out events
    // around an err event give "hello world".
    QTest::newRow("declaration and events")
        << rawReply(ev("out", "hello ") + ev("err", "warn") + ev("out", "world") + ok,
                    "<?xml version=\"1.0\"?><remoteResponse>")
        << true << true << "done" << "hello world" << "warn";
    // Events count even when the opening response tag never arrives.
    QTest::newRow("no response tag") << rawReply(ok, "") << true << true << "done" << "" << "";
    // A response that ends without a final event is a failure without a message, though the device
    // did answer and so counts as connected.
    QTest::newRow("only end tag") << rawReply("", "") << false << true << "" << "" << "";
    // The last final event decides both the flag and the text; this row and the next check it in
    // both directions.
    QTest::newRow("failure after success") << rawReply(ok + ev("failure", "broke")) << false << true << "broke" << ""
                                           << "";
    QTest::newRow("success after failure") << rawReply(ev("failure", "first") + ok) << true << true << "done" << ""
                                           << "";
    QTest::newRow("named entities") << rawReply(ev("out", "&lt;&gt;&amp;&quot;&apos;") + ok) << true << true
                                    << "done" << "<>&\"'" << "";
    // Only the five named XML entities are decoded. Others vanish, including numeric ones: "&#65;"
    // does not become 'A'.
    QTest::newRow("other entities dropped") << rawReply(ev("out", "a&lt;b&#65;c&nbsp;d") + ok) << true << true
                                            << "done" << "a<bcd" << "";
    // An ampersand with no closing semicolon swallows the rest of its text, here "rest" and
    // "gone", but not the events that follow.
    QTest::newRow("ampersand without semicolon") << rawReply(ev("out", "keep&rest") + ev("success", "ok&gone"))
                                                 << true << true << "ok" << "keep" << "";
    // Bytes before and between events are skipped, even those that are not valid text.
    QTest::newRow("garbage before events") << rawReply("\x01\xff<junk>" + ev("out", "x") + "between" + ok) << true
                                           << true << "done" << "x" << "";
    // Unknown types are ignored. "outcome" begins with "out" but adds nothing to the output, so
    // types are compared in full.
    QTest::newRow("unknown event type") << rawReply(ev("progress", "50%") + ev("outcome", "zz") + ok) << true
                                        << true << "done" << "" << "";
    // The type has no end tag, so its extent is unknown. The event is dropped, its data does not
    // reach the output, and parsing resumes with the next one.
    QTest::newRow("event without type end is skipped")
        << rawReply("<events><type>out<sessionUid>1</sessionUid><data>lost</data></events>" + ok) << true << true
        << "done" << "" << "";
    QTest::newRow("event without type is skipped")
        << rawReply("<events><data>lost</data></events>" + ok) << true << true << "done" << "" << "";
    // A missing "</data>" must not swallow the events that follow.
    QTest::newRow("missing data end stays in its event")
        << rawReply("<events><type>out</type><sessionUid>1</sessionUid><data>partial</events>" + ok) << true << true
        << "done" << "partial" << "";
    {
        Reply r = rawReply(ev("out", "a") + ev("out", "b") + ok);
        // Writes of five bytes cut through tags and text, so the parser must keep unfinished
        // events until the rest arrives.
        r.splitWrites = 5;
        QTest::newRow("events split across writes") << r << true << true << "done" << "ab" << "";
    }
    // Events after the end tag are no part of the response, whole or split.
    for (const size_t split : {size_t(0), size_t(1), size_t(7)}) {
        Reply r = rawReply(ok + "</remoteResponse>" + ev("failure", "late"));
        r.splitWrites = split;
        // The reply text already holds its own end tag, so the module is told to close without
        // ending the response itself.
        r.closeBeforeEnd = true;
        QTest::newRow(qPrintable(QString("events after end tag, writes of %1").arg(split)))
            << r << true << true << "done" << "" << "";
    }
    {
        // The complete out event is delivered, but the success event is cut off inside a tag and
        // must not count.
        Reply r = rawReply(ev("out", "a") + "<events><type>success</type><sessionUid>1</sess");
        r.closeBeforeEnd = true;
        QTest::newRow("close mid-event") << r << false << true << "ERROR: The device closed the connection before its response ended" << "a" << "";
    }
    {
        Reply r = rawReply(ok);
        r.closeBeforeEnd = true;
        // The success text is no reason for a response that never ended.
        QTest::newRow("close after success before end") << r << false << true << "ERROR: The device closed the connection before its response ended" << "" << "";
    }
    {
        Reply r = rawReply(ev("out", "x"));
        r.closeBeforeEnd = true;
        // Text already received still reaches the caller although the call fails.
        QTest::newRow("close without final event") << r << false << true << "ERROR: The device closed the connection before its response ended" << "x" << "";
    }
    {
        // The device's own failure text says more than the close after it.
        Reply r = rawReply(ev("failure", "broke"));
        r.closeBeforeEnd = true;
        QTest::newRow("close after failure before end") << r << false << true << "broke" << "" << "";
    }
    {
        // The success replaces the failure, so no failure text is left to report, and the missing
        // end tag then makes the call fail with the message about the closed connection.
        Reply r = rawReply(ev("failure", "broke") + ok);
        r.closeBeforeEnd = true;
        QTest::newRow("close after failure then success") << r << false << true << "ERROR: The device closed the connection before its response ended" << "" << "";
    }
}

void TestRequest::responses()
{
    QFETCH(fake::Reply, reply);
    QFETCH(bool, success);
    QFETCH(bool, connected);
    QFETCH(QString, message);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The reply is tied to the operation name, so it must match the first word of the request
    // below.
    m_fake->script("Test.op", reply);
    Collected c;
    const kortu_res_t res = runWords({"Test.op"}, m_fake->port(), &c);
    QCOMPARE(res.success, success);
    QCOMPARE(res.connected, connected);
    QCOMPARE(QString::fromStdString(res.message), message);
    QCOMPARE(QString::fromStdString(res.operation), QString("Test.op"));
    QCOMPARE(QString::fromStdString(c.out), out);
    QCOMPARE(QString::fromStdString(c.err), err);
    // Zero is allowed, as a local reply can take less than a millisecond.
    QVERIFY(res.millis >= 0);
}

void TestRequest::eventsOfOnePassReachCallbackTogether()
{
    Reply r;
    // The pause divides the reply into two passes. The first three events are there together, so
    // "one " and "two" reach the callback as one chunk despite the error event between them;
    // "three" comes in a second call.
    r.events = {Event::out("one "), Event::err("E"), Event::out("two"), Event::pause(300), Event::out("three"),
                Event::success("")};
    m_fake->script("Test.op", r);
    Collected c;
    QVERIFY(runWords({"Test.op"}, m_fake->port(), &c).success);
    QCOMPARE(c.outChunks, (std::vector<std::string>{"one two", "three"}));
    QCOMPARE(c.order.front(), std::string("err"));  // error text of a pass goes first
}

void TestRequest::largeOutEvent()
{
    // One MiB in a single event, well beyond what one read can be expected to return, so the event
    // has to be gathered over many reads.
    std::string big(1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 1000)
        big[i] = '<';  // escaped on the wire, decoded back
    Reply r;
    r.events = {Event::out(big), Event::success("fine")};
    // Some writes may end inside an escaped "&lt;", which must still decode to one character.
    r.splitWrites = 100000;
    m_fake->script("Test.op", r);
    Collected c;
    const kortu_res_t res = runWords({"Test.op"}, m_fake->port(), &c);
    QVERIFY(res.success);
    QVERIFY(c.out == big);
}

void TestRequest::silentDeviceGetsHeartbeatsAndAnswerStillCounts()
{
    Reply r = Reply::ok("late");
    // Silence before the first byte of the answer, long enough for several heartbeats but shorter
    // than the idle bound set in init.
    r.silenceMs = 2500;
    m_fake->script("Test.op", r);
    const kortu_res_t res = runWords({"Test.op"}, m_fake->port());
    QVERIFY(res.success);
    QCOMPARE(QString::fromStdString(res.message), QString("late"));
    // A lower limit and not an exact count, because the number sent in this time depends on
    // scheduling.
    QVERIFY2(m_fake->lastRequest().heartbeats >= 2, std::to_string(m_fake->lastRequest().heartbeats).c_str());
}

void TestRequest::silentShortCommandHitsIdleBound_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<fake::Reply>("reply");
    QTest::addColumn<bool>("connected");
    // Two ways of hanging: one device never sends a byte, the other sends some output and then
    // stalls. The connected column tells them apart, since only a device that has sent something
    // counts as connected.
    Reply silent;
    silent.silenceMs = -1;
    Reply stalls = rawReply(ev("out", "starting"));
    stalls.neverEnd = true;
    QTest::newRow("connection test, silent from the start") << "SYS.ping" << silent << false;
    QTest::newRow("connection test, response that never ends") << "SYS.ping" << stalls << true;
    QTest::newRow("version query") << "version" << silent << false;
    QTest::newRow("property read or write") << "Navigation.TUK.properties" << silent << false;
    QTest::newRow("network settings") << "Network.config" << stalls << true;
    QTest::newRow("LTE settings read") << "LTE.config.read" << silent << false;
    QTest::newRow("option file read") << "Navigation.TUK.config.get" << silent << false;
    QTest::newRow("navigation mode write") << "Navigation.setMode" << silent << false;
    QTest::newRow("recorder mode read") << "Record.getMode" << stalls << true;
}

void TestRequest::silentShortCommandHitsIdleBound()
{
    QFETCH(QString, operation);
    QFETCH(fake::Reply, reply);
    QFETCH(bool, connected);
    // Overrides the 5000 ms from init. The ping rows must end at 400 ms as well, so lowering this
    // general bound also limits the connection test.
    KortuRequest::setIdleTimeoutMillis(400);
    m_fake->script(operation.toStdString(), reply);
    const kortu_res_t res = runWords({operation.toStdString()}, m_fake->port());
    QVERIFY(!res.success);
    QCOMPARE(res.connected, connected);
    // The message states the bound that was applied, so this checks the choice of bound without
    // measuring time.
    QCOMPARE(QString::fromStdString(res.message), QString("ERROR: No response from device within 400 ms"));
    QVERIFY(m_fake->waitForIdle(5000));  // the client let the connection go
}

// Commands that work on the device before they answer wait as long as it takes.
void TestRequest::longCommandOutlastsIdleBound_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("dataset extraction") << "Record.extractStream";
    QTest::newRow("dataset deletion") << "Record.deleteDataset";
    QTest::newRow("role install") << "Role.install";
    QTest::newRow("network apply") << "Network.config.apply";
    QTest::newRow("update channel subscription") << "SYS.subscribe";
    QTest::newRow("update from the channel") << "SYS.update";
    QTest::newRow("update from a file") << "Server.installUpdate";
    QTest::newRow("attach") << "Navigation.attach";
}

void TestRequest::longCommandOutlastsIdleBound()
{
    QFETCH(QString, operation);
    KortuRequest::setIdleTimeoutMillis(300);
    Reply r;
    r.events = {Event::out("line 1\n"), Event::pause(1200), Event::out("line 2\n"), Event::success("done")};
    m_fake->script(operation.toStdString(), r);
    Collected c;
    const kortu_res_t res = runWords({operation.toStdString()}, m_fake->port(), &c);
    QVERIFY2(res.success, res.message.c_str());
    QCOMPARE(QString::fromStdString(res.message), QString("done"));
    // Output from both sides of the pause must be there, which shows that the connection stayed
    // open throughout.
    QCOMPARE(QString::fromStdString(c.out), QString("line 1\nline 2\n"));
}

// Each kind of command has its own idle bound, counted from the last byte the
// device sent; heartbeats keep the connection open but do not move it.
void TestRequest::silentCommandHitsItsClassBound_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("boundMs");
    // The four bounds differ, so the number in the error message shows which one was used. The
    // transfer bound of 500 lies below the general 700, so the rows would also notice if the
    // larger of the two were taken.
    QTest::newRow("connection test: probe bound") << "SYS.ping" << 300;
    QTest::newRow("property read: read/write bound") << "Navigation.TUK.properties" << 700;
    QTest::newRow("dataset extraction: transfer bound") << "Record.extractStream" << 500;
    QTest::newRow("Wi-Fi scan: transfer bound") << "Network.wifi.scan" << 500;
    QTest::newRow("network apply: transfer bound") << "Network.config.apply" << 500;
    QTest::newRow("calibration: long-work bound") << "Navigation.RTCM.calibrate" << 900;
    QTest::newRow("update: long-work bound") << "SYS.update" << 900;
}

void TestRequest::silentCommandHitsItsClassBound()
{
    QFETCH(QString, operation);
    QFETCH(int, boundMs);
    KortuRequest::setIdleTimeoutMillis(700);
    KortuRequest::setProbeIdleTimeoutMillis(300);
    KortuRequest::setTransferIdleTimeoutMillis(500);
    KortuRequest::setLongWorkIdleTimeoutMillis(900);
    Reply r;
    // A first line, then silence: the bound counts from that line, not from the request.
    r.events = {Event::out("working\n"), Event::pause(60000)};
    m_fake->script(operation.toStdString(), r);
    const kortu_res_t res = runWords({operation.toStdString()}, m_fake->port());
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // these static values would then reach later tests. init resets only the general bound.
    KortuRequest::setProbeIdleTimeoutMillis(3000);
    KortuRequest::setTransferIdleTimeoutMillis(30000);
    KortuRequest::setLongWorkIdleTimeoutMillis(600000);
    QVERIFY(!res.success);
    QCOMPARE(QString::fromStdString(res.message),
             QString("ERROR: No response from device within %1 ms").arg(boundMs));
}

void TestRequest::abortFromAnotherThread()
{
    Reply silent;
    silent.silenceMs = -1;
    m_fake->script("Navigation.attach", silent);
    // An operation that outlasts the general idle bound, as the long-command test shows, so a
    // time-out at that bound does not end the wait ahead of the abort.
    KortuRequest request("127.0.0.1", m_fake->port(), "Navigation.attach");
    std::thread aborter([&] {
        // Waits until the module has received the request, so the abort meets a call that is
        // waiting for its answer and not one that has yet to connect.
        if (m_fake->waitForRequests(1, 5000))
            request.abort();
    });
    // Blocks this thread until the aborter ends the request, which is why the abort has to come
    // from another one. Null callbacks are accepted.
    const kortu_res_t res = request.dispatchEvents(nullptr, nullptr);
    // Joined before any check: a failing QVERIFY returns early, and destroying a thread that is
    // still joinable terminates the process.
    aborter.join();
    QVERIFY(!res.success);
    QCOMPARE(request.getStatus(), ABORTED);
    QVERIFY(request.isDone());
    QVERIFY(m_fake->waitForIdle(5000));
}

void TestRequest::unreachable_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Names are not resolved, so even "localhost" fails. The address has to be a full dotted one:
    // "127.1" is refused although some system functions accept it.
    QTest::newRow("host name") << "localhost" << 5001;
    QTest::newRow("empty address") << "" << 5001;
    QTest::newRow("partial address") << "127.1" << 5001;
    QTest::newRow("nothing listens") << "127.0.0.1" << 1;
    // Cut to 16 bits, 70000 would become port 4464, so the range has to be checked before the
    // conversion.
    QTest::newRow("port out of range") << "127.0.0.1" << 70000;
}

void TestRequest::unreachable()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    // The history is shared by the whole process and may hold entries from earlier tests, so the
    // size is compared with its earlier value and not with zero.
    const size_t before = KortuRequest::getStatisticsSnapshot().size();
    const kortu_res_t res = KortuCall("SYS.ping").host(host.toStdString(), port).dispatch();
    QVERIFY(!res.success);
    QVERIFY(!res.connected);
    QCOMPARE(QString::fromStdString(res.message), QString("ERROR: Could not send request"));
    QCOMPARE(KortuRequest::getStatisticsSnapshot().size(), before);  // never sent: no history entry
}

void TestRequest::brokenPipeFailsWithoutKillingProcess()
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/big.bin").toStdString();
    // Eight MiB keep the client writing long after the listener has taken its few bytes and
    // closed, so a write is sure to meet the broken connection.
    writeFileBytes(path, std::string(8 * 1024 * 1024, 'z'));
    ResettingListener listener;
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Flushed before the switch so that text already buffered goes to the real output and not into
    // the capture.
    std::fflush(stdout);
    // The descriptor itself is redirected, which catches output however it is written. The saved
    // copy is the only way back to the original.
    const int savedStdout = ::dup(1);
    ::dup2(capture.handle(), 1);
    const kortu_res_t res = runWords({"Server.installUpdate", "-rupdate", path}, listener.port);
    // Flushed again so that the warning lands in the capture file. The original output is restored
    // before the checks, otherwise their failure reports would go into the file too.
    std::fflush(stdout);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    QVERIFY(!res.success);
    // The TCP connection did open, but a request that could not be sent in full is reported as not
    // connected.
    QVERIFY(!res.connected);
    QCOMPARE(QString::fromStdString(res.message), QString("ERROR: Could not send request"));
    // The redirected descriptor shares its file position with the capture file, so after the
    // writes it stands at the end and has to be moved back before reading.
    capture.seek(0);
    QVERIFY(capture.readAll().contains("WARNING: received signal Broken pipe\r\n"));
}

void TestRequest::garbageStreamWithoutEvents()
{
    // Many MiB of text outside any event: discarded as it comes, the call ends on its final event.
    Reply r;
    r.preamble = "";
    // 64 blocks of 256 KiB make 16 MiB with no tag in them.
    for (int i = 0; i < 64; ++i)
        r.events.push_back(Event::raw(std::string(256 * 1024, 'g')));
    r.events.push_back(Event::success("after garbage"));
    m_fake->script("Test.op", r);
    const kortu_res_t res = runWords({"Test.op"}, m_fake->port());
    QVERIFY(res.success);
    QCOMPARE(QString::fromStdString(res.message), QString("after garbage"));
}

void TestRequest::callBuilderWords()
{
    // Parameters are sent in the order of the calls. A repeated name is sent again and does not
    // replace the first, and an empty value is kept as a word.
    const kortu_res_t res = KortuCall("Test.op")
                                .host("127.0.0.1", m_fake->port())
                                .param("-value", "")
                                .param("-name", std::string("first"))
                                .param("-name", "second")
                                .dispatch([](std::string) {});
    QVERIFY(res.success);
    QVERIFY(res.connected);
    QCOMPARE(m_fake->lastRequest().words,
             (std::vector<std::string>{"Test.op", "-value", "", "-name", "first", "-name", "second"}));

    KortuCall call("X");
    KortuCall hosted = call.host("1.2.3.4", 6000);
    QCOMPARE(QString::fromStdString(hosted.getHostname()), QString("1.2.3.4"));
    QCOMPARE(hosted.getPort(), 6000);
    QCOMPARE(call.getPort(), 6000);  // host() sets the builder itself and hands back a copy
}

void TestRequest::callWithoutHost()
{
    // A call without a host fails through its result and does not throw. The operation name is
    // still filled in, so the caller can say what failed.
    const kortu_res_t res = KortuCall("SYS.ping").dispatch();
    QVERIFY(!res.success);
    QVERIFY(!res.connected);
    QCOMPARE(QString::fromStdString(res.message), QString("ERROR: Could not send request"));
    QCOMPARE(QString::fromStdString(res.operation), QString("SYS.ping"));
}

void TestRequest::validate()
{
    kortu_res_t ok;
    ok.operation = "Role.get";
    ok.success = ok.connected = true;
    ok.message = "KORTU_WIZARD";
    // With both flags set, validate returns normally and leaves the result as it was.
    ok.validate("caller.cpp", 12);
    QCOMPARE(QString::fromStdString(ok.message), QString("KORTU_WIZARD"));

    // Still connected, so validate must report a refusal by the device and not a missing
    // connection.
    kortu_res_t refused = ok;
    refused.success = false;
    refused.message = "no such role";
    try {
        refused.validate("caller.cpp", 34);
        // QFAIL leaves the test function, so a validate that returns quietly cannot pass
        // unnoticed.
        QFAIL("validate did not throw");
    } catch (const kortu_call_exception& e) {
        // The text joins the operation, the device's message and the call site. The exception also
        // carries the result and the line, so a handler need not parse the text.
        QCOMPARE(QString(e.what()), QString("KORTU Call connected but failed: Role.get: no such role: caller.cpp:34"));
        QCOMPARE(QString::fromStdString(e.result.message), QString("no such role"));
        QCOMPARE(e.line, 34);
    }

    // The connected flag is never set here and must default to false. validate has to look at it
    // first, or the success flag would let this result pass.
    kortu_res_t unreachable;
    unreachable.operation = "Role.get";
    unreachable.success = true;  // success without a connection is still a failure
    try {
        unreachable.validate("f.cpp", 1);
        QFAIL("validate did not throw");
    } catch (const kortu_exception& e) {
        QCOMPARE(QString(e.what()), QString("KORTU Call could not connect: Role.get: f.cpp:1"));
    }
    // The exception appends file and line to the message itself, so callers pass the plain text.
    QCOMPARE(QString(kortu_exception(std::string("m"), "x.cpp", 7).what()), QString("m: x.cpp:7"));
}

// Starts the tests without a GUI, so no display is needed. The moc output for the Q_OBJECT class
// above has to be included in this same source file.
QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
