// The vision computer's two links end to end: odometry anchored to the GNSS
// solution that arrives on a solution link, camera images to a registered sink.
#include "net_fakes.h"
#include "positionBuffer.h"
#include "solution_stream.h"
#include "vision_stream.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>

namespace
{

constexpr int kBase = 91; // this binary's loopback addresses: 127.0.0.91 .. 93
constexpr int kWaitMs = 8000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLat = 48.137154, kLon = 11.576124;

QString noTable()
{
    return QStringLiteral("/nonexistent/ip_table.conf");
}

// Builds a solution epoch whose geodetic position and ECEF vector describe the same point. The
// latitude and longitude are the test's constants, so the first track point can be compared with
// them directly; only the heading varies between rows.
QByteArray gnssFrame(double headingDeg)
{
    const double a = 6378137.0, e2 = 0.0066943799901413165, h = 520.0;
    const double phi = kLat * kPi / 180, lam = kLon * kPi / 180;
    // Radius of curvature in the prime vertical. The z component below scales it by 1 - e2,
    // because the ellipsoid is flattened towards the poles.
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    solstream::SolutionEpoch e;
    e.systemId = 0;
    e.status = 0x1801;
    e.epoch = {2200, 1000.0};
    e.startTime = {2200, 900.0};
    e.latitude = kLat;
    e.longitude = kLon;
    e.height = h;
    e.ecef[0] = (n + h) * std::cos(phi) * std::cos(lam);
    e.ecef[1] = (n + h) * std::cos(phi) * std::sin(lam);
    e.ecef[2] = (n * (1 - e2) + h) * std::sin(phi);
    e.euler[0] = headingDeg;
    e.euler[1] = 0;
    e.euler[2] = 0;
    return solstream::solutionFrame(e);
}

// Steps are one second apart, counted from 1000. Only the forward distance changes, so any
// sideways movement in the track must come from the GNSS heading.
QByteArray visionFrame(int step, double metres)
{
    visstream::Solution s;
    s.seconds = 1000 + quint32(step);
    s.east = metres; // the vision frame's forward axis
    s.status = 1;
    return visstream::solutionFrame(s);
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Bitwise CRC-32 in the reflected form that PNG chunks use. The subtraction turns the low bit into
// a mask, all ones or all zeros, so the polynomial is applied only when a one is shifted out.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG header that announces a picture of side x side pixels.
QByteArray pngClaiming(quint32 side)
{
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png = encoded(tiny, "PNG");
    // Width is at bytes 16 to 19 and height at 20 to 23, both big-endian: 20000 is written as 00
    // 00 4E 20.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((side >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((side >> (24 - 8 * i)) & 0xFF);
    }
    // The header chunk's checksum covers its type and 13 data bytes, 12 to 28, and is stored at 29
    // to 32. Left stale, it would make the header itself invalid, and the size would not be what
    // is tested.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

// Peers for one solution link and both vision links. The tests construct it before the Network, so
// the listeners are already there when dialling starts.
struct Links {
    FakePeer gnss, image, odometry;
    Links()
    {
        gnss.listen(loopback(kBase), Network::kSolutionPort);
        image.listen(loopback(kBase + 2), Network::kVisionImagePort);
        odometry.listen(loopback(kBase + 2), Network::kVisionSolutionPort);
    }
};

} // namespace

class TestNetworkVision : public QObject
{
    Q_OBJECT

private slots:
    void odometryFollowsStraightLine_data();
    void odometryFollowsStraightLine();
    void imagesOnlyToRegisteredSink();
    void imageFormatsAndSizes_data();
    void imageFormatsAndSizes();
};

void TestNetworkVision::odometryFollowsStraightLine_data()
{
    QTest::addColumn<double>("heading");
    QTest::newRow("north") << 0.0;
    QTest::newRow("east") << 90.0;
    QTest::newRow("north-west") << -45.0;
}

void TestNetworkVision::odometryFollowsStraightLine()
{
    QFETCH(double, heading);
    Links links;
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(links.gnss.isConnected() && links.odometry.isConnected(), kWaitMs);
    PositionBuffer *track = net.getVisOdoBuffer();
    QVERIFY(track);

    // Without a GNSS solution the odometry has nothing to stand on.
    links.odometry.send(visionFrame(0, 0) + visionFrame(1, 1));
    // The frame counter shows that both frames were decoded, so the empty track means they were
    // left out, not that they are still on the way.
    QTRY_COMPARE_WITH_TIMEOUT(net.visionSolutionFrames(), qint64(2), kWaitMs);
    QCOMPARE(track->size(), 0);
    QSignalSpy updated(&net, &Network::tukUpdated);
    links.gnss.send(gnssFrame(heading));
    QVERIFY(updated.wait(kWaitMs));
    // The GNSS solution alone adds no point, and the two earlier odometry frames are not placed
    // afterwards.
    QCOMPARE(track->size(), 0);

    // Ten metres along the vision's forward axis, split across reads.
    QByteArray drive;
    // Eleven frames, from 0 to 10 m. The frame at 0 m lands on the GNSS position itself, which is
    // why the first point must equal kLat and kLon.
    for (int k = 0; k <= 10; ++k)
        drive += visionFrame(k, double(k));
    links.odometry.send(drive.left(1000));
    links.odometry.send(drive.mid(1000));
    QTRY_COMPARE_WITH_TIMEOUT(track->size(), 11, kWaitMs);

    const double phi = kLat * kPi / 180, a = 6378137.0, e2 = 0.0066943799901413165;
    // Turns degree differences back into metres with the meridian radius a(1 - e2)/w³ and the
    // prime vertical radius a/w. The 520 m height is left out: over 10 m it changes the result by
    // about 0.8 mm, well inside the 1 cm tolerance.
    const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const QVector<double> &lats = track->getLatitudes();
    const QVector<double> &lons = track->getLongitudes();
    QCOMPARE(lats[0], kLat);
    QCOMPARE(lons[0], kLon);
    for (int k = 0; k <= 10; ++k) {
        const double north = (lats[k] - kLat) * kPi / 180 * a * (1 - e2) / (w * w * w);
        const double east = (lons[k] - kLon) * kPi / 180 * a / w * std::cos(phi);
        // At heading -45, point 10 must lie about 7.07 m north and 7.07 m west, so east is
        // negative.
        QVERIFY2(std::fabs(north - k * std::cos(heading * kPi / 180)) < 0.01 &&
                     std::fabs(east - k * std::sin(heading * kPi / 180)) < 0.01,
                 qPrintable(QString("point %1: %2 N %3 E").arg(k).arg(north).arg(east)));
    }
    // The track's arrow reads the odometry heading.
    QVERIFY(track->getHeadingPtr());
    // The sign is kept: -45 must read -45, not 315.
    QVERIFY(std::fabs(*track->getHeadingPtr() - heading) < 1e-9);
}

void TestNetworkVision::imagesOnlyToRegisteredSink()
{
    Links links;
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(links.image.isConnected(), kWaitMs);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QByteArray frame = visstream::imageFrame(encoded(picture, "PNG"));

    FakeImageSink sink;
    net.registerRosImage(&sink);
    // Two halves of one frame must give exactly one image.
    links.image.send(frame.left(frame.size() / 2));
    links.image.send(frame.mid(frame.size() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(sink.images, 1, kWaitMs);
    QCOMPARE(sink.last.size(), QSize(64, 48));
    QCOMPARE(sink.last.pixelColor(10, 10), QColor(Qt::blue));

    // After the page is left nothing more arrives.
    net.resetRosImagePointer();
    links.image.send(frame);
    // Frames are counted even with no sink registered, so the counter tells when this one has been
    // handled. It starts from 1, the frame shown above.
    QTRY_COMPARE_WITH_TIMEOUT(net.cameraImageFrames(), qint64(2), kWaitMs);
    {
        FakeImageSink gone;
        net.registerRosImage(&gone);
    } // destroyed without unregistering
    // The registered sink no longer exists here; the frame must be counted without reaching it.
    links.image.send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(net.cameraImageFrames(), qint64(3), kWaitMs);
    QObject plain;
    net.registerRosImage(&plain); // not a sink: ignored
    links.image.send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(net.cameraImageFrames(), qint64(4), kWaitMs);
    // Three more frames have passed since the reset, and the first sink still holds its single
    // image.
    QCOMPARE(sink.images, 1);

    FakeImageSink again;
    net.registerRosImage(&again);
    links.image.send(frame);
    QTRY_COMPARE_WITH_TIMEOUT(again.images, 1, kWaitMs);
}

// An invalid QSize marks bytes that must not give a picture.
void TestNetworkVision::imageFormatsAndSizes_data()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("png") << encoded(picture, "PNG") << QSize(16, 16);
    QTest::newRow("jpeg") << encoded(picture, "JPEG") << QSize(16, 16);
    QTest::newRow("bmp is not taken") << encoded(picture, "BMP") << QSize();
    // Begins with the PNG signature but has no header chunk after it, so a check of the leading
    // bytes alone would let it through.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\nnot really") << QSize();
    // At four bytes a pixel this would need 1.6 GB, though the data itself is tiny.
    QTest::newRow("png of 20000 px per side") << pngClaiming(20000) << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
}

void TestNetworkVision::imageFormatsAndSizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    Links links;
    Network net(loopbackTable(kBase), noTable());
    QTRY_VERIFY_WITH_TIMEOUT(links.image.isConnected(), kWaitMs);
    FakeImageSink sink;
    net.registerRosImage(&sink);
    links.image.send(visstream::imageFrame(bytes));
    // The sink is called for refused bytes too, with a null image, so one wait serves both kinds
    // of row.
    QTRY_COMPARE_WITH_TIMEOUT(sink.images, 1, kWaitMs);
    QCOMPARE(sink.last.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(sink.last.size(), size);
}

QTEST_MAIN(TestNetworkVision)
#include "tst_network_vision.moc"
