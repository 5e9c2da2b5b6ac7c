// ubx_fuzz_seeds DIR: empties DIR and writes the fuzzer's starting inputs
// into it, one file per input, built by the stream builder so that they follow
// the stream as it is today: single frames of every message, a large setup
// near the length limit, and short mixed streams with junk between frames.
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <utility>
#include <vector>

#include "solution_stream.h"

using namespace solstream;

namespace {
std::vector<std::pair<QString, QByteArray>> seeds()
{
    std::vector<std::pair<QString, QByteArray>> out;
    SceneOptions small;
    for (int i = 0; i < 3; ++i) {
        small.systemId = quint8(i);
        small.track = i == 2 ? TrackShape::Circle : TrackShape::Straight;
        const QString n = QString::number(i);
        out.emplace_back("solution-" + n, solutionFrame(makeEpoch(small, i, 5.0)));
        out.emplace_back("baro-" + n, baroFrame(makeBaroEpoch(small, i, 5.0)));
        out.emplace_back("odo-" + n, odoFrame(makeOdoEpoch(small, i, 5.0)));
    }
    SceneOptions large;
    large.size = SetupSize::Large;
    out.emplace_back("solution-large", solutionFrame(makeEpoch(large, 0, 5.0)));
    out.emplace_back("update-time", updateTimeFrame({1.0, 2.0, 3.0}));
    out.emplace_back("other", frame(kIdOther, QByteArray(12, 'x')));
    out.emplace_back("message", messageFrame("x"));

    RecordingOptions rec;
    rec.durationS = 0.6;
    rec.rateHz = 5.0;
    rec.withBaroOdo = true;
    out.emplace_back("recording", recording(rec));

    small.systemId = 1;
    const QByteArray junk(37, '\x62');
    out.emplace_back("junk-between", junk + solutionFrame(makeEpoch(small, 0, 5.0)) + "\xB5\x62\x02" + junk +
                                         odoFrame(makeOdoEpoch(small, 0, 5.0)) + updateTimeFrame({4.0}));
    return out;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ubx_fuzz_seeds DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Inputs the last run added go too, so every run starts from the same set.
    if (dir.exists() && !dir.removeRecursively()) {
        std::fprintf(stderr, "ubx_fuzz_seeds: cannot empty %s\n", argv[1]);
        return 1;
    }
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "ubx_fuzz_seeds: cannot create %s\n", argv[1]);
        return 1;
    }
    const auto inputs = seeds();
    qint64 total = 0;
    for (const auto& [name, bytes] : inputs) {
        QSaveFile file(dir.filePath(name));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            std::fprintf(stderr, "ubx_fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        total += bytes.size();
    }
    std::printf("ubx_fuzz_seeds: %d inputs, %lld bytes in %s\n", int(inputs.size()), total, argv[1]);
    return 0;
}
