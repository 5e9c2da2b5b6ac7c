// bench_playback [minutes]: plays a generated recording (large setup, 20 Hz,
// default 10 minutes) through the playback server and the loopback link at
// the highest playback rate, and reports wall time, process CPU time and the
// bytes the decoder took. Run it inside scripts/isolated.
#include "network.h"
#include "solution_stream.h"
#include "ubxdecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace
{

// Counts the CPU time of all threads in the process, so the difference of two calls also covers
// work done off the main thread.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;

    // Removes the directory and the recording in it when main returns. It is declared before net,
    // so net is destroyed first.
    QTemporaryDir dir;
    const QString path = dir.filePath("TUK_solution.bin");
    solstream::RecordingOptions options;
    options.scene.size = solstream::SetupSize::Large;
    options.durationS = minutes * 60.0;
    options.rateHz = 20.0;
    std::printf("generating %.1f min at %.0f Hz, large setup ...\n", minutes, options.rateHz);
    std::fflush(stdout);
    const qint64 frames = solstream::writeRecording(path, options);
    const qint64 fileBytes = QFileInfo(path).size();
    // Frames is a divisor just below, and fileBytes is the goal the poll waits for, so neither may
    // be zero.
    if (frames <= 0 || fileBytes <= 0) {
        std::fprintf(stderr, "cannot write the recording to %s\n", qPrintable(path));
        return 1;
    }
    std::printf("input: %lld frames, %lld bytes (%.1f kB per epoch)\n", frames, fileBytes,
                double(fileBytes) / double(frames) / 1000.0);

    // Every link on loopback; only the playback link has a peer.
    const QHostAddress lo(QHostAddress::LocalHost);
    const QVector<Network::Endpoint> table{{lo, Network::kSolutionPort},
                                           {lo, 16001},
                                           {lo, Network::kVisionImagePort},
                                           {lo, Network::kVisionSolutionPort},
                                           {lo, Network::kPlaybackPort}};
    Network net(table, dir.filePath("no_ip_table.conf"));
    net.setSolutionFileName(path);
    // Bytes per second that fill one largest chunk in every interval. Multiplying by 1000 before
    // dividing keeps the integer division precise: 3000 bytes every 20 ms would give 150,000
    // bytes/s.
    const qint64 maxRate = Network::kPlaybackMaxChunkBytes * 1000 / Network::kPlaybackIntervalMs;
    net.setProperty("postprocDataRate", maxRate);
    const UbxDecoder *decoder = net.solutionDecoder(Network::PlaybackLink);
    qint64 accepted = 0;
    QObject::connect(&net, &Network::tukUpdated, [&accepted] { ++accepted; });

    // One and a half times the ideal duration plus a minute: a file that needs 100 s at maxRate
    // gets 210 s.
    const double timeoutS = double(fileBytes) / double(maxRate) * 1.5 + 60.0;
    QElapsedTimer wall;
    // Taken after the recording is generated and the network set up, so neither is charged to the
    // playback.
    const double cpu0 = cpuSeconds();
    wall.start();
    net.startPostprocSolution();

    QTimer poll;
    poll.setInterval(100);
    bool finished = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A stopped playback is not enough to quit, because its last bytes can still be in the
        // link or in the decoder's buffer. The run ends when the decoder has taken the whole file
        // and holds nothing back, or at the timeout.
        if ((net.getIsPostprocRunning() == 0 && decoder->receivedBytes() >= fileBytes &&
             decoder->bufferedBytes() == 0) ||
            wall.elapsed() > timeoutS * 1000) {
            finished = net.getIsPostprocRunning() == 0;
            app.quit();
        }
    });
    poll.start();
    app.exec();

    // The poll ticks every 100 ms, so this can be about that much longer than the playback itself.
    const double wallS = wall.elapsed() / 1000.0;
    const double cpuS = cpuSeconds() - cpu0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("playback rate: %lld bytes/s (chunk %lld bytes every %d ms)\n", maxRate,
                Network::playbackChunkBytes(maxRate), Network::kPlaybackIntervalMs);
    std::printf("wall time: %.2f s\n", wallS);
    std::printf("CPU time: %.2f s (%.1f %% of one core)\n", cpuS, 100.0 * cpuS / wallS);
    std::printf("bytes decoded: %lld of %lld (%s)\n", decoder->receivedBytes(), fileBytes,
                decoder->receivedBytes() == fileBytes ? "complete" : "INCOMPLETE");
    std::printf("messages: %lld decoded, %lld dropped, %lld accepted main solutions\n",
                decoder->decodedMessages(), decoder->droppedMessages(), accepted);
    std::printf("CPU per decoded megabyte: %.1f ms\n",
                1000.0 * cpuS / (double(decoder->receivedBytes()) / 1e6));
    // Linux gives ru_maxrss in kilobytes. The peak covers the whole process life, including the
    // generation of the recording.
    std::printf("peak RSS: %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("budget: whole file decoded %s, CPU below 50 %% %s\n",
                decoder->receivedBytes() == fileBytes && finished ? "yes" : "NO",
                cpuS / wallS < 0.5 ? "yes" : "NO");
    // Only completeness decides between 0 and 2; a missed CPU budget is printed but leaves the
    // exit code alone.
    return decoder->receivedBytes() == fileBytes && finished ? 0 : 2;
}
