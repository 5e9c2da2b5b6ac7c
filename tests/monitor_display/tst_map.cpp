/*
 * Checks what a map draws and how its view moves, mostly by reading single pixels. A test sets the
 * centre and zoom first, then takes track points from pixel positions through at(), because that
 * conversion depends on the current view; expectations can then be written in pixels of the 540 x
 * 540 view. Registering a track makes the map fill the track's pathImage, which the tests read
 * directly, while renderItem() gives the complete picture. The tests do not wait for imagery.
 */
#include <QtTest>

#include "globals.h"
#include "mapFixture.h"
#include "mapProjection.h"
#include "receiver.h"
#include "renderSupport.h"

using Reply = FakeStaticMapServer::Reply;

namespace
{

const QColor kPath(0, 226, 106);
const QPointF kMunich(48.137154, 11.575382);

int alphaAt(const QImage *image, int x, int y)
{
    return image->pixelColor(x, y).alpha();
}

// Counts pixels with any ink at all, however faint, so a result of 0 proves that nothing was drawn
// in the area. A null area stands for the whole image.
int opaquePixels(const QImage &image, const QRect &area = QRect())
{
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// Rows of the layer coloured across nearly the whole width, counted as separate lines.
int horizontalLines(const QImage &layer)
{
    // A row counts as full above nine tenths of the width, that is more than 486 of 540 pixels.
    // Adjacent full rows belong to one line, so a line two pixels thick is counted once.
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < layer.height(); ++y) {
        const bool full = opaquePixels(layer, QRect(0, y, layer.width(), 1)) > layer.width() * 9 / 10;
        if (full && !inLine)
            ++lines;
        inLine = full;
    }
    return lines;
}

} // namespace

class TestMap : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void trackPen_data();
    void trackPen();
    void staticTrackIsNeverJoined();
    void gridAndScaleBar();
    void gridAtEquatorUsesFullWidth();
    void headingPlacement_data();
    void headingPlacement();
    void headingIsNormalisedBeforeDrawing();
    void zoomLevelIsClamped_data();
    void zoomLevelIsClamped();
    void deepZoomClipsFarPoints();
    void matchMode_data();
    void matchMode();
    void trackModeKeepsNewestPointBehindMotion();
    void freeModeKeepsView();
    void referenceStation();
    void tracksOrderedAndForgotten();
};

void TestMap::init()
{
    // Qt Test calls init() before each test function and each data row. The flags are global, so
    // without this a test would start with whatever the one before it had left.
    Globals::plottedGnss.fill(true);
}

void TestMap::trackPen_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("thick");
    QTest::addColumn<bool>("dots");
    QTest::newRow("zoom 20: width 3, no dots") << 20 << true << false;
    QTest::newRow("zoom 21: thin, dots") << 21 << false << true;
}

void TestMap::trackPen()
{
    QFETCH(int, zoom);
    QFETCH(bool, thick);
    QFETCH(bool, dots);
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(zoom);
    PositionBuffer *track = f.addTrack(QStringLiteral("Currently Best Solution"), kPath);
    // The two points lie left and right of the centre on the same height, so the joining line runs
    // through pixel (270, 270).
    for (const QPointF &p : {f.at(200, 270), f.at(340, 270)})
        track->add(p.x(), p.y());
    f.map->registerPositionBuffer(track);
    const QImage *image = track->pathImage;
    QVERIFY(image && !image->isNull());

    // The line runs along y = 270.0, the border between rows 269 and 270. A thin pen therefore
    // covers row 270 by half, which is why the alpha is merely required to be above 0 while the
    // colour must match. A pen of width 3 reaches from 268.5 to 271.5 and covers row 268 by half,
    // alpha about 127, hence the limit of 100 in the next check.
    QVERIFY(near(image->pixelColor(270, 270).rgb(), kPath));
    QVERIFY(alphaAt(image, 270, 270) > 0);
    // One pixel beside the line's centre.
    QCOMPARE(alphaAt(image, 270, 268) > 100, thick);
    // Two pixels above the first point: inside a dot of radius 3*10^0.02, outside a 3-pixel round cap.
    QCOMPARE(alphaAt(image, 200, 267) > 100, dots);
    // The rendered map shows the track over the background.
    if (thick)
        QVERIFY(near(renderItem(*f.map).pixel(270, 270), kPath));
}

void TestMap::staticTrackIsNeverJoined()
{
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(20);
    PositionBuffer *track = f.addTrack(QStringLiteral("KF RTK Static"), kPath);
    // Taken as latitude and longitude at zoom 20, so the same place can be found again after the
    // zoom has changed.
    const QPointF first = f.at(200, 270);
    track->add(first.x(), first.y());
    f.map->registerPositionBuffer(track);
    QVERIFY(alphaAt(track->pathImage, 200, 270) > 200); // a single point is always marked

    const QPointF second = f.at(340, 270);
    track->add(second.x(), second.y());
    f.map->callUpdate();
    // Going to another zoom and back makes the map rebuild the track image from all points,
    // instead of adding to what is already there.
    f.map->setZoom(19);
    f.map->setZoom(20); // full redraw
    // With two points the mark of the single point is gone, there is no line between them, and
    // dots do not appear before zoom 21. The image must be completely empty.
    QCOMPARE(opaquePixels(*track->pathImage), 0);

    f.map->setZoom(21);
    f.map->setCentre(f.map->centre());
    // One zoom level deeper doubles the distances from the centre: x = 200 and x = 340 become
    // about 130 and 410.
    const QPointF a = f.map->latLonToPixel(first), b = f.map->latLonToPixel(second);
    QVERIFY(alphaAt(track->pathImage, int(a.x()), int(a.y())) > 200);
    QVERIFY(alphaAt(track->pathImage, int(b.x()), int(b.y())) > 200);
    // A joining line would pass through the midpoint, so even a trace of ink there fails the test.
    const QPointF mid = (a + b) / 2;
    QCOMPARE(alphaAt(track->pathImage, int(mid.x()), int(mid.y())), 0);
}

void TestMap::gridAndScaleBar()
{
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(16);
    QCOMPARE(f.map->gridWidth(), 200.0);
    QCOMPARE(f.map->gridWidthUnit(), QStringLiteral("m"));
    // The dark colour belongs to a map that has no satellite image; none has been waited for here.
    QCOMPARE(f.map->gridColor(), Globals::Colors::mapDarkGridColor);
    const QImage &grid = f.map->gridLayer();
    QVERIFY(horizontalLines(grid) >= 3);

    // The scale bar starts at the westernmost meridian and is 200 m long.
    const double x = f.map->scaleBarX();
    QVERIFY(x > 0 && x < 270);
    const QImage shown = renderItem(*f.map);
    const QColor orange(QStringLiteral("#ffa72a"));
    // Row 41 is the middle row of the bar, so the orange pixels counted along it give the bar's
    // length. The check that follows takes one column of the bar and expects all 7 rows from 38 to
    // 44 to be orange.
    const int barPixels = countPixels(shown, orange, 12, QRect(0, 41, shown.width(), 1));
    QCOMPARE(countPixels(shown, orange, 12, QRect(int(x) + 3, 38, 1, 7)), 7);
    const double latitude = f.map->pixelToLatLon(QPointF(x, 38)).x();
    // Degrees per pixel become radians, then shrink with the cosine of the latitude, and the
    // earth's radius turns them into metres. At about 1.59 m per pixel the 200 m bar is some 125
    // pixels long, and the tolerance of 4 m allows for about two and a half pixels.
    const double metresPerPixel = f.map->longitudeSpan() / 540.0 * MapProjection::kPi / 180.0 *
                                  std::cos(latitude * MapProjection::kPi / 180.0) *
                                  MapProjection::kEarthRadiusM;
    QVERIFY2(std::fabs(barPixels * metresPerPixel - 200.0) < 4.0, qPrintable(QString::number(barPixels)));
}

void TestMap::gridAtEquatorUsesFullWidth()
{
    MapFixture f; // zoom 1 at (0, 0): the view spans 85 S to 85 N
    QCOMPARE(f.map->zoomLevel(), 1);
    QCOMPARE(f.map->gridWidth(), 2000.0);
    QCOMPARE(f.map->gridWidthUnit(), QStringLiteral("km"));
}

void TestMap::headingPlacement_data()
{
    QTest::addColumn<double>("heading");
    // Covers headings in several quadrants as well as values outside one turn: 405 stands for 45,
    // -45 for 315 and 719 for 359.
    for (double h : {0.0, 45.0, 135.0, 225.0, 315.0, 405.0, -45.0, 719.0})
        QTest::newRow(qPrintable(QString::number(h))) << h;
}

void TestMap::headingPlacement()
{
    QFETCH(double, heading);
    MapFixture f;
    const QImage icon = f.map->headingIcon();
    const double h = Map::normalisedHeading(heading);
    QVERIFY(h >= 0.0 && h < 360.0);
    // transformed() enlarges the image to hold the turned icon and moves it back to the origin.
    // trueMatrix() includes that same shift, so it tells where a point of the icon ends up in the
    // rotated image.
    const QTransform rotation = QTransform().rotate(h);
    const QImage rotated = icon.transformed(rotation, Qt::SmoothTransformation);
    // Where the middle of the icon's base lands inside the rotated image.
    const QPointF base = QImage::trueMatrix(rotation, icon.width(), icon.height())
                             .map(QPointF(icon.width() / 2.0, icon.height()));
    const QPointF point(300.0, 200.0);
    // The raw heading goes in here, although the icon was turned by the normalised one, so the
    // placement has to cope with values such as 719 by itself.
    const QPoint topLeft = Map::headingIconTopLeft(icon.size(), rotated.size(), heading, point);
    const QPointF placedBase = QPointF(topLeft) + base;
    // The corner is a whole pixel and the size of the rotated image is rounded, so the base may
    // miss the point by a fraction of a pixel on either axis.
    QVERIFY2((placedBase - point).manhattanLength() < 3.0,
             qPrintable(QStringLiteral("%1,%2").arg(placedBase.x()).arg(placedBase.y())));
}

void TestMap::headingIsNormalisedBeforeDrawing()
{
    // The track keeps the address, not the value, so the variable is declared before the fixture
    // and outlives it. Writing to it is enough to change the arrow in the next rendering.
    double heading = 45.0;
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(19);
    PositionBuffer *track =
        f.addTrack(QStringLiteral("Currently Best Solution"), kPath, false, false, 5, &heading);
    const QPointF p = f.at(270, 270);
    track->add(p.x(), p.y());
    f.map->registerPositionBuffer(track);
    const QImage at45 = renderItem(*f.map);
    heading = 405.0;
    QCOMPARE(renderItem(*f.map), at45);
    heading = -315.0;
    QCOMPARE(renderItem(*f.map), at45);
    heading = qQNaN();
    // NaN means that no heading is known. This picture without an arrow is the reference for the
    // last check.
    const QImage none = renderItem(*f.map);
    QVERIFY(none != at45);
    // The third argument switches the arrow off. The pointer still leads to a valid 45 degrees
    // afterwards, so the setting alone must suppress it.
    track->setMapSettings(kPath, true, false, false, false, 5);
    heading = 45.0;
    QCOMPARE(renderItem(*f.map), none); // no arrow without a heading
}

void TestMap::zoomLevelIsClamped_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("expected");
    QTest::newRow("37") << 37 << 37;
    QTest::newRow("38") << 38 << 37;
    QTest::newRow("127") << 127 << 37;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-128") << -128 << 1;
    QTest::newRow("19") << 19 << 19;
}

void TestMap::zoomLevelIsClamped()
{
    QFETCH(int, written);
    QFETCH(int, expected);
    MapFixture f;
    // Starts from a level that is not among the expected ones, so a write that was ignored would
    // show up as 5.
    f.map->setZoom(5);
    QVERIFY(f.map->setProperty("zoomLevel", written));
    QCOMPARE(f.map->property("zoomLevel").toInt(), expected);
}

void TestMap::deepZoomClipsFarPoints()
{
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(37);
    PositionBuffer *track = f.addTrack(QStringLiteral("Currently Best Solution"), kPath);
    // About 7 km due east: some 10^13 pixels away at zoom 37.
    track->add(kMunich.x(), kMunich.y());
    track->add(kMunich.x(), kMunich.y() + 0.1);
    f.map->registerPositionBuffer(track);
    const QImage *image = track->pathImage;
    // The line lies on the border of rows 269 and 270, and its ink may fall into either, so the
    // stronger of the two counts.
    auto drawn = [&](int x) { return std::max(alphaAt(image, x, 269), alphaAt(image, x, 270)) > 60; };
    QVERIFY(drawn(400));
    QVERIFY(drawn(535));
    QVERIFY(!drawn(100));
    // Coordinates that overflowed on the way to the painter would leave strokes elsewhere in the
    // image; the rows above the line must stay empty.
    QCOMPARE(opaquePixels(*image, QRect(0, 0, 540, 260)), 0);
}

void TestMap::matchMode_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("zoomChanges");
    // The box has an extent and so determines a zoom level. A single point has none, and the zoom
    // must stay where it was.
    QTest::newRow("box") << QList<QPointF>{QPointF(48.10, 11.50), QPointF(48.11, 11.52)} << true;
    QTest::newRow("single point") << QList<QPointF>{QPointF(48.10, 11.50)} << false;
    // A latitude of 89.9 lies beyond the roughly 85 degrees that the view shows at zoom 1, so no
    // level can hold this box.
    QTest::newRow("box that fits nowhere")
        << QList<QPointF>{QPointF(-89.9, -170), QPointF(89.9, 170)} << true;
}

void TestMap::matchMode()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, zoomChanges);
    MapFixture f;
    f.map->setZoom(10);
    PositionBuffer *matched = f.addTrack(QStringLiteral("A"), kPath, false, true);
    PositionBuffer *other = f.addTrack(QStringLiteral("B"), Qt::red, false, false);
    for (const QPointF &p : points)
        matched->add(p.x(), p.y());
    other->add(10.0, 10.0); // not matched: must not widen the box
    f.map->registerPositionBuffer(matched);
    f.map->registerPositionBuffer(other);

    // Switching to this mode moves the view at once; no further point is needed.
    f.map->setReloadModus(Map::Match);
    const QPointF middle((matched->getMinLat() + matched->getMaxLat()) / 2,
                         (matched->getMinLon() + matched->getMaxLon()) / 2);
    QVERIFY(std::fabs(f.map->centre().x() - middle.x()) < 1e-9);
    QVERIFY(std::fabs(f.map->centre().y() - middle.y()) < 1e-9);
    if (!zoomChanges) {
        QCOMPARE(f.map->zoomLevel(), 10);
        return;
    }
    const int z = f.map->zoomLevel();
    QVERIFY(z >= 1 && z <= 37);
    const QPointF topLeft(matched->getMaxLat(), matched->getMinLon());
    const QPointF bottomRight(matched->getMinLat(), matched->getMaxLon());
    const QRectF view(0, 0, 540, 540);
    // Projects two opposite corners of the box at the given zoom around the centre the map has
    // chosen. If both are inside the view, so is the whole box.
    auto fits = [&](int zoom) {
        const QPointF c = MapProjection::latLonToGlobal(f.map->centre());
        return view.contains(
                   MapProjection::globalToPixel(MapProjection::latLonToGlobal(topLeft), c, zoom, 540, 540)) &&
               view.contains(MapProjection::globalToPixel(MapProjection::latLonToGlobal(bottomRight), c, zoom,
                                                          540, 540));
    };
    // The chosen level must be the deepest one that shows the whole box, unless 37 ends the range.
    // A box that does not fit even at zoom 1 is allowed to stay at zoom 1, and nothing more is
    // asked of it.
    if (z > 1 || fits(1)) {
        QVERIFY(fits(z));
        QVERIFY(z == 37 || !fits(z + 1));
    }
}

void TestMap::trackModeKeepsNewestPointBehindMotion()
{
    MapFixture f;
    PositionBuffer *track = f.addTrack(QStringLiteral("Currently Best Solution"), kPath, true, true);
    // Registered while still empty, so that adding the first point is what centres the view.
    f.map->registerPositionBuffer(track);
    track->add(kMunich.x(), kMunich.y()); // the first point centres the view at the standard zoom
    QCOMPARE(f.map->zoomLevel(), Globals::standardZoom);
    QVERIFY((f.map->latLonToPixel(kMunich) - QPointF(270, 270)).manhattanLength() < 0.01);

    f.map->setReloadModus(Map::Track);
    // Eastwards out of the view: the newest point goes to the western edge.
    const QPointF east = f.at(270 + 400, 270);
    track->add(east.x(), east.y());
    QVERIFY((f.map->latLonToPixel(east) - QPointF(0, 270)).manhattanLength() < 0.01);
    // Northwards out of the view: the newest point goes to the southern edge.
    const QPointF north = f.map->pixelToLatLon(f.map->latLonToPixel(east) + QPointF(0, -600));
    track->add(north.x(), north.y());
    const QPointF shown = f.map->latLonToPixel(north);
    QVERIFY2(std::fabs(shown.y() - 540) < 0.01 && std::fabs(shown.x() - 270) < 0.01,
             qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
    // A point inside the view only extends the track.
    const QPointF centre = f.map->centre();
    // Pixel (100, 400) is in view, so following the track must not move the map.
    const QPointF inside = f.at(100, 400);
    track->add(inside.x(), inside.y());
    QCOMPARE(f.map->centre(), centre);
}

void TestMap::freeModeKeepsView()
{
    MapFixture f;
    PositionBuffer *track = f.addTrack(QStringLiteral("Currently Best Solution"), kPath, true, true);
    f.map->registerPositionBuffer(track);
    track->add(kMunich.x(), kMunich.y());
    const QPointF centre = f.map->centre();
    // No mode has been set since the map was made. The point is 5000 pixels east of the centre and
    // thus far outside, yet the view may not follow it.
    const QPointF far = f.at(270 + 5000, 270);
    track->add(far.x(), far.y());
    QCOMPARE(f.map->centre(), centre);
    QCOMPARE(f.map->zoomLevel(), Globals::standardZoom);
    // The segment towards the far point is already in the track image.
    QVERIFY(alphaAt(track->pathImage, 500, 270) > 200);
    // The track begins at x = 270, so left of it there is nothing to draw.
    QCOMPARE(alphaAt(track->pathImage, 100, 270), 0);
}

void TestMap::referenceStation()
{
    MapFixture f;
    f.map->setCentre(kMunich);
    f.map->setZoom(16);
    // Serves as reference: whenever the station is hidden or has no position, the picture must be
    // equal to this one.
    const QImage without = renderItem(*f.map);
    Receiver station(quint8(0));
    station.isRefReceiver = true;
    station.posGeo = {kMunich.x(), kMunich.y(), 500.0};
    Receiver rover(quint8(1));
    // The rover lies 0.002 degrees further north, about 220 m or 140 pixels up. An icon drawn for
    // it would fall outside the area checked below, so the test also shows that a receiver that is
    // no reference station is left out.
    rover.posGeo = {kMunich.x() + 0.002, kMunich.y(), 500.0};
    f.map->setReceivers({&station, &rover});
    const QImage with = renderItem(*f.map);
    QVERIFY(with != without);
    // Only around the station's pixel shifted by the icon offset.
    const QPointF p = f.map->latLonToPixel(kMunich) + QPointF(-20.1, -11.1);
    // The station is at the centre, so the area starts at about (250, 259) and covers 60 x 40
    // pixels.
    const QRect iconArea(p.toPoint(), QSize(60, 40));
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                QVERIFY(iconArea.contains(x, y));
    f.map->setIsRefStationVisible(false);
    QCOMPARE(renderItem(*f.map), without);
    // A station without a position draws nothing.
    f.map->setIsRefStationVisible(true);
    // The map holds pointers to the receivers, so the changed position counts in the next
    // rendering. Visibility was switched back on first, which leaves the missing position as the
    // one reason to draw nothing.
    station.posGeo = {qQNaN(), qQNaN(), qQNaN()};
    QCOMPARE(renderItem(*f.map), without);
}

void TestMap::tracksOrderedAndForgotten()
{
    MapFixture f;
    // The cast succeeds if Map declares the interface to Qt's meta-object system; inheriting from
    // it would not be enough.
    QVERIFY(qobject_cast<MapSink *>(static_cast<QObject *>(f.map.get())));
    PositionBuffer *a = f.addTrack(QStringLiteral("a"), kPath, false, false, 5);
    PositionBuffer *b = f.addTrack(QStringLiteral("b"), kPath, false, false, 4);
    PositionBuffer *c = f.addTrack(QStringLiteral("c"), kPath, false, false, 6);
    QSignalSpy changed(f.map.get(), &Map::positionBufferListChanged);
    // Track a is registered twice. The second time must neither add an entry nor emit the signal,
    // hence three signals for four calls.
    for (PositionBuffer *t : {a, b, c, a})
        f.map->registerPositionBuffer(t);
    QCOMPARE(changed.count(), 3);
    auto names = [&] {
        QStringList list;
        for (const QVariant &v : f.map->positionBufferList())
            list << qobject_cast<PositionBuffer *>(v.value<QObject *>())->getName();
        return list;
    };
    // The list is sorted by draw order 4, 5, 6, not by the order of registration.
    QCOMPARE(names(), QStringList({"b", "a", "c"}));
    QVERIFY(a->pathImage && a->pathImage->size() == QSize(540, 540));

    // clearPositionBuffer empties every registered track.
    a->add(1, 2);
    emit f.map->clearPositionBuffer();
    QCOMPARE(a->size(), 0);

    // A track that goes away is dropped, not drawn from a dangling pointer.
    f.tracks[0].reset();
    QCOMPARE(names(), QStringList({"b", "c"}));
    renderItem(*f.map);
    f.map.reset();
    // The image belongs to the map, so a track that outlives the map must be left with a null
    // pointer.
    QCOMPARE(b->pathImage, nullptr);
}

QTEST_MAIN(TestMap)
#include "tst_map.moc"
