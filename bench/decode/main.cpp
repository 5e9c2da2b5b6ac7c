// Decodes a generated 10-minute recording of the large setup (4 receivers with
// 30 trackings, 40 satellites, 8 filters with residuals on 40 satellites x 2
// frequencies) at 20 Hz through framing, model update and plot ageing, with
// no window, and compares the read rate with `cat FILE > /dev/null`.
//
//   bench_decode [--accept-all] [--seconds N] [--keep] [--file PATH] [--baseline MSGS]
//
// Budget: at least twice the messages per second that the decoder of
// 38e52dd (before frames were checked by checksum) decoded from the same
// file on the same machine; --baseline gives that figure (default: 4226, the
// 2-minute recording on the machine the budget was set on). The exit code is
// 1 when the budget is missed.
//
// --accept-all sets status bit 0 in every epoch, so every message updates the
// model (worst case); without it the 0.2 s spacing rule shows 4 of 20 epochs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "solution_stream.h"
#include "solutionmodel.h"
#include "ubxdecoder.h"

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;
constexpr double kRateHz = 20.0;
constexpr double kDefaultBaselineMessagesPerS = 4226.0;
constexpr double kBudgetTimesBaseline = 2.0;

double currentRssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : -1;
}

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool acceptAll = args.contains(QStringLiteral("--accept-all"));
    const bool keep = args.contains(QStringLiteral("--keep"));
    double seconds = 600.0;
    double baseline = kDefaultBaselineMessagesPerS;
    QString path = QDir::temp().filePath(QStringLiteral("bench_decode_%1.bin").arg(acceptAll ? "all" : "spaced"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--file"))
            path = args[i + 1];
        if (args[i] == QLatin1String("--baseline"))
            baseline = args[i + 1].toDouble();
    }

    solstream::RecordingOptions options;
    options.scene.size = solstream::SetupSize::Large;
    options.scene.track = solstream::TrackShape::Circle;
    if (acceptAll)
        options.scene.status |= 0x1;
    options.durationS = seconds;
    options.rateHz = kRateHz;

    QElapsedTimer timer;
    if (!QFileInfo::exists(path)) {
        timer.start();
        if (solstream::writeRecording(path, options) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("generated %s in %.1f s\n", qPrintable(path), timer.elapsed() / 1000.0);
    }
    const qint64 fileBytes = QFileInfo(path).size();
    std::printf("input: %.0f s at %.0f Hz, large setup, %s, file %.1f MB\n", seconds, kRateHz,
                acceptAll ? "every epoch accepted" : "module status (0.2 s spacing applies)", fileBytes / 1e6);

    const double rssBefore = currentRssMb();
    SolutionModel model;
    UbxDecoder decoder(&model);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray chunk(int(kChunkBytes), '\0');
    const qint64 messagesAt2Min = qint64(120.0 * kRateHz);
    const qint64 messagesAt5Min = qint64(300.0 * kRateHz);
    double rssAt2Min = -1, rssAt5Min = -1;
    timer.start();
    for (;;) {
        const qint64 n = file.read(chunk.data(), kChunkBytes);
        if (n <= 0)
            break;
        decoder.feed(chunk.constData(), n);
        if (rssAt2Min < 0 && decoder.decodedMessages() >= messagesAt2Min)
            rssAt2Min = currentRssMb();
        if (rssAt5Min < 0 && decoder.decodedMessages() >= messagesAt5Min)
            rssAt5Min = currentRssMb();
    }
    const double decodeS = timer.nsecsElapsed() / 1e9;
    const double rssEnd = currentRssMb();
    const qint64 messages = decoder.decodedMessages();

    timer.start();
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {path});
    cat.waitForFinished(-1);
    const double catS = timer.nsecsElapsed() / 1e9;

    std::printf("messages decoded: %lld (dropped %lld), bytes per message: %.0f\n", messages,
                decoder.droppedMessages(), messages ? double(decoder.receivedBytes()) / messages : 0.0);
    std::printf("decode: %.2f s, %.0f messages/s, %.1f MB/s (one core)\n", decodeS, messages / decodeS,
                fileBytes / 1e6 / decodeS);
    std::printf("cat FILE > /dev/null: %.3f s, %.1f MB/s\n", catS, fileBytes / 1e6 / catS);
    std::printf("memory (MiB): before model %.1f, after 2 min %.1f, after 5 min %.1f, after %.0f min %.1f, "
                "peak rss %.1f\n",
                rssBefore, rssAt2Min, rssAt5Min, seconds / 60.0, rssEnd, peakRssMb());
    const double rate = messages / decodeS;
    const bool met = rate >= kBudgetTimesBaseline * baseline;
    std::printf("budget: at least %.0f messages/s (%.0f x %.0f at 38e52dd): %.0f messages/s, %.2f x: %s\n",
                kBudgetTimesBaseline * baseline, kBudgetTimesBaseline, baseline, rate, rate / baseline,
                met ? "within budget" : "OVER BUDGET");
    if (!keep)
        QFile::remove(path);
    return met ? 0 : 1;
}
