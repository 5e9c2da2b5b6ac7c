// Playback of a recorded solution file through the monitor's own loopback
// server and link.
#include "net_fakes.h"
#include "solution_stream.h"
#include "tuk.h"
#include "ubxdecoder.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

constexpr int kBase = 81; // this binary's loopback addresses: 127.0.0.81 .. 83
constexpr int kWaitMs = 15000;
constexpr qint64 kFastRate = 1000000; // the page's slider maximum

QString noTable()
{
    return QStringLiteral("/nonexistent/ip_table.conf");
}

// 30 s at 4 Hz: every epoch lies more than 0.2 s after the previous one, so
// all but the first of a fresh source are accepted.
struct Recording {
    QTemporaryDir dir;
    QString path;
    qint64 frames = 0;
    qint64 size = 0;
    explicit Recording(double startTow = 345600.0)
    {
        path = dir.filePath("TUK_solution.bin");
        solstream::RecordingOptions o;
        o.scene.start.tow = startTow;
        o.durationS = 30;
        o.rateHz = 4;
        frames = solstream::writeRecording(path, o);
        size = QFileInfo(path).size();
    }
};

// The writer of a named pipe: from `arriveAfterMs` on it keeps trying to
// open the write end without waiting, which works only while a reader has the
// pipe open or waits in open() for a writer; it then holds the pipe for
// `holdMs`, sending nothing, and closes it. A reader that waits on the pipe is
// so released instead of waiting for good, and `readerSeen` tells it came.
class PipeWriter
{
public:
    PipeWriter(const QString &path, int arriveAfterMs, int holdMs)
    {
        const QByteArray name = QFile::encodeName(path);
        m_thread = std::thread([this, name, arriveAfterMs, holdMs] {
            const auto until = [this](std::chrono::steady_clock::time_point end) {
                while (!m_stop && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
            until(std::chrono::steady_clock::now() + std::chrono::milliseconds(arriveAfterMs));
            while (!m_stop) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                readerSeen = true;
                until(std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs));
                ::close(fd);
            }
        });
    }
    ~PipeWriter()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<bool> readerSeen{false};

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The longest time the event loop did not turn while `action` ran and for
// `afterMs` after it.
qint64 longestStallMs(const std::function<void()> &action, int afterMs)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticker.start();
    action();
    QTest::qWait(afterMs);
    return qMax(longest, clock.elapsed() - last);
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

private slots:
    void chunkSize_data();
    void chunkSize();
    void playsToLastByteAndReplays();
    void rejectsForeignClients();
    void missingOrUnreadableFile();
    void namedPipeIsNeverOpened();
    void openRegularFileOnly_data();
    void openRegularFileOnly();
    void fileWithoutFramesSaysSo();
    void rateZeroSendsNothingUntilRaised();
    void anotherFileEndsPlaybackAndResetsDecoding();
};

void TestPlayback::chunkSize_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("chunk");
    QTest::newRow("slider minimum") << qint64(5000) << qint64(500);
    QTest::newRow("default") << qint64(350000) << qint64(35000);
    QTest::newRow("odd") << qint64(12345) << qint64(1234);
    QTest::newRow("capped") << qint64(2000000) << qint64(100000);
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << qint64(100000);
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("negative") << qint64(-5000) << qint64(0);
}

void TestPlayback::chunkSize()
{
    QFETCH(qint64, rate);
    QTEST(Network::playbackChunkBytes(rate), "chunk");
}

void TestPlayback::playsToLastByteAndReplays()
{
    Recording rec;
    QVERIFY(rec.frames > 10);
    QVERIFY2(rec.size > 3 * Network::kPlaybackMaxChunkBytes / 2, "the file must span several chunks");
    QVERIFY(rec.size % Network::kPlaybackMaxChunkBytes != 0);

    Network net(loopbackTable(kBase), noTable());
    QSignalSpy updated(&net, &Network::tukUpdated);
    net.setSolutionFileName(rec.path);
    QVERIFY(net.getSolutionFileOpened());
    QVERIFY(net.setProperty("postprocDataRate", kFastRate));
    QCOMPARE(net.getPlayButtonText(), QString("Start"));

    net.startPostprocSolution();
    QCOMPARE(net.getIsPostprocRunning(), qint64(1));
    QCOMPARE(net.getPlayButtonText(), QString("Pause"));

    // Every byte arrives, the tail included, and playback stops by itself.
    QTRY_COMPARE_WITH_TIMEOUT(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), rec.size, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getIsPostprocRunning(), qint64(0), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), int(rec.frames - 1), kWaitMs);

    // Start again: the recording plays from its start and is accepted again,
    // not rejected as older than what was shown.
    net.startPostprocSolution();
    QTRY_COMPARE_WITH_TIMEOUT(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), 2 * rec.size,
                              kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), int(2 * (rec.frames - 1)), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getIsPostprocRunning(), qint64(0), kWaitMs);
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->bufferedBytes(), 0);
    QCOMPARE(net.getPlaybackNote(), QString());
}

// A file without one solution frame plays to its end and says so, instead of
// ending without a word.
void TestPlayback::fileWithoutFramesSaysSo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("noise.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray noise(150000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 24);
    f.write(noise);
    f.close();

    Network net(loopbackTable(kBase), noTable());
    QSignalSpy noteSpy(&net, &Network::playbackNoteChanged);
    net.setSolutionFileName(path);
    QVERIFY(net.getSolutionFileOpened());
    QCOMPARE(net.getPlaybackNote(), QString());
    net.setProperty("postprocDataRate", kFastRate);
    net.startPostprocSolution();
    QTRY_COMPARE_WITH_TIMEOUT(net.getIsPostprocRunning(), qint64(0), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getPlaybackNote(), QString("Playback ended: no solution frame in the file"), kWaitMs);
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), qint64(noise.size()));

    // Starting again clears the note until the pass has ended again.
    net.startPostprocSolution();
    QCOMPARE(net.getPlaybackNote(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(net.getPlaybackNote(), QString("Playback ended: no solution frame in the file"), kWaitMs);
}

void TestPlayback::rejectsForeignClients()
{
    Recording rec;
    Network net(loopbackTable(kBase), noTable());
    QSignalSpy updated(&net, &Network::tukUpdated);
    net.setSolutionFileName(rec.path);
    net.setProperty("postprocDataRate", qint64(5000)); // slow: the stranger comes while it plays
    net.startPostprocSolution();
    QTRY_VERIFY_WITH_TIMEOUT(net.solutionDecoder(Network::PlaybackLink)->receivedBytes() > 0, kWaitMs);

    QTcpSocket stranger;
    QSignalSpy closed(&stranger, &QAbstractSocket::disconnected);
    stranger.connectToHost(loopback(kBase), Network::kPlaybackPort);
    QVERIFY(closed.wait(kWaitMs));
    QCOMPARE(stranger.bytesAvailable(), qint64(0));

    // The monitor's own link keeps playing.
    net.setProperty("postprocDataRate", kFastRate);
    QTRY_COMPARE_WITH_TIMEOUT(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), rec.size, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), int(rec.frames - 1), kWaitMs);
}

void TestPlayback::missingOrUnreadableFile()
{
    QTemporaryDir dir;
    Network net(loopbackTable(kBase), noTable());
    QSignalSpy fileSpy(&net, &Network::solutionFileNameChanged);
    // The page says why Start cannot play.
    const QList<QPair<QString, QString>> cases = {{dir.filePath("missing.bin"), "File not found"},
                                                  {dir.path(), "File cannot be read: "},
                                                  {QString(), QString()}};
    for (const auto &c : cases) {
        net.setSolutionFileName(c.first);
        QCOMPARE(net.getSolutionFileName(), c.first);
        QVERIFY(!net.getSolutionFileOpened());
        QVERIFY2(c.second.isEmpty() ? net.getPlaybackNote().isEmpty() : net.getPlaybackNote().startsWith(c.second),
                 qPrintable(net.getPlaybackNote()));
    }
    QCOMPARE(fileSpy.count(), 3);

    // Starting without a file runs the timer and sends nothing.
    net.startPostprocSolution();
    QCOMPARE(net.getIsPostprocRunning(), qint64(1));
    QSignalSpy updated(&net, &Network::tukUpdated);
    QVERIFY(!updated.wait(3 * Network::kPlaybackIntervalMs));
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), qint64(0));
    net.stopPostprocSolution();
    net.resetPostproc();
    QCOMPARE(net.getIsPostprocRunning(), qint64(0));
}

// A named pipe typed as the file name: it is refused with its reason and
// never opened, so neither typing nor Start waits for a writer (the window
// once froze in open() until one came, and in read() while it sent nothing).
void TestPlayback::namedPipeIsNeverOpened()
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("TUK_solution.bin");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeWriter writer(pipe, 0, 1000);
    Network net(loopbackTable(kBase), noTable());
    net.setProperty("postprocDataRate", kFastRate);

    const qint64 typedMs = longestStallMs([&] { net.setSolutionFileName(pipe); }, 50);
    QVERIFY(!net.getSolutionFileOpened());
    QCOMPARE(net.getPlaybackNote(), QString("File cannot be read: a named pipe, not a regular file"));
    const qint64 startMs = longestStallMs([&] { net.startPostprocSolution(); }, 10 * Network::kPlaybackIntervalMs);
    qInfo("the window stood still for %lld ms on the typed name, %lld ms on Start", typedMs, startMs);
    net.stopPostprocSolution();
    QVERIFY(!writer.readerSeen);
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), qint64(0));
}

void TestPlayback::openRegularFileOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("regular file") << "file" << "";
    QTest::newRow("folder") << "folder" << "File cannot be read: a folder, not a regular file";
    QTest::newRow("named pipe") << "pipe" << "File cannot be read: a named pipe, not a regular file";
    QTest::newRow("device") << "device" << "File cannot be read: a device, not a regular file";
    QTest::newRow("missing") << "missing" << "File not found";
}

// The open itself, for a path that became something else after it was looked
// at: it never waits, and takes a regular file only.
void TestPlayback::openRegularFileOnly()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QString path = dir.filePath(kind);
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("recorded");
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        path = QStringLiteral("/dev/null");
    }
    // Releases an open that would wait on the pipe, so that such a fault
    // fails the case instead of hanging it.
    std::unique_ptr<PipeWriter> writer;
    if (kind == "pipe")
        writer = std::make_unique<PipeWriter>(path, 0, 100);
    QFile file;
    QCOMPARE(Network::openRegularFile(file, path), said);
    QCOMPARE(file.isOpen(), said.isEmpty());
    if (said.isEmpty())
        QCOMPARE(file.readAll(), QByteArray("recorded"));
}

void TestPlayback::rateZeroSendsNothingUntilRaised()
{
    Recording rec;
    Network net(loopbackTable(kBase), noTable());
    net.setSolutionFileName(rec.path);
    net.setProperty("postprocDataRate", qint64(0));
    net.startPostprocSolution();
    QTRY_VERIFY_WITH_TIMEOUT(net.getState() == Network::Connected, kWaitMs); // the playback link is up
    QSignalSpy updated(&net, &Network::tukUpdated);
    QVERIFY(!updated.wait(5 * Network::kPlaybackIntervalMs));
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), qint64(0));
    QCOMPARE(net.getIsPostprocRunning(), qint64(1)); // paused at zero, not finished

    net.setProperty("postprocDataRate", std::numeric_limits<qint64>::max());
    QTRY_COMPARE_WITH_TIMEOUT(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), rec.size, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(net.getIsPostprocRunning(), qint64(0), kWaitMs);
}

// Choosing an older recording while one plays or is paused: the playback
// ends, and the older epochs are shown, not rejected as older than the last.
void TestPlayback::anotherFileEndsPlaybackAndResetsDecoding()
{
    Recording later(346000.0), earlier;
    Network net(loopbackTable(kBase), noTable());
    QSignalSpy updated(&net, &Network::tukUpdated);
    QSignalSpy status(&net, &Network::postprocStatusChanged);
    net.setSolutionFileName(later.path);
    net.setProperty("postprocDataRate", qint64(20000));
    net.startPostprocSolution();
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 3, kWaitMs);

    status.clear();
    net.setSolutionFileName(earlier.path);
    QCOMPARE(net.getIsPostprocRunning(), qint64(0));
    QCOMPARE(net.getPlayButtonText(), QString("Start"));
    QVERIFY(status.count() >= 1);
    const qint64 playedBefore = net.solutionDecoder(Network::PlaybackLink)->receivedBytes();
    QTest::qWait(3 * Network::kPlaybackIntervalMs);
    // Bytes already on their way may still land; nothing more is sent.
    const qint64 landed = net.solutionDecoder(Network::PlaybackLink)->receivedBytes();
    QVERIFY(landed - playedBefore <= 2 * Network::playbackChunkBytes(20000));
    QTest::qWait(3 * Network::kPlaybackIntervalMs);
    QCOMPARE(net.solutionDecoder(Network::PlaybackLink)->receivedBytes(), landed);

    updated.clear();
    net.setProperty("postprocDataRate", kFastRate);
    net.startPostprocSolution();
    QTRY_COMPARE_WITH_TIMEOUT(net.getIsPostprocRunning(), qint64(0), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), int(earlier.frames - 1), kWaitMs);

    // Paused, then another name: the same.
    net.setSolutionFileName(later.path);
    net.setProperty("postprocDataRate", qint64(20000));
    updated.clear();
    net.startPostprocSolution();
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 3, kWaitMs);
    net.stopPostprocSolution();
    QCOMPARE(net.getTuks().front()->epoch.getWeek(), quint16(2200));
    QVERIFY(net.getTuks().front()->epoch.getTow() >= 346000.0);
    updated.clear();
    net.setSolutionFileName(earlier.path);
    net.setProperty("postprocDataRate", kFastRate);
    net.startPostprocSolution();
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), int(earlier.frames - 1), kWaitMs);
}

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
