/*
 * Compares the line rasteriser with QPainter, pixel by pixel. Each polyline is drawn twice under
 * the same clip: painted() lets QPainter do it, walked() has the walker turn it into runs and
 * fills these through a coverage mask. differences() then lists the pixels in which the two images
 * disagree, and a test passes when that list is empty. The polylines are hand-picked cases, seeded
 * random ones and a set of crossing curves that share one mask.
 */
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QtTest>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "lineRaster.h"

// Qt Test carries table values in QVariant, which needs the vector type declared before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace
{

constexpr int kWidth = 120;
constexpr int kHeight = 90;
const QColor kPen(200, 30, 40);

// QPainter's drawing of the polyline: an opaque 1-px pen without antialiasing, clipped.
QImage painted(const std::vector<QPointF> &points, const QRect &clip)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(clip);
    // Width 0 makes a cosmetic pen, which stays one pixel wide.
    painter.setPen(QPen(kPen, 0));
    painter.drawPolyline(points.data(), int(points.size()));
    return image;
}

QImage walked(const std::vector<QPointF> &points, const QRect &clip)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A clip may reach beyond the image or miss it altogether. The walker gets the common part; if
    // there is none, the image stays transparent, just as QPainter leaves it.
    const QRect area = clip & image.rect();
    if (area.isEmpty())
        return image;
    std::vector<LineRaster::Run> runs;
    LineRaster::Walker(area, image.rect(), true).polyline(points.data(), int(points.size()), runs);
    // The mask keeps its bits column by column, rounded up to whole 64-bit words: 90 rows take (90
    // + 63) / 64 = 2 words, so 120 columns take 240. The vector starts zeroed, which means nothing
    // is covered yet.
    const int columnWords = (kHeight + 63) / 64;
    std::vector<uint64_t> covered(size_t(kWidth * columnWords));
    // The stride is counted in pixels, hence the division by the four bytes of an ARGB32 pixel.
    const LineRaster::Target target{reinterpret_cast<unsigned *>(image.bits()), image.bytesPerLine() / 4,
                                    covered.data(), columnWords};
    // rgba() is not premultiplied while the image is. The two agree here because the pen is
    // opaque.
    LineRaster::fillUncovered(runs.data(), runs.size(), kPen.rgba(), target, area);
    return image;
}

// Gives one "x,y missing" or "x,y extra" for each pixel that differs, or an empty string for equal
// images. The word depends on the expected pixel alone, so a pixel drawn in both images but in
// different colours is listed as missing.
QString differences(const QImage &expected, const QImage &actual)
{
    QStringList list;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (expected.pixel(x, y) != actual.pixel(x, y))
                list << QStringLiteral("%1,%2 %3")
                            .arg(x)
                            .arg(y)
                            .arg(qAlpha(expected.pixel(x, y)) ? "missing" : "extra");
    return list.join(QStringLiteral("; "));
}

} // namespace

class TestLineRaster : public QObject
{
    Q_OBJECT
private slots:
    void setsThePixelsQPainterSets_data();
    void setsThePixelsQPainterSets();
    void randomPolylinesAsQPainterDrawsThem();
    void laterCurvesCoverEarlierOnes();
};

void TestLineRaster::setsThePixelsQPainterSets_data()
{
    QTest::addColumn<std::vector<QPointF>>("points");
    QTest::addColumn<QRect>("clip");
    const QRect all(0, 0, kWidth, kHeight);
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends of the first segment lie in pixel (10, 10), so it has no length in whole pixels.
    QTest::newRow("first segment below a pixel")
        << std::vector<QPointF>{{10.2, 10.2}, {10.3, 10.25}, {20.7, 15.3}} << all;
    QTest::newRow("short segment: the next starts where it did")
        << std::vector<QPointF>{{10.2, 10.2}, {10.9, 10.2}, {10.9, 10.7}, {11.1, 10.9}, {30.4, 12.2}} << all;
    QTest::newRow("end cap rounded back to the last pixel")
        << std::vector<QPointF>{{116.4, 20.98}, {116.4, 22.98}, {115.4, 22.98}} << all;
    QTest::newRow("reversal") << std::vector<QPointF>{{10.5, 10.5}, {30.5, 10.5}, {12.5, 10.6}, {40.2, 10.7}}
                              << all;
    QTest::newRow("same direction a pixel aside")
        << std::vector<QPointF>{{95.09, 11.87}, {71.58, -1.82}, {16.31, 12.99}} << all;
    QTest::newRow("closed")
        << std::vector<QPointF>{{71.33, 59.05}, {59.55, 10.94}, {71.52, 86.25}, {71.33, 59.05}} << all;
    QTest::newRow("one point") << std::vector<QPointF>{{40.5, 40.5}} << all;
    QTest::newRow("two equal points") << std::vector<QPointF>{{40.5, 40.5}, {40.5, 40.5}} << all;
    // The last point is far beyond the range of a 32-bit int, so converting it to whole pixels
    // before clipping would overflow.
    QTest::newRow("leaving the image")
        << std::vector<QPointF>{{-50, 30}, {60, -40}, {200, 80}, {-1e9, 1e12}} << all;
    QTest::newRow("clipped inside the image")
        << std::vector<QPointF>{{5.3, 80.1}, {60.7, 3.2}, {118.2, 70.4}, {30.5, 44.4}}
        << QRect(20, 10, 70, 50);
    QTest::newRow("infinite coordinates")
        << std::vector<QPointF>{{5, 5}, {inf, 40}, {60, 60}, {70, -inf}, {80, 20}} << all;
}

void TestLineRaster::setsThePixelsQPainterSets()
{
    QFETCH(std::vector<QPointF>, points);
    QFETCH(QRect, clip);
    const QImage expected = painted(points, clip);
    const QString diff = differences(expected, walked(points, clip));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestLineRaster::randomPolylinesAsQPainterDrawsThem()
{
    // The fixed seed makes the polylines repeat from run to run, so the number in a failure
    // message can be looked up again.
    std::mt19937 rng(11);
    auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto integer = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int n = 0; n < 3000; ++n) {
        // Two out of three polylines use the whole image as clip. The others get a random
        // rectangle that may stick out or miss the image: one at x = -10 with width 5 ends before
        // column 0.
        const QRect clip = integer(0, 2)
                               ? QRect(0, 0, kWidth, kHeight)
                               : QRect(integer(-10, 60), integer(-10, 50), integer(1, 100), integer(1, 80));
        // Positions on whole, half and 1/64 pixels as well as anywhere; steps of every size.
        const int grid = std::array<int, 4>{1, 2, 64, 0}[size_t(integer(0, 3))];
        // Snapping provokes ties in rounding: with grid 2, 10.3 becomes round(20.6) / 2 = 10.5.
        // Grid 0 leaves the value as it is and also avoids a division by zero.
        auto snap = [grid](double v) { return grid ? std::round(v * grid) / grid : v; };
        const double step = std::array<double, 4>{0.7, 2.5, 15, 80}[size_t(integer(0, 3))];
        std::vector<QPointF> points{{snap(uniform(-20, kWidth + 20)), snap(uniform(-20, kHeight + 20))}};
        // Zero to twelve points follow the first one, so polylines of a single point occur too.
        for (int i = integer(0, 12); i > 0; --i)
            points.push_back({snap(points.back().x() + uniform(-step, step)),
                              snap(points.back().y() + uniform(-step, step))});
        // About one in ten polylines returns to its start, where the cap of the last segment meets
        // the first pixel.
        if (integer(0, 9) == 0)
            points.push_back(points.front());
        const QString diff = differences(painted(points, clip), walked(points, clip));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("polyline %1: %2").arg(n).arg(diff)));
    }
}

void TestLineRaster::laterCurvesCoverEarlierOnes()
{
    // Curves filled last to first onto one coverage give the picture of drawing them first to last.
    const std::vector<std::vector<QPointF>> curves{
        {{5, 5}, {110, 80}}, {{5, 80}, {110, 5}}, {{60.5, 0}, {60.5, 89}, {20, 45.5}, {100, 45.5}}};
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    QImage expected(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        for (size_t i = 0; i < curves.size(); ++i) {
            painter.setPen(QPen(colors[i], 0));
            painter.drawPolyline(curves[i].data(), int(curves[i].size()));
        }
    }
    QImage actual(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    actual.fill(Qt::transparent);
    const int columnWords = (kHeight + 63) / 64;
    // One mask serves all curves and must outlive the loop: a pixel taken by a later curve is
    // marked there, and earlier curves then leave it alone.
    std::vector<uint64_t> covered(size_t(kWidth * columnWords));
    const LineRaster::Target target{reinterpret_cast<unsigned *>(actual.bits()), actual.bytesPerLine() / 4,
                                    covered.data(), columnWords};
    // Counts down without wrapping the unsigned index: the test sees 3, 2, 1, 0 while the body
    // runs with 2, 1, 0.
    for (size_t i = curves.size(); i-- > 0;) {
        std::vector<LineRaster::Run> runs;
        LineRaster::Walker(actual.rect(), actual.rect(), true)
            .polyline(curves[i].data(), int(curves[i].size()), runs);
        LineRaster::fillUncovered(runs.data(), runs.size(), colors[i].rgba(), target, actual.rect());
    }
    const QString diff = differences(expected, actual);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY(expected.pixel(60, 45) == QColor(Qt::blue).rgba()); // the crossing shows the last curve
}

QTEST_MAIN(TestLineRaster)
#include "tst_lineRaster.moc"
