/*
 * Collects one latitude/longitude track in two parallel vectors and keeps its bounding box up to
 * date as points arrive. A point passes the filters of add(), goes to the end of both vectors,
 * widens the box and is announced by signals, the map's one only while the track is visible. The
 * position getters read from the end of the vectors and answer NaN when there are too few points.
 */
#include "positionBuffer.h"

#include <QQmlEngine>

#include <cmath>
#include <limits>

#include "globals.h"

namespace {
// Bounds of an empty track: the minima start at +inf and the maxima at -inf, so the first point
// becomes both.
constexpr double kInf = std::numeric_limits<double>::infinity();
// One hour at the nominal epoch spacing, plus some slack.
const int kReservedTrackPoints =
    int(std::ceil(Globals::reservedPositionBufferInterval / Globals::nominalDeltaT)) + 100;
}  // namespace

PositionBuffer::PositionBuffer(QObject* parent)
    : QObject(parent), minLat(kInf), minLon(kInf), maxLat(-kInf), maxLon(-kInf)
{
    // Without this the QML engine may take a parentless object handed to it for its own and delete
    // it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    latitudes.reserve(kReservedTrackPoints);
    longitudes.reserve(kReservedTrackPoints);
}

PositionBuffer::~PositionBuffer() = default;

void PositionBuffer::setUpBuffer(const qint8* systemIdPtr_, const QString& name_, const double* headingPtr_)
{
    // Both pointers are kept and read later, so what they point to must outlive their use here.
    systemIdPtr = systemIdPtr_;
    headingPtr = headingPtr_;
    if (name != name_) {
        name = name_;
        emit nameChanged();
    }
}

void PositionBuffer::setMapSettings(const QColor& color, bool isVisibleInMap_, bool isHeadingDrawn_, bool isTracked_,
                                    bool isMatched_, qint8 drawOrder_)
{
    pathColor = color;
    isVisibleInMap = isVisibleInMap_;
    isHeadingDrawn = isHeadingDrawn_;
    isTracked = isTracked_;
    isMatched = isMatched_;
    drawOrder = drawOrder_;
    emit isHeadingDrawnChanged();
}

void PositionBuffer::add(double lat, double lon)
{
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return;
    // Only the newest point is compared: standing still adds nothing, coming back to an older
    // point does.
    if (!latitudes.isEmpty() && latitudes.last() == lat && longitudes.last() == lon)
        return;
    latitudes.append(lat);
    longitudes.append(lon);
    minLat = std::min(minLat, lat);
    maxLat = std::max(maxLat, lat);
    minLon = std::min(minLon, lon);
    maxLon = std::max(maxLon, lon);
    emit sizeChanged();
    if (isVisibleInMap)
        emit updatePathAndHeadingInMap(*this);
}

void PositionBuffer::clear()
{
    latitudes.clear();
    longitudes.clear();
    latitudes.reserve(kReservedTrackPoints);
    longitudes.reserve(kReservedTrackPoints);
    minLat = minLon = kInf;
    maxLat = maxLon = -kInf;
}

void PositionBuffer::changeVisibility()
{
    isVisibleInMap = !isVisibleInMap;
    emit isVisibleInMapChanged(*this);
}

QPointF PositionBuffer::getCurrentLatLon() const
{
    if (latitudes.isEmpty())
        return QPointF(qQNaN(), qQNaN());
    return QPointF(latitudes.last(), longitudes.last());
}

QPointF PositionBuffer::getPreviousLatLon() const
{
    const int n = latitudes.size();
    if (n < 2)
        return QPointF(qQNaN(), qQNaN());
    return QPointF(latitudes[n - 2], longitudes[n - 2]);
}

void PositionBuffer::setPathColor(const QColor& color)
{
    if (pathColor == color)
        return;
    pathColor = color;
    // pathColor has nameChanged as its notify signal too.
    emit nameChanged();
}

double PositionBuffer::getHeading() const { return headingPtr ? *headingPtr : qQNaN(); }

QString PositionBuffer::getLatitudeString() const
{
    return Globals::lastDoubleToString(latitudes, 8, QStringLiteral("°"));
}

QString PositionBuffer::getLongitudeString() const
{
    return Globals::lastDoubleToString(longitudes, 8, QStringLiteral("°"));
}
