// bench_kml: KML export of generated solution logs (large setup, 20 Hz) of
// 10 minutes and 1 hour, against `wc -l` on the same file in the same run.
// Every epoch is selected (rate text "5", status with bit 1), so each one
// becomes a path point and a marker: the most work per byte the export does.
//
//   bench_kml [seconds...]           default: 600 3600; logs go to /tmp
//   bench_kml --file LOG             measures an existing log instead
//   bench_kml --generate FILE SECS   (child) writes one log
//   bench_kml --convert FILE [OUT]   (child) converts it, prints its figures;
//                                    with OUT the KML is kept there
//
// Each conversion runs in a child process so that its peak memory is its own.
// Budget: the export takes at most 1.5 times as long as `wc -l` on the same
// log, and the converting process (which loads Qt Core only) peaks under
// 16 MB of RSS; the exit code is 1 when a log misses it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "kmlconversion.h"
#include "solution_stream.h"

namespace
{

constexpr double kRateHz = 20.0;
constexpr double kBudgetTimesWc = 1.5;
constexpr double kBudgetRssMb = 16.0;

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int generate(const QString &path, double seconds)
{
    solstream::RecordingOptions options;
    options.scene.size = solstream::SetupSize::Large;
    options.scene.track = solstream::TrackShape::Circle;
    options.scene.status = 0x1800 | 0x600 | 0x2;
    options.durationS = seconds;
    options.rateHz = kRateHz;
    const qint64 frames = solstream::writeRecording(path, options);
    std::printf("%lld\n", static_cast<long long>(frames));
    return frames < 0 ? 1 : 0;
}

double currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

// Converts `path` into `out` (removed afterwards unless `keep`) and prints
// seconds, peak RSS, RSS before the export (kB), epochs, points, markers,
// KML bytes and 1 for success.
int convert(const QString &path, QString out, bool keep)
{
    if (out.isEmpty())
        out = path + QStringLiteral(".kml");
    const long before = long(currentRssKb());
    QElapsedTimer timer;
    timer.start();
    const KmlConversionResult r = convertSolutionLogToKml(path, out, 5.0);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = peakRssKb();
    const qint64 kmlBytes = QFileInfo(out).size();
    if (!keep)
        QFile::remove(out);
    qint64 epochs = 0;
    {
        // Count the epochs afterwards (not timed, not in the peak): the
        // export itself reports points.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        KmlFrameScanner scanner(f, f.size());
        scanner.scan([&](const uchar *, int) { ++epochs; }, {});
    }
    std::printf("%.6f %ld %ld %lld %lld %lld %lld %d\n", seconds, peak, before, static_cast<long long>(epochs),
                static_cast<long long>(r.pathPoints), static_cast<long long>(r.markers),
                static_cast<long long>(kmlBytes), r.ok ? 1 : 0);
    return r.ok ? 0 : 1;
}

QByteArray runChild(const QStringList &args, double *seconds = nullptr)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    if (seconds)
        *seconds = timer.nsecsElapsed() / 1e9;
    return p.readAllStandardOutput().trimmed();
}

double timeWc(const QString &path)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess wc;
        QElapsedTimer timer;
        timer.start();
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        wc.waitForFinished(-1);
        best = qMin(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--generate"))
        return generate(args[1], args[2].toDouble());
    if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("--convert"))
        return convert(args[1], args.value(2), args.size() == 3);

    QList<double> durations;
    QString given; // a log to measure as it is
    if (args.size() == 2 && args[0] == QLatin1String("--file")) {
        given = args[1];
        durations = {0};
    } else {
        for (const QString &a : args)
            durations << a.toDouble();
        if (durations.isEmpty())
            durations = {600, 3600};
    }

    QTemporaryDir dir(QStringLiteral("/tmp/bench_kml_XXXXXX"));
    if (!dir.isValid())
        return 1;
    std::printf("KML export benchmark: large setup (4 receivers x 30 trackings, 40 satellites, 8 filters), "
                "%.0f Hz, rate text \"5\" (every epoch a point and a marker)\n",
                kRateHz);
    int rc = 0;
    for (double secs : durations) {
        QString log = given;
        if (given.isEmpty()) {
            log = dir.filePath(QStringLiteral("TUK_solution_%1s.bin").arg(secs));
            double genSeconds = 0;
            const QByteArray frames =
                runChild({QStringLiteral("--generate"), log, QString::number(secs)}, &genSeconds);
            std::printf("\ninput: %.0f s log, %s frames, %.1f MB (generated in %.1f s)\n", secs,
                        frames.constData(), QFileInfo(log).size() / 1e6, genSeconds);
        } else {
            std::printf("\ninput: %s, %.1f MB\n", qPrintable(log), QFileInfo(log).size() / 1e6);
        }
        const double mb = QFileInfo(log).size() / 1e6;

        const double wc = timeWc(log); // also brings the file into the page cache
        double best = 1e9;
        long rss = 0, before = 0;
        QList<QByteArray> fields;
        bool failed = false;
        for (int i = 0; i < 3 && !failed; ++i) {
            fields = runChild({QStringLiteral("--convert"), log}).split(' ');
            failed = fields.size() != 8 || fields[7] != "1";
            if (!failed) {
                best = qMin(best, fields[0].toDouble());
                rss = qMax(rss, fields[1].toLong());
                before = qMax(before, fields[2].toLong());
            }
        }
        if (failed) {
            std::printf("conversion failed\n");
            rc = 1;
            break;
        }
        const double epochs = fields[3].toDouble();
        std::printf("wc -l:      %.3f s (%.0f MB/s)\n", wc, mb / wc);
        std::printf("kml export: %.3f s (%.0f MB/s, %.0f epochs/s), %s points, %s markers, %.1f MB of KML\n",
                    best, mb / best, epochs / best, fields[4].constData(), fields[5].constData(),
                    fields[6].toDouble() / 1e6);
        const double timesWc = best / wc;
        const double rssMb = rss / 1024.0;
        const double exportMb = (rss - before) / 1024.0;
        const bool met = timesWc <= kBudgetTimesWc && rssMb < kBudgetRssMb;
        std::printf("            %.2f x wc -l (budget %.2f), peak RSS %.1f MB (budget < %.0f): %.1f MB before "
                    "the export (program and libraries), %.1f MB taken by it: %s\n",
                    timesWc, kBudgetTimesWc, rssMb, kBudgetRssMb, before / 1024.0, exportMb,
                    met ? "within budget" : "OVER BUDGET");
        if (!met)
            rc = 1;
        if (given.isEmpty())
            QFile::remove(log);
    }
    return rc;
}
