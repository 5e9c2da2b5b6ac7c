// The "VI" frame cutter and the anchoring of the vision odometry, without links.
#include "vision_stream.h"
#include "visionframe.h"
#include "visionodometry.h"

#include <QtTest>

#include <cmath>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Collects what a decoder hands out, so that a test can compare totals after feeding. Log lines
// are kept whole and in order, and count() matches the complete text, so a changed word in a
// message shows up as a count of 0.
struct Captured {
    int solutions = 0;
    int images = 0;
    QList<QByteArray> lines;
    QByteArray lastImage;
    VisionSolution lastSolution;
    int count(const QByteArray &line) const { return int(lines.count(line)); }
};

// The handlers hold a reference to c, so it must stay alive for as long as the decoder is fed.
// Attach before the first feed(), or early frames go uncounted.
void attach(VisionFrameDecoder &d, Captured &c)
{
    d.setSolutionHandler([&c](const VisionSolution &s) {
        ++c.solutions;
        c.lastSolution = s;
    });
    d.setImageHandler([&c](const QByteArray &bytes) {
        ++c.images;
        // Building from pointer and size makes a deep copy. Plain assignment could share storage
        // that the decoder reuses after the call.
        c.lastImage = QByteArray(bytes.constData(), bytes.size()); // only valid during the call
    });
    d.setLineWriter([&c](const QByteArray &line) { c.lines.append(line); });
}

// The time is fixed at 100 s. Tests that send a sequence overwrite seconds for each sample,
// because the odometry's interval rule depends on it.
visstream::Solution solutionAt(double east, quint8 status = 1)
{
    visstream::Solution s;
    s.seconds = 100;
    s.east = east;
    s.status = status;
    return s;
}

// WGS-84 geodetic -> ECEF
std::array<double, 3> toEcef(double latDeg, double lonDeg, double h)
{
    const double a = 6378137.0, e2 = 0.0066943799901413165;
    const double phi = latDeg * kPi / 180, lam = lonDeg * kPi / 180;
    // Radius of curvature across the meridian: equal to a at the equator, about 21 km larger at
    // the poles. The z component below scales it by 1 - e2 because the ellipsoid is flattened.
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    return {{(n + h) * std::cos(phi) * std::cos(lam), (n + h) * std::cos(phi) * std::sin(lam),
             (n * (1 - e2) + h) * std::sin(phi)}};
}

// A source that satisfies the conditions for anchoring; the fault test spoils one field at a time.
// The ECEF position and the track point describe the same place and must be changed together.
// Heading is in degrees, and the 520 m height enters only the ECEF position.
VisionAnchorSource sourceAt(double lat, double lon, double heading)
{
    VisionAnchorSource s;
    s.valid = true;
    s.epochValid = true;
    s.week = 2200;
    s.heading = heading;
    s.pitch = 0;
    s.roll = 0;
    s.ecef = toEcef(lat, lon, 520.0);
    s.hasTrackPoint = true;
    s.trackPoint = {lat, lon};
    return s;
}

// Encodes with the test's own writer and reads back with the decoder's parser, so the odometry
// tests work on values that went through the wire layout. parseSolution() gets a bare pointer
// without a length, so the payload must be complete.
VisionSolution parsed(const visstream::Solution &s)
{
    const QByteArray p = visstream::solutionPayload(s);
    return VisionFrameDecoder::parseSolution(p.constData());
}

} // namespace

// The macro specialises a template, so it has to stand outside the anonymous namespace and ahead
// of the first addColumn() that uses the type.
Q_DECLARE_METATYPE(QList<QByteArray>)

class TestVision : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row.
    // Rename both together, or the test loses its rows.
    void frames_data();
    void frames();
    void imageSplitAcrossReads();
    void floodOfGarbageStaysBounded();
    void straightLineTrack_data();
    void straightLineTrack();
    void statusSequence_data();
    void statusSequence();
    void reanchorsAtInterval();
    void noAnchorWithoutUsableSource_data();
    void noAnchorWithoutUsableSource();
};

// Each row gives the link type and the reads, then the expected totals in column order: solutions,
// images, checks, skip lines, and bytes still buffered after the last read.
void TestVision::frames_data()
{
    QTest::addColumn<bool>("imageLink");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("solutions");
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("skipLines");
    QTest::addColumn<int>("leftOver");

    const QByteArray sol = visstream::solutionFrame(solutionAt(1.5));
    const QByteArray img = visstream::imageFrame("picture");
    const QByteArray check = visstream::checkFrame();

    QTest::newRow("one solution") << false << QList<QByteArray>{sol} << 1 << 0 << 0 << 0 << 0;
    // The six junk bytes hold a doubled V and the beginning of a header that breaks off at the
    // real frame. The walk must resume early enough not to swallow the real frame's first bytes,
    // and it reports the junk with a single line.
    QTest::newRow("garbage before") << false << QList<QByteArray>{"xxVVI\x03" + sol} << 1 << 0 << 0 << 1 << 0;
    // The first cut falls inside the 8-byte header and the second inside the payload, so both
    // kinds of waiting are covered.
    QTest::newRow("split") << false << QList<QByteArray>{sol.left(5), sol.mid(5, 100), sol.mid(105)} << 1 << 0
                           << 0 << 0 << 0;
    QTest::newRow("two in one read") << false << QList<QByteArray>{sol + sol} << 2 << 0 << 0 << 0 << 0;
    QTest::newRow("lone empty check") << false << QList<QByteArray>{check} << 0 << 0 << 1 << 0 << 0;
    // The finished frame leaves the buffer, and the 50 bytes of the next one stay without being
    // reported as skipped.
    QTest::newRow("half frame waits")
        << false << QList<QByteArray>{sol + sol.left(50)} << 1 << 0 << 0 << 0 << 50;
    // A solution frame that cannot hold its fields is dropped, the next one found.
    QTest::newRow("short solution")
        << false
        << QList<QByteArray>{visstream::rawFrame(visstream::kIdSolution, 10, QByteArray(10, 'z')) + sol} << 1
        << 0 << 0 << 1 << 0;
    // A longer one is read by the layout and the walk continues at its end.
    QTest::newRow("long solution") << false
                                   << QList<QByteArray>{visstream::rawFrame(
                                                            visstream::kIdSolution, 320,
                                                            visstream::solutionPayload(solutionAt(2)) +
                                                                QByteArray(11, 'V')) +
                                                        check}
                                   << 1 << 0 << 1 << 0 << 0;
    // Each link accepts only its own kind of data frame. The foreign frame is passed over as junk
    // and costs one skip line in total, not one per byte.
    QTest::newRow("image id on solution link")
        << false << QList<QByteArray>{img + sol} << 1 << 0 << 0 << 1 << 0;
    QTest::newRow("image") << true << QList<QByteArray>{img} << 0 << 1 << 0 << 0 << 0;
    QTest::newRow("image check") << true << QList<QByteArray>{check + img} << 0 << 1 << 1 << 0 << 0;
    QTest::newRow("image shorter than header")
        << true << QList<QByteArray>{visstream::rawFrame(visstream::kIdImage, 5, "abcde") + img} << 0 << 1
        << 0 << 1 << 0;
    // Must not sit waiting for 4 GiB: drop and resynchronise at once.
    QTest::newRow("absurd image length")
        << true << QList<QByteArray>{visstream::rawFrame(visstream::kIdImage, 0xFFFFFFF0u, "abc") + img} << 0
        << 1 << 0 << 1 << 0;
    // The cap is 16 MiB, 16777216 bytes, and this header announces one more. The twelve bytes
    // supplied are enough for the image header, so the length alone is the reason to drop the
    // frame.
    QTest::newRow("image length just over cap")
        << true
        << QList<QByteArray>{visstream::rawFrame(visstream::kIdImage, 16 * 1024 * 1024 + 1,
                                                 QByteArray(12, 0)) +
                             img}
        << 0 << 1 << 0 << 1 << 0;
}

void TestVision::frames()
{
    QFETCH(bool, imageLink);
    QFETCH(QList<QByteArray>, reads);
    VisionFrameDecoder decoder(imageLink ? VisionFrameDecoder::Link::Image
                                         : VisionFrameDecoder::Link::Solution);
    Captured c;
    attach(decoder, c);
    for (const QByteArray &r : reads)
        decoder.feed(r);

    QTEST(c.solutions, "solutions");
    QTEST(c.images, "images");
    QTEST(c.count(imageLink ? "Check connection (Rovio image)." : "Check connection (Rovio solution)."),
          "checks");
    QTEST(c.count(imageLink ? "UBX decoding: skipped bytes (Rovio Image)."
                            : "UBX decoding: skipped bytes (Rovio Solution)."),
          "skipLines");
    QTEST(int(decoder.bufferedBytes()), "leftOver");
    // The handler gets the picture without the header in front of it. Rows that expect no image
    // have nothing to compare.
    if (c.images)
        QCOMPARE(c.lastImage, QByteArray("picture"));
}

void TestVision::imageSplitAcrossReads()
{
    VisionFrameDecoder decoder(VisionFrameDecoder::Link::Image);
    Captured c;
    attach(decoder, c);
    const QByteArray img = visstream::imageFrame(QByteArray(1000, 'p'));
    decoder.feed(img.left(400));
    QCOMPARE(c.images, 0);
    decoder.feed(img.mid(400));
    QCOMPARE(c.images, 1);
    // 1000 image bytes plus the 12-byte image header make 1012. The length is logged twice over
    // the two reads of this one frame, so that line does not count frames; the decode line does.
    QCOMPARE(c.count("lengthPayload: 1012"), 2);
    QCOMPARE(c.count("Decode Rovio image."), 1);

    // The solution fields come out where the layout puts them.
    VisionSolution s = parsed(visstream::withYaw(solutionAt(3.25, 7), 0.5));
    QCOMPARE(s.seconds, 100u);
    QCOMPARE(s.east, 3.25);
    QCOMPARE(s.status, quint8(7));
    // A yaw of 0.5 rad about the vertical axis gives a quaternion z part of sin(0.5 / 2), about
    // 0.247.
    QVERIFY(std::fabs(s.qz - std::sin(0.25)) < 1e-15);
}

void TestVision::floodOfGarbageStaysBounded()
{
    VisionFrameDecoder decoder(VisionFrameDecoder::Link::Image);
    Captured c;
    attach(decoder, c);
    // 10 MB of noise that keeps starting frame headers.
    QByteArray chunk;
    // 8192 headers of 8 bytes fill one 64 KiB read, each announcing 4294967295 payload bytes, far
    // over the cap.
    for (int i = 0; i < 65536 / 8; ++i)
        chunk.append("VI\x03\x05\xff\xff\xff\xff", 8);
    for (int i = 0; i < 160; ++i) {
        decoder.feed(chunk);
        // A complete header can be judged at once, so less than one header may remain. Waiting for
        // the announced payload would let the buffer grow with every read.
        QVERIFY2(decoder.bufferedBytes() < 8, qPrintable(QString::number(decoder.bufferedBytes())));
    }
    decoder.feed(visstream::imageFrame("ok"));
    QCOMPARE(c.images, 1);
}

void TestVision::straightLineTrack_data()
{
    QTest::addColumn<double>("heading"); // GNSS heading, degrees
    QTest::addColumn<double>("yaw");     // vision yaw at the anchor, rad
    QTest::newRow("north, aligned") << 0.0 << 0.0;
    QTest::newRow("east, aligned") << 90.0 << 0.0;
    // Here the vision frame moves about 0.54 m east and 0.84 m north per step, while the track
    // must go 0.87 m north and 0.5 m east. Only the rotation fixed at the anchor can turn one into
    // the other.
    QTest::newRow("rotated frames") << 30.0 << 1.0;
    QTest::newRow("south-west") << -120.0 << -2.0;
}

// The vision computer drives 10 m straight along its own x axis; the track
// must run 10 m along the GNSS heading from the anchor, point by point.
void TestVision::straightLineTrack()
{
    QFETCH(double, heading);
    QFETCH(double, yaw);
    const double lat0 = 48.137154, lon0 = 11.576124;
    const VisionAnchorSource source = sourceAt(lat0, lon0, heading);

    VisionOdometry odo;
    GeoPoint newest;
    bool haveNewest = false;
    const double a = 6378137.0, e2 = 0.0066943799901413165;
    const double phi = lat0 * kPi / 180;
    const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    // Radii that turn small angle differences into metres at this latitude: about 6371 km along
    // the meridian and 6390 km across it. East distances also need cos(phi), since the parallels
    // shrink towards the poles.
    const double meridian = a * (1 - e2) / (w * w * w), normal = a / w;

    for (int k = 0; k <= 10; ++k) {
        visstream::Solution v = visstream::withYaw(solutionAt(0), yaw);
        v.seconds = 100 + quint32(k);
        // The start at (5, -2, 1) is deliberately not the origin: only movement since the anchor
        // may count, so these offsets must cancel out.
        v.east = 5.0 + k * std::cos(yaw); // vision frame: east = x, north = y
        v.north = -2.0 + k * std::sin(yaw);
        v.up = 1.0;
        // There is no newest point before the anchor, hence the null pointer on the first step.
        // Later steps pass the previous result back in.
        const auto r = odo.process(parsed(v), source, haveNewest ? &newest : nullptr);
        QCOMPARE(r.outcome, k == 0 ? VisionOdometry::Outcome::Anchored : VisionOdometry::Outcome::Updated);
        QVERIFY(r.hasPoint);
        newest = r.point;
        haveNewest = true;

        const double north = (r.point.latitude - lat0) * kPi / 180 * meridian;
        const double east = (r.point.longitude - lon0) * kPi / 180 * normal * std::cos(phi);
        const double h = heading * kPi / 180;
        QVERIFY2(std::fabs(north - k * std::cos(h)) < 0.01 && std::fabs(east - k * std::sin(h)) < 0.01,
                 qPrintable(QString("step %1: north %2 east %3").arg(k).arg(north).arg(east)));
        // The vision yaw stays constant, so the heading must remain the one taken at the anchor,
        // including its sign: -120 is not turned into 240.
        QVERIFY(std::fabs(odo.heading() - heading) < 1e-9);
    }
}

void TestVision::statusSequence_data()
{
    using O = VisionOdometry::Outcome;
    // Outcomes are stored as int, so the enum needs no metatype of its own; the test casts the
    // result before comparing.
    QTest::addColumn<QVector<int>>("statuses");
    QTest::addColumn<QVector<int>>("outcomes");
    QTest::newRow("1,1,0,1") << QVector<int>{1, 1, 0, 1}
                             << QVector<int>{int(O::Anchored), int(O::Updated), int(O::Paused),
                                             int(O::Anchored)};
    // The first sample anchors even with status 0. The second 0 pauses, and the first 1 after that
    // anchors afresh instead of continuing the old track.
    QTest::newRow("bad first") << QVector<int>{0, 0, 1, 1}
                               << QVector<int>{int(O::Anchored), int(O::Paused), int(O::Anchored),
                                               int(O::Updated)};
    // A first status of 2 anchors as well, but the 1 after it is ignored and only the next 1
    // anchors again.
    QTest::newRow("odd status") << QVector<int>{2, 1, 1}
                                << QVector<int>{int(O::Anchored), int(O::Ignored), int(O::Anchored)};
}

void TestVision::statusSequence()
{
    QFETCH(QVector<int>, statuses);
    QFETCH(QVector<int>, outcomes);
    const VisionAnchorSource source = sourceAt(48.0, 11.0, 10.0);
    // One object takes the whole sequence, since each outcome depends on the samples before it.
    VisionOdometry odo;
    GeoPoint newest{48.0, 11.0};
    for (int i = 0; i < statuses.size(); ++i) {
        visstream::Solution v = solutionAt(i * 0.5, quint8(statuses[i]));
        v.seconds = 100 + quint32(i);
        QCOMPARE(int(odo.process(parsed(v), source, &newest).outcome), outcomes[i]);
    }
}

void TestVision::reanchorsAtInterval()
{
    VisionOdometry odo;
    odo.setResetInterval(30);
    GeoPoint newest{48.0, 11.0};
    int anchors = 0;
    for (int t = 0; t <= 70; ++t) {
        // The source moves on; each anchor must take its position of that moment.
        const VisionAnchorSource source = sourceAt(48.0 + t * 1e-5, 11.0, 0.0);
        visstream::Solution v = solutionAt(t * 0.1);
        v.seconds = 1000 + quint32(t);
        const auto r = odo.process(parsed(v), source, &newest);
        if (r.outcome == VisionOdometry::Outcome::Anchored) {
            ++anchors;
            QCOMPARE(r.point.latitude, 48.0 + t * 1e-5);
            // The comparison is strict: at an age of exactly 30 s the old anchor still holds, and
            // at 31 s it is replaced. Counting restarts there, which gives 0, 31 and 62; the next
            // would be 93, past the end of the loop.
            QVERIFY(t == 0 || t == 31 || t == 62);
        }
        newest = r.point;
    }
    QCOMPARE(anchors, 3);
}

// The numbers select the case in the switch of the test below, so keep both lists in step.
void TestVision::noAnchorWithoutUsableSource_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("source invalid") << 0;
    QTest::newRow("no heading") << 1;
    QTest::newRow("empty track") << 2;
    QTest::newRow("ecef not finite") << 3;
    QTest::newRow("track point not finite") << 4;
}

void TestVision::noAnchorWithoutUsableSource()
{
    QFETCH(int, fault);
    VisionAnchorSource source = sourceAt(48.0, 11.0, 10.0);
    switch (fault) {
    case 0:
        source.valid = false;
        break;
    case 1:
        source.heading = std::nan("");
        break;
    case 2:
        source.hasTrackPoint = false;
        break;
    case 3:
        // One bad component out of three is enough to refuse the source.
        source.ecef[1] = std::nan("");
        break;
    case 4:
        // Infinity rather than NaN, so a check for NaN alone would not pass this row.
        source.trackPoint.longitude = std::numeric_limits<double>::infinity();
        break;
    }
    VisionOdometry odo;
    const auto r = odo.process(parsed(solutionAt(1)), source, nullptr);
    QCOMPARE(r.outcome, VisionOdometry::Outcome::Ignored);
    QVERIFY(!r.hasPoint);
    // A refused sample must leave no half-made anchor behind; the next sample is then treated as
    // the first.
    QVERIFY(!odo.isInitialised());

    // As soon as the source is usable, the track starts on its position.
    const auto ok = odo.process(parsed(solutionAt(1)), sourceAt(48.0, 11.0, 10.0), nullptr);
    QCOMPARE(ok.outcome, VisionOdometry::Outcome::Anchored);
    QCOMPARE(ok.point.latitude, 48.0);
}

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow the class,
// because its Q_OBJECT sits in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVision)
#include "tst_vision.moc"
