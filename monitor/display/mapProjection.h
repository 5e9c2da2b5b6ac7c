#pragma once
#include <QPointF>
#include <QString>

#include <cmath>

// Spherical Web-Mercator helpers of the map view. "Global" coordinates are the
// pixels of the whole world at zoom 0 (256 x 256); latitude/longitude points are
// QPointF(latitude, longitude) in degrees.
namespace MapProjection
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kPixelsPerRadian = 256.0 / (2.0 * kPi); // k
constexpr double kEarthRadiusM = 6371000.0;              // R
constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 37;
constexpr int kMaxImageZoom = 22;
constexpr int kMaxResolutionPx = 540;

// a - b*floor(a/b), in [0, b).
double wrap(double a, double b);

QPointF latLonToGlobal(const QPointF &latLon);
QPointF globalToLatLon(const QPointF &global);

// Zoom 0 pixels to view pixels and back; the view has its centre at the given
// global point. Results are doubles: at zoom 37 they leave the int range.
QPointF globalToPixel(const QPointF &global, const QPointF &centreGlobal, int zoom, double width,
                      double height);
QPointF pixelToGlobal(const QPointF &pixel, const QPointF &centreGlobal, int zoom, double width,
                      double height);

// Least number of grid lines across the view at a zoom level.
int minGridCount(int zoom);

// The grid spacing for a view W metres wide: mantissa (1, 2 or 5) times 10^power,
// the first from 5*10^floor(log10 W) downwards that fits at least minGridCount
// times. valid is false for widths that are not positive and finite.
struct GridSpacing {
    bool valid = false;
    double mantissa = 0;
    int power = 0;
    double spacingM = 0;
    int count = 0;    // floor(W / spacing)
    double width = 0; // spacing in the unit below
    QString unit;     // "km", "m" or "cm"
};
GridSpacing gridSpacing(double metricWidthM, int zoom);

// The round length (1, 2 or 5 times a power of ten) of a scale bar that is
// about `metres` long, with its label ("200 m", "5 km", "50 cm").
struct ScaleLength {
    bool valid = false;
    double mantissa = 0;
    int power = 0;
    double lengthM = 0;
    QString label;
};
ScaleLength scaleLength(double metres);

} // namespace MapProjection
