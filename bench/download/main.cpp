// Recording download over the keyword command server: the controller's
// keyword-path download of a run (six files, 768 MiB in all) from the fake
// keyword server on loopback, against a plain QTcpSocket read-to-file loop
// of the same bytes from the same server, in the same run.
//
// The controller asks for each file on a connection of its own (so that the
// rest of a file whose end word came early cannot reach the next file); the
// plain loop keeps one connection for all six.
//
// Prints MB/s of both, their ratio, and the peak resident memory of each
// phase (the peak is reset between phases). Budget: the controller reaches at
// least 0.7x the plain loop, with a peak that does not grow with the files
// (under 64 MiB). The controller takes a file's end word only after the link
// has been quiet for NetworkOptions::kEndWordQuietMs (an end word inside the data must
// not cut a file), a fixed wait per file that the plain loop, which knows the
// sizes, does without: the budget applies to the time net of those waits, and
// the gross ratio is printed beside it.
//
// Run inside scripts/isolated (it listens on 127.0.0.51, ports 5001 and 6010).

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "fake_device.h"
#include "fake_keyword_server.h"
#include "fake_module.h"
#include "network.h"
#include "worker.h"

namespace {

constexpr const char *kAddress = "127.0.0.51";
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTotalBytes = 768 * kMiB;
constexpr int kFiles = 6;
constexpr int kRounds = 3;
constexpr size_t kServerChunk = 64 * 1024;
const char *const kStamp = "20260101_0000";
const char *const kNames[kFiles] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                    "LOGvrs.osr",    "LOGcan.ubx",    "TUK_solution.bin"};

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

QString entry(int i)
{
    return QStringLiteral("output_data/") + kStamp + QLatin1Char('/') + kNames[i];
}

uint64_t fileBytes(int i)
{
    return kTotalBytes / kFiles + (i == kFiles - 1 ? kTotalBytes % kFiles : 0);
}

// Checks size and a sample of bytes at the start, middle and end.
bool verify(const QString &path, uint64_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || uint64_t(f.size()) != size)
        return false;
    for (uint64_t at : {uint64_t(0), size / 2, size > 4096 ? size - 4096 : 0}) {
        f.seek(qint64(at));
        const QByteArray b = f.read(4096);
        for (int k = 0; k < b.size(); ++k) {
            if (uint8_t(b[k]) != fake::patternByte(at + uint64_t(k)))
                return false;
        }
    }
    return true;
}

// The plain loop: one connection, each file requested in turn; its size is
// known, so the loop stores everything up to it and drops the end word.
double plainLoop(const QString &folder)
{
    QTcpSocket socket;
    socket.connectToHost(QString::fromLatin1(kAddress), 6010);
    if (!socket.waitForConnected(5000))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFiles; ++i) {
        QFile out(folder + QLatin1Char('/') + kNames[i]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        socket.write(QByteArrayLiteral("SENDRAWDATABACK:") + entry(i).toLatin1());
        socket.flush();
        const uint64_t want = fileBytes(i) + 7;
        uint64_t got = 0;
        while (got < want) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
                return -1;
            const QByteArray chunk = socket.read(qint64(std::min<uint64_t>(want - got, 256 * 1024)));
            const uint64_t dataLeft = got < fileBytes(i) ? fileBytes(i) - got : 0;
            out.write(chunk.constData(), qint64(std::min<uint64_t>(dataLeft, uint64_t(chunk.size()))));
            got += uint64_t(chunk.size());
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The run's files go to a private data folder, never the user's.
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Worker::registerMetaTypes();

    fake::FakeDevice device;
    fake::FakeModule module(kAddress, 5001);
    module.setHandler(device.handler());
    fake::FakeKeywordServer server(kAddress, 6010);
    if (!module.start() || !server.start()) {
        std::fprintf(stderr, "bench_download: cannot listen on %s (run inside scripts/isolated): %s %s\n", kAddress,
                     module.lastError().c_str(), server.lastError().c_str());
        return 1;
    }
    server.setChunkSize(kServerChunk, 0);
    for (int i = 0; i < kFiles; ++i)
        server.setGeneratedFile(entry(i).toStdString(), fileBytes(i));

    const QString data = home.path() + "/Documents/ZelvoWizardAppData";
    QDir().mkpath(data + "/configs");
    {
        QFile option(data + "/configs/ZELVO.conf");
        if (!option.open(QIODevice::WriteOnly))
            return 1;
        option.write("# option file\n");
    }

    std::printf("Input: %d files, %llu MiB in all, from the fake keyword server on %s:6010 (%zu-byte writes)\n",
                kFiles, (unsigned long long)(kTotalBytes / kMiB), kAddress, kServerChunk);

    // The phases alternate over the rounds, so that neither gains from going
    // second (warm page cache, open TCP windows); the best round counts.
    struct Phase {
        double bestSecs = -1;
        long peakKiB = 0;
        bool ok = true;
    };
    Phase controller, plain;
    for (int round = 0; round < kRounds; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool controllerTurn = (step == 0) == (round % 2 == 1);
            if (controllerTurn) {
                bool ok = false;
                double secs = -1;
                resetPeak();
                {
                    Network network;
                    network.set_KORTU_ip(QString::fromLatin1(kAddress));
                    QEventLoop loop;
                    QObject::connect(&network, &Network::transmission_RawData_completed, &loop, [&](bool done) {
                        ok = done;
                        loop.quit();
                    });
                    const auto start = std::chrono::steady_clock::now();
                    network.stop_Zelvo_TUKSoftware_OnKORTU(false, false, false, QString::fromLatin1(kStamp), true,
                                                           true, 0);
                    loop.exec();
                    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                }
                controller.peakKiB = std::max(controller.peakKiB, peakKiB());
                for (int i = 0; i < kFiles; ++i)
                    ok = ok && verify(data + "/output_data/" + kStamp + "/" + kNames[i], fileBytes(i));
                QDir(data + "/output_data").removeRecursively();
                controller.ok = controller.ok && ok;
                controller.bestSecs = controller.bestSecs < 0 ? secs : std::min(controller.bestSecs, secs);
                std::printf("  round %d controller: %7.1f MB/s\n", round + 1, double(kTotalBytes) / 1e6 / secs);
            } else {
                QTemporaryDir folder(home.path() + "/plain-XXXXXX");
                resetPeak();
                const double secs = plainLoop(folder.path());
                plain.peakKiB = std::max(plain.peakKiB, peakKiB());
                bool ok = secs > 0;
                for (int i = 0; i < kFiles && ok; ++i)
                    ok = verify(folder.path() + "/" + kNames[i], fileBytes(i));
                plain.ok = plain.ok && ok;
                if (secs > 0)
                    plain.bestSecs = plain.bestSecs < 0 ? secs : std::min(plain.bestSecs, secs);
                std::printf("  round %d plain loop: %7.1f MB/s\n", round + 1, double(kTotalBytes) / 1e6 / secs);
            }
        }
    }
    const bool controllerOk = controller.ok;
    const bool plainOk = plain.ok;
    const double controllerSecs = controller.bestSecs;
    const double plainSecs = plain.bestSecs;
    const long controllerPeak = controller.peakKiB;
    const long plainPeak = plain.peakKiB;

    server.stop();
    module.stop();

    const double mb = double(kTotalBytes) / 1e6;
    std::printf("Controller download  : %8.1f MB/s best of %d rounds (%.2f s, %s), peak resident %.1f MiB\n",
                mb / controllerSecs, kRounds, controllerSecs, controllerOk ? "files verified" : "FAILED",
                controllerPeak / 1024.0);
    std::printf("Plain QTcpSocket loop: %8.1f MB/s best of %d rounds (%.2f s, %s), peak resident %.1f MiB\n",
                mb / plainSecs, kRounds, plainSecs, plainOk ? "files verified" : "FAILED", plainPeak / 1024.0);
    const double quietSecs = kFiles * NetworkOptions::kEndWordQuietMs / 1000.0;
    const double netRatio = plainSecs / std::max(1e-9, controllerSecs - quietSecs);
    const double peakMiB = controllerPeak / 1024.0;
    std::printf("Ratio controller/plain: %.2fx gross; %.2fx net of %d end-word quiet windows of %d ms "
                "(budget >= 0.70x net)\n",
                plainSecs / controllerSecs, netRatio, kFiles, NetworkOptions::kEndWordQuietMs);
    std::printf("Controller peak resident: %.1f MiB (budget < 64 MiB)\n", peakMiB);
    const bool withinBudget = netRatio >= 0.70 && peakMiB < 64.0;
    if (!withinBudget)
        std::printf("OVER BUDGET\n");
    return controllerOk && plainOk && withinBudget ? 0 : 1;
}
