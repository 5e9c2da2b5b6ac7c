// vision_fuzz_seeds DIR: empties DIR and writes the vision target's starting
// inputs, built by the vision stream builder: solutions (a still start, a turn,
// a bad status), images, connection checks, and a mixed stream with junk and
// a false sync between frames.
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "vision_stream.h"

using namespace visstream;

namespace {
// Pairs of file name and content; names must differ, because main() would replace an earlier file
// with a later one of the same name.
std::vector<std::pair<QString, QByteArray>> seeds()
{
    std::vector<std::pair<QString, QByteArray>> out;
    QByteArray walk;
    for (int i = 0; i < 6; ++i) {
        Solution s = withYaw(Solution(), 0.2 * i);
        // Half-second steps: i = 3 gives 400001 s and 500000000 ns, that is 400001.5 s.
        s.seconds = 400000 + quint32(i / 2);
        s.nanoseconds = quint32(i % 2) * 500000000u;
        s.east = 0.8 * i;
        s.north = 0.3 * i;
        s.up = 0.01 * i;
        // The bad status comes fifth of six, so a good solution still follows it.
        s.status = i == 4 ? 2 : 1;
        walk += solutionFrame(s);
    }
    out.emplace_back("solutions", walk);
    out.emplace_back("solution-single", solutionFrame(Solution()));
    static const char picture[] = "\xFF\xD8\xFF\xE0 not quite a picture \xFF\xD9";
    // The size less one leaves out the literal's terminating zero byte.
    out.emplace_back("image", imageFrame(QByteArray(picture, int(sizeof picture) - 1)));
    out.emplace_back("check", checkFrame() + checkFrame("ping"));
    out.emplace_back("short-length", rawFrame(kIdSolution, 20, QByteArray(20, '\0')) + solutionFrame(Solution()));
    // Announces 2147483647 bytes but carries 16, so the frame never completes.
    out.emplace_back("image-long-length", rawFrame(kIdImage, 0x7FFFFFFF, QByteArray(16, 'x')));
    out.emplace_back("mixed", QByteArray("VIV\x03junk") + solutionFrame(withYaw(Solution(), 1.0)) + "VI\x03" +
                                  imageFrame("abc") + checkFrame() + solutionFrame(withYaw(Solution(), -1.0)));
    return out;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vision_fuzz_seeds DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // removeRecursively() deletes the directory itself too, so mkpath() has to create it again; a
    // directory that does not exist yet skips the removal.
    if ((dir.exists() && !dir.removeRecursively()) || !dir.mkpath(".")) {
        std::fprintf(stderr, "vision_fuzz_seeds: cannot empty %s\n", argv[1]);
        return 1;
    }
    const auto inputs = seeds();
    for (const auto& [name, bytes] : inputs) {
        QSaveFile file(dir.filePath(name));
        // QSaveFile writes to a temporary file and puts it under the final name only in commit(),
        // so a failed write leaves no partial input behind.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "vision_fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::printf("vision_fuzz_seeds: %d inputs in %s\n", int(inputs.size()), argv[1]);
    return 0;
}
