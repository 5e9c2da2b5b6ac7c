/*
 * Checks the map maths with fixed numbers: conversion between latitude/longitude, a 256 x 256
 * global square and screen pixels, and the choice of round lengths for the grid and the scale bar.
 * Points carry latitude in x and longitude in y, while global y grows southwards. Table-driven
 * slots take their rows from the matching data slot, and the round trip feeds each conversion into
 * its inverse.
 */
#include <QtTest>

#include "mapProjection.h"

using namespace MapProjection;

class TestMapProjection : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its rows by the _data suffix, so both names must change together;
    // roundTrip has no such partner and runs once.
    void globalCoordinates_data();
    void globalCoordinates();
    void roundTrip();
    void gridSpacing_data();
    void gridSpacing();
    void scaleLength_data();
    void scaleLength();
};

void TestMapProjection::globalCoordinates_data()
{
    QTest::addColumn<QPointF>("latLon");
    QTest::addColumn<QPointF>("global");
    QTest::newRow("origin") << QPointF(0, 0) << QPointF(128, 128);
    QTest::newRow("north-east corner") << QPointF(85.05112878, 180) << QPointF(256, 0);
    QTest::newRow("south-west corner") << QPointF(-85.05112878, -180) << QPointF(0, 256);
}

void TestMapProjection::globalCoordinates()
{
    QFETCH(QPointF, latLon);
    QFETCH(QPointF, global);
    const QPointF g = latLonToGlobal(latLon);
    // The corner latitude is rounded to 8 decimals, so the result only comes close to 0 or 256 and
    // needs a tolerance.
    QVERIFY2(std::fabs(g.x() - global.x()) < 1e-6 && std::fabs(g.y() - global.y()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2").arg(g.x()).arg(g.y())));
}

void TestMapProjection::roundTrip()
{
    // Longitudes beyond the date line come back wrapped.
    const QPointF wrapped = globalToLatLon(QPointF(128 + kPixelsPerRadian * kPi * 190.0 / 180.0, 128));
    QVERIFY(std::fabs(wrapped.y() - (-170.0)) < 1e-9);
    QVERIFY(std::fabs(wrapped.x()) < 1e-9);

    // All inputs lie inside the square's latitude limit and within 180 degrees of longitude, so no
    // wrapping alters the value that comes back.
    for (double lat : {-80.0, -48.1, 0.0, 12.5, 48.137154, 84.9})
        for (double lon : {-179.5, -11.0, 0.0, 11.575382, 179.5}) {
            const QPointF back = globalToLatLon(latLonToGlobal(QPointF(lat, lon)));
            QVERIFY(std::fabs(back.x() - lat) < 1e-9);
            QVERIFY(std::fabs(back.y() - lon) < 1e-9);
        }

    // Pixels at zoom 37 exceed the int range and stay exact enough to come back.
    const QPointF centre = latLonToGlobal(QPointF(48.1, 11.5));
    // The 0.1 degrees of longitude span about 0.071 global units (256 * 0.1 / 360). The inverse
    // below must get the same centre, zoom and size.
    const QPointF far = globalToPixel(latLonToGlobal(QPointF(48.2, 11.6)), centre, kMaxZoom, 540, 540);
    QVERIFY(std::fabs(far.x()) > 2147483647.0);
    const QPointF again = globalToLatLon(pixelToGlobal(far, centre, kMaxZoom, 540, 540));
    QVERIFY(std::fabs(again.x() - 48.2) < 1e-9 && std::fabs(again.y() - 11.6) < 1e-9);
}

void TestMapProjection::gridSpacing_data()
{
    QTest::addColumn<double>("widthM");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("spacingM");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("unit");
    // Spacings are 1, 2 or 5 times a power of ten, the largest that still fits the zoom's minimum
    // count: 1300 / 200 = 6.5 fits, 1300 / 500 = 2.6 is below 3.
    QTest::newRow("zoom 16, 1300 m") << 1300.0 << 16 << true << 200.0 << 200.0 << "m";
    QTest::newRow("zoom 16, exactly 3 x 500 m") << 1500.0 << 16 << true << 500.0 << 500.0 << "m";
    QTest::newRow("zoom 1, whole world needs 11") << 4.2e7 << 1 << true << 2e6 << 2000.0 << "km";
    QTest::newRow("zoom 2 needs 5") << 4.2e7 << 2 << true << 5e6 << 5000.0 << "km";
    QTest::newRow("zoom 37, millimetres") << 0.003 << 37 << true << 0.001 << 0.1 << "cm";
    QTest::newRow("centimetres") << 0.5 << 30 << true << 0.1 << 10.0 << "cm";
    QTest::newRow("zero width") << 0.0 << 16 << false << 0.0 << 0.0 << "";
    QTest::newRow("negative width") << -5.0 << 16 << false << 0.0 << 0.0 << "";
    QTest::newRow("infinite width") << qInf() << 16 << false << 0.0 << 0.0 << "";
    QTest::newRow("NaN width") << qQNaN() << 16 << false << 0.0 << 0.0 << "";
    QTest::newRow("huge width") << 1e300 << 16 << true << 2e299 << 2e296 << "km";
}

void TestMapProjection::gridSpacing()
{
    QFETCH(double, widthM);
    QFETCH(int, zoom);
    QFETCH(bool, valid);
    QFETCH(double, spacingM);
    QFETCH(double, shown);
    QFETCH(QString, unit);
    // Qualified because the slot of the same name hides the namespace's function here.
    const GridSpacing g = MapProjection::gridSpacing(widthM, zoom);
    QCOMPARE(g.valid, valid);
    if (!valid)
        return;
    // The tolerance is relative because the expected spacings run from 0.001 to 2e299.
    QVERIFY2(std::fabs(g.spacingM - spacingM) <= 1e-9 * spacingM, qPrintable(QString::number(g.spacingM)));
    QVERIFY2(std::fabs(g.width - shown) <= 1e-9 * shown, qPrintable(QString::number(g.width)));
    QCOMPARE(g.unit, unit);
    QVERIFY(g.count >= minGridCount(zoom));
}

void TestMapProjection::scaleLength_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<double>("lengthM");
    QTest::addColumn<QString>("label");
    // Lengths round up to the next 1, 2 or 5 step, even when the lower one is nearer: 1234 gives
    // 2000, not 1000.
    QTest::newRow("160 m") << 160.0 << 200.0 << "200 m";
    QTest::newRow("67 m rounds up a decade") << 67.0 << 100.0 << "100 m";
    QTest::newRow("3.1 cm") << 0.031 << 0.05 << "5 cm";
    QTest::newRow("1234 m") << 1234.0 << 2000.0 << "2 km";
    QTest::newRow("490 km") << 4.9e5 << 5e5 << "500 km";
    QTest::newRow("4 mm") << 0.004 << 0.005 << "0.5 cm";
}

void TestMapProjection::scaleLength()
{
    QFETCH(double, metres);
    QFETCH(double, lengthM);
    QFETCH(QString, label);
    const ScaleLength s = MapProjection::scaleLength(metres);
    QVERIFY(s.valid);
    QVERIFY(std::fabs(s.lengthM - lengthM) <= 1e-9 * lengthM);
    QCOMPARE(s.label, label);
    QVERIFY(!MapProjection::scaleLength(qQNaN()).valid);
    QVERIFY(!MapProjection::scaleLength(0.0).valid);
}

// No application object is created, so the slots can't rely on an event loop.
QTEST_APPLESS_MAIN(TestMapProjection)
#include "tst_mapProjection.moc"
