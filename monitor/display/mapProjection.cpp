/*
 * Converts between latitude/longitude, zoom 0 world pixels and view pixels, and picks round
 * lengths for the grid and the scale bar. A point goes through latLonToGlobal and then
 * globalToPixel; pixelToGlobal and globalToLatLon lead back. gridSpacing and scaleLength both work
 * with a mantissa and a power of ten and share unitOf for the display unit. No state is kept
 * between calls.
 */
#include "mapProjection.h"

#include <QLocale>

namespace MapProjection
{

namespace
{

constexpr int kMaxSpacingSteps = 64; // far more than any finite width needs

double pow10(int p)
{
    return std::pow(10.0, p);
}

// The value of mantissa*10^power in the unit of its decade, as "km", "m" or "cm".
void unitOf(double mantissa, int power, double &value, QString &unit)
{
    // 5 with power 3 gives 5 km, 2 with power 2 gives 200 m, 5 with power -1 gives 50 cm.
    if (power > 2) {
        value = mantissa * pow10(power - 3);
        unit = QStringLiteral("km");
    } else if (power < 0) {
        value = mantissa * pow10(power + 2);
        unit = QStringLiteral("cm");
    } else {
        value = mantissa * pow10(power);
        unit = QStringLiteral("m");
    }
}

} // namespace

// Rounding down, not towards zero, brings negative values into range: wrap(-10, 360) is 350.
double wrap(double a, double b)
{
    return a - b * std::floor(a / b);
}

// Latitudes beyond about 85.05 degrees give y outside 0 to 256, and longitude is not wrapped.
QPointF latLonToGlobal(const QPointF &latLon)
{
    const double lat = latLon.x() * kPi / 180.0;
    const double lon = latLon.y() * kPi / 180.0;
    return QPointF(lon * kPixelsPerRadian + 128.0,
                   128.0 - kPixelsPerRadian * std::log(std::tan(lat / 2.0 + kPi / 4.0)));
}

QPointF globalToLatLon(const QPointF &global)
{
    const double lat =
        (2.0 * std::atan(std::exp((128.0 - global.y()) / kPixelsPerRadian)) - kPi / 2.0) * 180.0 / kPi;
    // The shift by 180 around the wrap yields -180 up to but excluding 180, so x = 256 gives -180.
    const double lon = wrap((global.x() - 128.0) / kPixelsPerRadian * 180.0 / kPi + 180.0, 360.0) - 180.0;
    return QPointF(lat, lon);
}

QPointF globalToPixel(const QPointF &global, const QPointF &centreGlobal, int zoom, double width,
                      double height)
{
    // A double power of two cannot overflow at high zoom as an int shift would.
    const double f = std::ldexp(1.0, zoom);
    return QPointF((global.x() - centreGlobal.x()) * f + width / 2.0,
                   (global.y() - centreGlobal.y()) * f + height / 2.0);
}

QPointF pixelToGlobal(const QPointF &pixel, const QPointF &centreGlobal, int zoom, double width,
                      double height)
{
    const double f = std::ldexp(1.0, -zoom);
    return QPointF((pixel.x() - width / 2.0) * f + centreGlobal.x(),
                   (pixel.y() - height / 2.0) * f + centreGlobal.y());
}

int minGridCount(int zoom)
{
    if (zoom <= 1)
        return 11;
    if (zoom <= 3)
        return 5;
    return 3;
}

GridSpacing gridSpacing(double metricWidthM, int zoom)
{
    GridSpacing g;
    if (!std::isfinite(metricWidthM) || metricWidthM <= 0.0)
        return g;
    // For 1200 m at zoom 10, three are needed: 5000, 2000, 1000 and 500 fit too seldom, 200 fits 6
    // times.
    const int needed = minGridCount(zoom);
    static constexpr double kMantissas[] = {5.0, 2.0, 1.0};
    int power = int(std::floor(std::log10(metricWidthM)));
    int m = 0;
    for (int step = 0; step < kMaxSpacingSteps; ++step) {
        const double spacing = kMantissas[m] * pow10(power);
        const double quotient = std::floor(metricWidthM / spacing);
        if (quotient >= needed) {
            g.valid = true;
            g.mantissa = kMantissas[m];
            g.power = power;
            g.spacingM = spacing;
            // Capped before the conversion, which is undefined for doubles outside the int range.
            g.count = quotient > 1e6 ? 1000000 : int(quotient);
            unitOf(g.mantissa, power, g.width, g.unit);
            return g;
        }
        if (++m == 3) {
            m = 0;
            --power;
        }
    }
    return g;
}

ScaleLength scaleLength(double metres)
{
    ScaleLength s;
    if (!std::isfinite(metres) || metres <= 0.0)
        return s;
    int power = int(std::floor(std::log10(metres)));
    const double q = metres / pow10(power);
    double mantissa;
    // Rounds up to the next step, even from an exact one: 130 m gives 200 m, 200 m gives 500 m,
    // 700 m gives 1 km.
    if (q >= 5.0) {
        ++power;
        mantissa = 1.0;
    } else {
        // q can fall just below 1 only through rounding in log10 or pow.
        mantissa = q < 1.0 ? 1.0 : q < 2.0 ? 2.0 : 5.0;
    }
    s.valid = true;
    s.mantissa = mantissa;
    s.power = power;
    s.lengthM = mantissa * pow10(power);
    double value;
    QString unit;
    unitOf(mantissa, power, value, unit);
    s.label = QStringLiteral("%1 %2").arg(QLocale::c().toString(value, 'g', 12), unit);
    return s;
}

} // namespace MapProjection
