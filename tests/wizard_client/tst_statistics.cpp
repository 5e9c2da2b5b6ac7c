// The process-wide call history: order, bound, concurrent use, secrets kept out.
#include <QtTest>

#include <set>
#include <thread>

#include "client_test_support.h"
#include "kortucall.h"

using fake::FakeModule;
using fake::Reply;

// The history is process-wide, so these tests share it; init() empties it and each test then
// counts only its own commands. Each test also gets its own FakeModule, which answers the commands
// sent to its port.
class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newestFirstWithinBound();
    void shrinkingTheBoundTrimsAtOnce();
    void failedButSentCommandIsRecorded();
    void concurrentCommands();
    void toStringFormat();
    void secretsMasked_data();
    void secretsMasked();
    void secretsNeverReachHistory();

private:
    std::unique_ptr<FakeModule> m_fake;
};

void TestStatistics::init()
{
    KortuRequest::setIdleTimeoutMillis(5000);
    // Lowering the bound trims the history at once, so 0 drops the entries of earlier tests, and
    // 100 then makes room again. In the opposite order nothing would be retained.
    KortuRequest::setRetainedStatistics(0);
    KortuRequest::setRetainedStatistics(100);
    // Port 0 lets the system pick a free port; the tests read the real one from port().
    m_fake = std::make_unique<FakeModule>("127.0.0.1", 0);
    QVERIFY2(m_fake->start(), m_fake->lastError().c_str());
}

void TestStatistics::cleanup() { m_fake.reset(); }

void TestStatistics::newestFirstWithinBound()
{
    QCOMPARE(KortuRequest::getRetainedStatistics(), size_t(100));
    // 150 commands against a bound of 100 push out numbers 1 to 50. The newest entry is at the
    // front, so the front is 150 and the back is 51.
    for (int i = 1; i <= 150; ++i)
        QVERIFY(runWords({"Test.op", "-n", std::to_string(i)}, m_fake->port()).success);
    const auto history = KortuRequest::getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(100));
    QCOMPARE(QString::fromStdString(history.front().command), QString("Test.op -n 150"));
    QCOMPARE(QString::fromStdString(history.back().command), QString("Test.op -n 51"));
    QVERIFY(history.front().success && history.front().connected);
}

void TestStatistics::shrinkingTheBoundTrimsAtOnce()
{
    for (int i = 1; i <= 5; ++i)
        runWords({"Test.op", "-n", std::to_string(i)}, m_fake->port());
    // Of the five entries only 5 and 4 survive, so the back is 4. Command 6 below then displaces 4
    // and becomes the front.
    KortuRequest::setRetainedStatistics(2);
    auto history = KortuRequest::getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(2));
    QCOMPARE(QString::fromStdString(history.back().command), QString("Test.op -n 4"));
    runWords({"Test.op", "-n", "6"}, m_fake->port());
    history = KortuRequest::getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(2));  // the bound holds for later commands, too
    QCOMPARE(QString::fromStdString(history.front().command), QString("Test.op -n 6"));
}

void TestStatistics::failedButSentCommandIsRecorded()
{
    // A failure reported by the module is still an answer, so the entry has connected=true with
    // success=false. Its time must be the one the caller got in the result.
    m_fake->script("Role.install", Reply::fail("unknown role"));
    const kortu_res_t res = runWords({"Role.install", "-name", "X"}, m_fake->port());
    QVERIFY(!res.success);
    const auto history = KortuRequest::getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(1));
    QCOMPARE(QString::fromStdString(history.front().operation), QString("Role.install"));
    QVERIFY(!history.front().success);
    QVERIFY(history.front().connected);
    QCOMPARE(history.front().millis, res.millis);
}

void TestStatistics::concurrentCommands()
{
    // 4 × 20 = 80 commands stay under the bound of 100, so trimming cannot hide a lost entry.
    constexpr int kThreads = 4, kEach = 20;
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    // The thread number t is captured by value because the loop changes it while threads run. The
    // other captures are references, which stay valid because the threads are joined before the
    // function returns. Numbers such as 0 to 19 for thread 0 and 300 to 319 for thread 3 never
    // overlap.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (runWords({"Test.op", "-n", std::to_string(t * 100 + i)}, m_fake->port()).success)
                    ++succeeded;
        });
    for (auto& th : threads)
        th.join();
    // Results are checked here after the joins, since a failing QCOMPARE inside a worker would
    // only return from its lambda.
    QCOMPARE(succeeded.load(), kThreads * kEach);
    // The set merges equal texts, so a size of 80 means that every command is in the history with
    // its text intact.
    std::set<std::string> commands;
    for (const auto& s : KortuRequest::getStatisticsSnapshot())
        commands.insert(s.command);
    QCOMPARE(commands.size(), size_t(kThreads * kEach));
}

void TestStatistics::toStringFormat()
{
    kortu_statistic s;
    s.operation = "SYS.ping";
    s.command = "SYS.ping -server 192.168.42.1";
    s.success = true;
    s.connected = true;
    s.millis = 12;
    QCOMPARE(QString::fromStdString(s.toString()),
             QString("SYS.ping, success=true, connected=true, millis=12, command=\"SYS.ping -server 192.168.42.1\""));
    // Only the flags change; the operation and the 12 ms are kept from above, so a prefix is
    // enough to compare.
    s.success = s.connected = false;
    QVERIFY(QString::fromStdString(s.toString()).startsWith("SYS.ping, success=false, connected=false, millis=12"));
}

void TestStatistics::secretsMasked_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("command");
    // The secret is replaced by four asterisks whatever its length, and the user name stays
    // readable.
    QTest::newRow("LTE settings")
        << QStringList{"LTE.config", "-apn", "internet", "-dial", "*99#", "-user", "bob", "-isppw", "s3cret", "-pin", "1234"}
        << "LTE.config -apn internet -dial *99# -user bob -isppw **** -pin ****";
    // Whether -value is masked depends on the key named by -set: client.psk3 hides it, while
    // client.ssid3 further down does not. The blank inside this value must not split it.
    QTest::newRow("Wi-Fi client key")
        << QStringList{"Network.config", "-interface", "WIFI", "-set", "client.psk3", "-value", "wifi pass"}
        << "Network.config -interface WIFI -set client.psk3 -value ****";
    QTest::newRow("access point key") << QStringList{"Network.config", "-interface", "WIFI", "-set", "ap.psk", "-value", "apkey123"}
                                      << "Network.config -interface WIFI -set ap.psk -value ****";
    QTest::newRow("SSID stays") << QStringList{"Network.config", "-interface", "WIFI", "-set", "client.ssid3", "-value", "HomeNet"}
                                << "Network.config -interface WIFI -set client.ssid3 -value HomeNet";
    // A value with credentials before a host is masked whole, and the words after it, here -index
    // 0, remain.
    QTest::newRow("correction stream address")
        << QStringList{"Navigation.TUK.properties", "-set", "input_stream_refstation", "-value",
                       "RTCM_User:quorel82@192.168.42.1:2101/ZELVO", "-index", "0"}
        << "Navigation.TUK.properties -set input_stream_refstation -value **** -index 0";
    // The password itself contains an at sign, so no part of it may survive when the value is cut
    // at the wrong one.
    QTest::newRow("address with scheme") << QStringList{"X", "-url", "ntrip://u:p@ss@host:2101/M"}
                                         << "X -url ****";
    QTest::newRow("e-mail address as user")
        << QStringList{"X", "-set", "ntripConfig", "-value", "me@mail.example:pw@caster.example:2101/M"}
        << "X -set ntripConfig -value ****";
    // The "://" comes after the credentials here and must not be mistaken for the start of the
    // address.
    QTest::newRow("scheme after the at sign") << QStringList{"X", "-value", "u:pw@host:2101/a://b"}
                                              << "X -value ****";
    QTest::newRow("plain words") << QStringList{"SYS.ping", "-server", "192.168.42.1"} << "SYS.ping -server 192.168.42.1";
    // An empty secret gets the same mask, so the text does not show that it was empty.
    QTest::newRow("empty PIN") << QStringList{"LTE.config", "-pin", ""} << "LTE.config -pin ****";
}

void TestStatistics::secretsMasked()
{
    QFETCH(QStringList, words);
    QFETCH(QString, command);
    std::vector<std::string> w;
    for (const auto& s : words)
        w.push_back(s.toStdString());
    // The masking function is called directly, so these rows need no request to the module.
    QCOMPARE(QString::fromStdString(maskedCommandText(w)), command);
}

// Follows real secrets through a whole call: masked in the recorded entry, unmasked in the request
// the module receives.
void TestStatistics::secretsNeverReachHistory()
{
    runWords({"LTE.config", "-apn", "a", "-dial", "d", "-user", "u", "-isppw", "topsecret", "-pin", "9876"},
             m_fake->port());
    const auto history = KortuRequest::getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(1));
    const QString text = QString::fromStdString(history.front().toString());
    QVERIFY(!text.contains("topsecret"));
    QVERIFY(!text.contains("9876"));
    // The device still receives the real values.
    QCOMPARE(QString::fromStdString(m_fake->lastRequest().option("-isppw")), QString("topsecret"));
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
