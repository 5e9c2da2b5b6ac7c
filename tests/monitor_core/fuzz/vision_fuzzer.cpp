// libFuzzer target for the vision computer's streams: each input goes through
// the framing of a solution link and of an image link, once whole and once in
// pieces (which must give the same frames: abort() otherwise); each solution
// then moves the odometry track, anchored to a plausible source and to one
// made of the input's own numbers, and each image goes to the picture decoder.
#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "fuzz_split.h"
#include "imagedecode.h"
#include "visionframe.h"
#include "visionodometry.h"

namespace {

constexpr size_t kMaxPieceBytes = 400;
constexpr int kMaxImageSidePx = 64;

struct Frames {
    std::vector<QByteArray> solutions; // bit images of the decoded fields
    std::vector<QByteArray> images;
};

QByteArray bits(const VisionSolution &s)
{
    QByteArray b;
    const auto put = [&b](const void *p, size_t n) { b.append(static_cast<const char *>(p), int(n)); };
    put(&s.seconds, sizeof s.seconds);
    put(&s.nanoseconds, sizeof s.nanoseconds);
    for (const double *d : {&s.east, &s.north, &s.up, &s.qx, &s.qy, &s.qz, &s.qw})
        put(d, sizeof *d);
    put(&s.status, sizeof s.status);
    return b;
}

Frames decode(VisionFrameDecoder::Link link, const uint8_t *data, const std::vector<size_t> &pieces,
              std::vector<VisionSolution> *solutions)
{
    Frames f;
    VisionFrameDecoder decoder(link);
    decoder.setLineWriter([](const QByteArray &) {});
    decoder.setSolutionHandler([&](const VisionSolution &s) {
        f.solutions.push_back(bits(s));
        if (solutions)
            solutions->push_back(s);
    });
    // Deep copy: the bytes are only valid inside the handler.
    decoder.setImageHandler([&](const QByteArray &image) { f.images.emplace_back(image.constData(), image.size()); });
    size_t at = 0;
    for (size_t len : pieces) {
        // An exact-size copy, so a read past the piece is caught.
        decoder.feed(QByteArray(reinterpret_cast<const char *>(data) + at, int(len)));
        at += len;
    }
    return f;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "vision_fuzzer: %s\n", what);
        std::abort();
    }
}

void checkResult(const VisionOdometry::Result &r)
{
    if (!r.hasPoint)
        return;
    check(std::isfinite(r.point.latitude) && std::isfinite(r.point.longitude), "a track point is not finite");
    check(std::fabs(r.point.latitude) <= 90 && std::fabs(r.point.longitude) <= 180,
          "a track point lies outside the globe");
}

// `checkPoints`: the source's own point is on the globe, so every track point must be.
void runOdometry(const std::vector<VisionSolution> &solutions, const VisionAnchorSource &source, int interval,
                 bool checkPoints)
{
    VisionOdometry odometry;
    odometry.setResetInterval(interval);
    GeoPoint newest;
    bool haveNewest = false;
    for (size_t i = 0; i < solutions.size(); ++i) {
        // Now and then the map clears the track.
        const bool cleared = i % 5 == 3;
        const VisionOdometry::Result r = odometry.process(solutions[i], source, haveNewest && !cleared ? &newest : nullptr);
        if (checkPoints)
            checkResult(r);
        if (r.hasPoint) {
            newest = r.point;
            haveNewest = true;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The odometry writes a line per anchoring; millions would bury the report.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDOUT_FILENO);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<size_t> whole{size};
    const std::vector<size_t> pieces = fuzzsplit::pieces(data, size, kMaxPieceBytes);

    std::vector<VisionSolution> solutions;
    const Frames solutionWhole = decode(VisionFrameDecoder::Link::Solution, data, whole, &solutions);
    const Frames solutionPieces = decode(VisionFrameDecoder::Link::Solution, data, pieces, nullptr);
    check(solutionWhole.solutions == solutionPieces.solutions, "solution link: frames depend on the split");
    check(solutionPieces.images.empty(), "solution link gave an image");

    const Frames imageWhole = decode(VisionFrameDecoder::Link::Image, data, whole, nullptr);
    const Frames imagePieces = decode(VisionFrameDecoder::Link::Image, data, pieces, nullptr);
    check(imageWhole.images == imagePieces.images, "image link: frames depend on the split");
    check(imagePieces.solutions.empty(), "image link gave a solution");
    for (const QByteArray &image : imageWhole.images) {
        const QImage picture = decodePngOrJpeg(image, kMaxImageSidePx);
        check(picture.isNull() || (picture.width() <= kMaxImageSidePx && picture.height() <= kMaxImageSidePx),
              "a picture larger than the bound was decoded");
    }

    // A module somewhere in Bavaria, its epoch and attitude known.
    VisionAnchorSource plausible;
    plausible.valid = true;
    plausible.epochValid = true;
    plausible.week = 2300;
    plausible.heading = 30;
    plausible.pitch = 1.5;
    plausible.roll = -2;
    plausible.ecef = {{4177669.0, 855106.0, 4728244.0}};
    plausible.hasTrackPoint = true;
    plausible.trackPoint = {48.137, 11.575};
    runOdometry(solutions, plausible, VisionOdometry::kDefaultResetIntervalS, true);

    // A source made of whatever numbers the first solution carries.
    if (!solutions.empty()) {
        const VisionSolution &s = solutions.front();
        VisionAnchorSource odd;
        odd.valid = true;
        odd.epochValid = (s.status & 1) != 0;
        odd.week = quint16(s.seconds);
        odd.heading = s.east;
        odd.pitch = s.north;
        odd.roll = s.up;
        odd.ecef = {{s.qx, s.qy, s.qz}};
        odd.hasTrackPoint = true;
        odd.trackPoint = {s.qw, s.east};
        runOdometry(solutions, odd, int(s.nanoseconds % 100), false);
    }
    return 0;
}
