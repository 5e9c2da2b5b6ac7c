// The device facade: connection test, version queries, call history access.
#include <QtTest>

#include "fake_module.h"
#include "korturequest.h"
#include "kortusystem.h"

using fake::Event;
using fake::FakeModule;
using fake::Reply;

namespace {
// Port 5001 is fixed by the facade; this file's own loopback addresses.
const std::string kAddress = "127.0.0.181";
// No fake is started on this address, so a connection attempt there finds no listener.
const std::string kSilentAddress = "127.0.0.182";
}  // namespace

// Runs the facade against a fake module on kAddress. Before each test function, init() starts a
// new fake, so scripted replies and recorded requests do not carry over, and cleanup() drops it
// again. A test scripts the reply to a command word, calls KortuSystem, and compares the result
// with the words the fake received.
class TestKortuSystem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void testConnectionCountsAnyAnswer();
    void testConnectionFails_data();
    void testConnectionFails();
    void versionOfComponent_data();
    void versionOfComponent();
    void versionWithCallback();
    void lastCommandMillis();

private:
    std::unique_ptr<FakeModule> m_fake;
};

void TestKortuSystem::init()
{
    // A static setting shared by all requests, so it is set before each test. Five seconds leave
    // ample room for the 150 ms silence used in lastCommandMillis().
    KortuRequest::setIdleTimeoutMillis(5000);
    m_fake = std::make_unique<FakeModule>(kAddress, 5001);
    // If this check fails in init(), QtTest does not run the test function that would follow.
    QVERIFY2(m_fake->start(), m_fake->lastError().c_str());
}

// Gives up the address and port before the next init() starts another fake on the same pair.
void TestKortuSystem::cleanup() { m_fake.reset(); }

void TestKortuSystem::testConnectionCountsAnyAnswer()
{
    // A failure reply on purpose: the module answered, and that alone makes the connection good.
    m_fake->script("SYS.ping", Reply::fail("busy"));
    KortuSystem system(kAddress);
    QVERIFY(system.testConnection());
    QCOMPARE(m_fake->lastRequest().words, (std::vector<std::string>{"SYS.ping", "-server", kAddress}));
}

void TestKortuSystem::testConnectionFails_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty address") << "";
    QTest::newRow("nothing listens") << QString::fromStdString(kSilentAddress);
    QTest::newRow("not an address") << "module.local";
}

void TestKortuSystem::testConnectionFails()
{
    QFETCH(QString, address);
    KortuSystem system(address.toStdString());
    QVERIFY(!system.testConnection());
}

void TestKortuSystem::versionOfComponent_data()
{
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QString>("result");
    QTest::newRow("maintenance tool") << int(MAINTENANCE_TOOL) << true << "MAINTENANCE_TOOL" << "1.4.2";
    QTest::newRow("positioning software") << int(TUK_1D_RTCM) << true << "TUK_1D_RTCM" << "1.4.2";
    QTest::newRow("last component") << int(TUK_3D_UBX) << true << "TUK_3D_UBX" << "1.4.2";
    // An unknown number is not held back: the request goes out with an empty component name, and
    // the module's answer is returned as usual.
    QTest::newRow("out of range sends empty name") << 9 << true << "" << "1.4.2";
    // On failure the caller gets the fixed text ERROR, not the module's "unknown component".
    QTest::newRow("refused") << int(FIRMWARE) << false << "FIRMWARE" << "ERROR";
}

void TestKortuSystem::versionOfComponent()
{
    QFETCH(int, component);
    QFETCH(bool, answers);
    QFETCH(QString, sentName);
    QFETCH(QString, result);
    m_fake->script("version", answers ? Reply::ok("1.4.2") : Reply::fail("unknown component"));
    KortuSystem system(kAddress);
    QCOMPARE(QString::fromStdString(system.version(Component(component))), result);
    QCOMPARE(m_fake->lastRequest().words,
             (std::vector<std::string>{"version", "-component", sentName.toStdString(), "-server", kAddress}));
}

void TestKortuSystem::versionWithCallback()
{
    m_fake->script("version",
                   Reply().add(Event::out("downloading ")).add(Event::err("slow ")).add(Event::success("2.0.0")));
    KortuSystem system(kAddress);
    const size_t historyBefore = system.getStatisticsSnapshot().size();
    std::string text;
    const kortu_res_t res = system.version([&text](std::string chunk) { text += chunk; });
    QVERIFY(res.success);
    QVERIFY(res.connected);
    QCOMPARE(QString::fromStdString(res.message), QString("2.0.0"));
    QVERIFY(res.operation.empty());
    QCOMPARE(res.millis, 0L);
    // Output and error chunks may reach the callback in either order, but each arrives whole and
    // the success text is not among them.
    QVERIFY(text == "slow downloading " || text == "downloading slow ");
    QCOMPARE(m_fake->lastRequest().words, std::vector<std::string>{"version"});
    // This overload leaves no entry in the call history, and its result carries no operation name
    // or duration.
    QCOMPARE(system.getStatisticsSnapshot().size(), historyBefore);

    KortuSystem unreachable(kSilentAddress);
    const kortu_res_t none = unreachable.version([](std::string) {});
    QVERIFY(!none.success);
    QVERIFY(!none.connected);
    QCOMPARE(QString::fromStdString(none.message), QString("ERROR: Could not send request"));
}

void TestKortuSystem::lastCommandMillis()
{
    const size_t retained = KortuRequest::getRetainedStatistics();
    // Lowering the limit to 0 empties the history, which is shared by the process; the old limit
    // is then restored. Entries of earlier tests would otherwise spoil the -1 and the count of 1
    // below.
    KortuRequest::setRetainedStatistics(0);
    KortuRequest::setRetainedStatistics(retained);
    KortuSystem system(kAddress);
    QCOMPARE(system.getLastCommandMillis(), -1L);
    Reply slow = Reply::ok("pong");
    // The pause before the answer gives the measured time a known lower bound of 150 ms.
    slow.silenceMs = 150;
    m_fake->script("SYS.ping", slow);
    QVERIFY(system.testConnection());
    const auto history = system.getStatisticsSnapshot();
    QCOMPARE(history.size(), size_t(1));
    QCOMPARE(system.getLastCommandMillis(), history.front().millis);
    QVERIFY(system.getLastCommandMillis() >= 150);
}

QTEST_GUILESS_MAIN(TestKortuSystem)
#include "tst_kortusystem.moc"
