/*
 * Draws position tracks over a satellite image or a white ground, with a metric grid, heading
 * arrows, reference stations and a scale bar. The picture is kept as layers: background, grid and
 * one image per track, which paint() merely stacks. Centre, zoom and view size fix where a point
 * lands in every layer, so a change of view goes through update2(), which drops the old imagery,
 * schedules a download and redraws. A new track point normally adds just one segment through
 * updatePath(). A finished download passes handleFinishedDownload() before it reaches the
 * satellite layer.
 */
#include "map.h"

#include "imagedecode.h"

#include <QCursor>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

#include "globals.h"
#include "mapProjection.h"
#include "positionBuffer.h"
#include "receiver.h"

#ifndef ZELVO_STATICMAP_BASE_URL
#define ZELVO_STATICMAP_BASE_URL ""
#endif
#ifndef ZELVO_STATICMAP_KEY
#define ZELVO_STATICMAP_KEY ""
#endif

using namespace MapProjection;

// Shared by the Map objects of the program: a zoom found to have no imagery is remembered here by
// handleFinishedDownload(), and update2() then starts no download above it.
int Map::s_greatestSupportedZoom = 255;

namespace
{

constexpr int kNoZoomLimit = 255;
constexpr int kMaxDownloadIntervalMs = 60000;
// Bounds the loops in drawGrid(), whatever spacing and view they are given.
constexpr int kMaxGridLinesPerSide = 1000;
constexpr int kMeridianSegments = 100;
// Tracks are cut this far outside the view, so the cut ends and their round caps stay out of
// sight.
constexpr double kClipMarginPx = 16.0;
constexpr double kRefStationOffsetX = -20.1;
constexpr double kRefStationOffsetY = -11.1;
constexpr double kScaleBarY = 38.0;
// Below this distance between the last two points predict() takes no direction from them, since a
// small jitter would swing the view around.
constexpr double kMinPredictDistancePx = 10.0;
constexpr double kDecimatePx = 0.5; // points closer than this to the last drawn one add nothing visible
// drawPath() does not join the points of a track with this name by lines.
const QString kStaticTrackName = QStringLiteral("KF RTK Static");
const QColor kScaleBarColor(QStringLiteral("#ffa72a"));

bool nearlyEqual(double a, double b)
{
    // The absolute test serves values near zero, the relative one larger values: around 50 the
    // tolerance is 5e-11. match() uses this to tell a single point from an area.
    const double diff = std::fabs(a - b);
    return diff <= 1e-12 || diff <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

double sign(double v)
{
    return v < 0 ? -1.0 : 1.0;
}

// Liang-Barsky: clips the segment a-b to r; false when nothing of it is inside.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // t0 and t1 bound the part of the segment still inside, as fractions of its length. For x from
    // -10 to 30 against 0 to 20, the left edge raises t0 to 0.25 and the right edge lowers t1 to
    // 0.75, giving x from 0 to 20.
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either outside altogether or not limited
        // by it, and dividing by p would fail.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // Both new ends are computed from the old start, so it must be kept before a is overwritten.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

QImage loadIcon(const QString &path, double scaling, const QImage &fallback)
{
    QImage icon(path);
    // The fallback is returned at its own size; the scaling applies to a loaded icon.
    if (icon.isNull())
        return fallback;
    return icon.scaled(icon.size() * scaling, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Drawn stand-ins for when the page resources are not part of the program.
QImage fallbackHeadingIcon()
{
    QImage icon(18, 27, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(255, 255, 255));
    // The tip points up, which is heading 0, and drawHeading() turns the icon clockwise from
    // there.
    p.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(17.5, 26.5), QPointF(9, 20), QPointF(0.5, 26.5)}));
    return icon;
}

QImage fallbackRefStationIcon()
{
    QImage icon(40, 22, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(255, 80, 80));
    p.drawPolygon(QPolygonF({QPointF(20, 0.5), QPointF(31, 21.5), QPointF(9, 21.5)}));
    return icon;
}

} // namespace

Map::Map(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_apiKey(QStringLiteral(ZELVO_STATICMAP_KEY)),
      m_baseUrl(QUrl(QStringLiteral(ZELVO_STATICMAP_BASE_URL)))
{
    setFlag(ItemHasContents, true);
    // The item may still have no size here. newLayers() then leaves the layers null, and
    // updateSize() builds them once there is a width and a height.
    m_viewSize = QSize(int(std::lround(width())), int(std::lround(height())));
    m_tracks.reserve(9);
    m_headingIcon =
        loadIcon(QStringLiteral(":/images/heading.png"), Globals::scalingHeadingIcon, fallbackHeadingIcon());
    m_refStationIcon = loadIcon(QStringLiteral(":/images/refStation.png"), Globals::scalingRefStationIcon,
                                fallbackRefStationIcon());

    // One shot, restarted by each refresh that wants imagery, so a quick series of view changes
    // ends in a single request.
    m_downloadTimer.setSingleShot(true);
    m_downloadTimer.setInterval(kDownloadIntervalMs);
    connect(&m_downloadTimer, &QTimer::timeout, this, &Map::startSatelliteImageDownload);
    connect(m_network, &QNetworkAccessManager::finished, this, &Map::handleFinishedDownload);
    // Showing or hiding something changes no layer, so these signals need a repaint and not a
    // redraw.
    connect(this, &Map::gridVisibilityChanged, this, &Map::callUpdate);
    connect(this, &Map::isRefStationVisibleChanged, this, &Map::callUpdate);
    connect(this, &Map::isSatelliteImageVisibleChanged, this, &Map::callUpdate);
    connect(this, &QQuickItem::widthChanged, this, &Map::updateSize);
    connect(this, &QQuickItem::heightChanged, this, &Map::updateSize);
    newLayers();
    update2();
}

Map::~Map()
{
    // Must come before the abort below, because abort() makes the reply finish and the handler
    // would run on an object being destroyed.
    disconnect(m_network, nullptr, this, nullptr);
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The buffers are not owned by the map and can outlive it. Their pathImage points into a layer
    // that is about to be freed, so it has to be reset.
    for (TrackLayer &t : m_tracks) {
        t.buffer->disconnect(this);
        t.buffer->pathImage = nullptr;
    }
    // The override cursor belongs to the whole application and would otherwise stay after the map
    // is gone.
    if (m_cursorOverridden)
        QGuiApplication::restoreOverrideCursor();
}

// --- projection ---------------------------------------------------------

QPointF Map::latLonToGlobal(const QPointF &latLon) const
{
    return MapProjection::latLonToGlobal(latLon);
}

QPointF Map::globalToLatLon(const QPointF &point) const
{
    return MapProjection::globalToLatLon(point);
}

QPointF Map::latLonToPixel(const QPointF &latLon) const
{
    // Geographic points are passed as QPointF with latitude in x and longitude in y, here and in
    // the other methods.
    return globalToPixel(MapProjection::latLonToGlobal(latLon), MapProjection::latLonToGlobal(centre()),
                         m_zoom, m_viewSize.width(), m_viewSize.height());
}

QPointF Map::pixelToLatLon(const QPointF &pixel) const
{
    return MapProjection::globalToLatLon(pixelToGlobal(pixel, MapProjection::latLonToGlobal(centre()), m_zoom,
                                                       m_viewSize.width(), m_viewSize.height()));
}

double Map::latitudeSpan() const
{
    return pixelToLatLon(QPointF(0, 0)).x() - pixelToLatLon(QPointF(0, m_viewSize.height())).x();
}

double Map::longitudeSpan() const
{
    // The world is 256 pixels wide at zoom 0 and doubles per level. At zoom 2 a view of 512 pixels
    // spans 512 / 1024 * 360 = 180 degrees.
    return std::ldexp(1.0, -m_zoom - 8) * m_viewSize.width() * 360.0;
}

// --- properties ---------------------------------------------------------

void Map::setBaseUrl(const QUrl &url)
{
    m_baseUrl = url;
    // The limit was learned from the previous server and may not hold for this one.
    s_greatestSupportedZoom = kNoZoomLimit;
}

void Map::setApiKey(const QString &key)
{
    if (key == m_apiKey)
        return;
    m_apiKey = key;
    // Without a key nothing may be requested, so the pending timer and a running download are both
    // stopped. The update2() below also removes the image on show.
    if (m_apiKey.isEmpty()) {
        m_downloadTimer.stop();
        if (m_reply)
            emit abortDownload();
    }
    update2();
}

void Map::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    // Null selects the map's own manager again, so m_network can be used without a check.
    if (!manager)
        manager = &m_ownNetwork;
    if (manager == m_network)
        return;
    // Replies of the former manager must no longer reach handleFinishedDownload().
    disconnect(m_network, nullptr, this, nullptr);
    m_network = manager;
    connect(m_network, &QNetworkAccessManager::finished, this, &Map::handleFinishedDownload);
}

void Map::setType(const QString &type)
{
    if (type == m_type)
        return;
    m_type = type;
    emit typeChanged();
    update2();
}

void Map::setZoom(int level)
{
    level = std::clamp(level, kMinZoom, kMaxZoom);
    if (level == m_zoom)
        return;
    m_zoom = level;
    emit zoomChanged();
    update2();
}

void Map::setCentre(const QPointF &latLon)
{
    // A centre that is not finite would spoil every later projection, so the old one is kept.
    if (!std::isfinite(latLon.x()) || !std::isfinite(latLon.y()))
        return;
    m_centreLat = latLon.x();
    m_centreLon = latLon.y();
    update2();
}

void Map::setIsGridVisible(bool visible)
{
    if (visible == m_isGridVisible)
        return;
    m_isGridVisible = visible;
    // The repaint follows from this signal, which the constructor connects to callUpdate().
    emit gridVisibilityChanged();
}

void Map::setIsRefStationVisible(bool visible)
{
    if (visible == m_isRefStationVisible)
        return;
    m_isRefStationVisible = visible;
    emit isRefStationVisibleChanged();
}

void Map::setIsSatelliteImageVisible(bool visible)
{
    if (visible == m_isSatelliteImageVisible)
        return;
    m_isSatelliteImageVisible = visible;
    emit isSatelliteImageVisibleChanged();
    if (visible) // no image was fetched while it was hidden
        update2();
}

QVariantList Map::positionBufferList() const
{
    QVariantList list;
    for (const TrackLayer &t : m_tracks)
        list.append(QVariant::fromValue(static_cast<QObject *>(t.buffer)));
    return list;
}

void Map::callUpdate()
{
    update();
}

void Map::setCursorShape(int shape)
{
    if (shape < 0 || shape > Qt::LastCursor)
        return;
    const QCursor cursor{Qt::CursorShape(shape)};
    // Override cursors form a stack. Replacing the top one keeps the map at a single entry, which
    // the destructor's single restore removes.
    if (m_cursorOverridden) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        m_cursorOverridden = true;
    }
}

// --- tracks and receivers -------------------------------------------------

Map::TrackLayer *Map::findTrack(const PositionBuffer *buffer)
{
    for (TrackLayer &t : m_tracks)
        if (t.buffer == buffer)
            return &t;
    return nullptr;
}

PositionBuffer *Map::firstTrackedVisible() const
{
    // The tracks are in draw order, so with several candidates the one painted lowest is followed.
    for (const TrackLayer &t : m_tracks)
        if (t.buffer->getIsTracked() && t.buffer->getIsVisibleInMap())
            return t.buffer;
    return nullptr;
}

void Map::registerPositionBuffer(PositionBuffer *positionBuffer)
{
    // A second registration would double the layer and the connections below, and each new point
    // would be drawn twice.
    if (!positionBuffer || findTrack(positionBuffer))
        return;
    TrackLayer track;
    track.buffer = positionBuffer;
    // The image has its own heap object, so the pointer given to the buffer stays valid when
    // m_tracks moves its elements.
    track.image = std::make_unique<QImage>();
    if (!m_viewSize.isEmpty()) {
        *track.image = QImage(m_viewSize, QImage::Format_ARGB32_Premultiplied);
        track.image->fill(Qt::transparent);
    }
    positionBuffer->pathImage = track.image.get();
    // Keeps m_tracks sorted by draw order, which is the order paint() stacks them in. A track goes
    // in front of those of equal order: adding a 3 to 1, 3 gives 1, new 3, old 3, and the new one
    // is painted beneath.
    const auto at = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const TrackLayer &t) {
        return t.buffer->getDrawOrder() >= positionBuffer->getDrawOrder();
    });
    TrackLayer &added = *m_tracks.insert(at, std::move(track));
    connect(this, &Map::clearPositionBuffer, positionBuffer, &PositionBuffer::clear);
    connect(positionBuffer, &PositionBuffer::updatePathAndHeadingInMap, this, &Map::updatePath);
    connect(positionBuffer, &PositionBuffer::isVisibleInMapChanged, this, &Map::redrawPathLayer);
    connect(positionBuffer, &QObject::destroyed, this, &Map::forgetTrack);
    // A track that already has points shows them at once, not only from its next point on.
    if (positionBuffer->getIsVisibleInMap() && positionBuffer->size() > 0) {
        drawPath(added, 0);
        update();
    }
    emit positionBufferListChanged();
}

void Map::forgetTrack(QObject *buffer)
{
    // The buffer is already in its destructor when this runs, so its address is compared and none
    // of its methods are called.
    const auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [buffer](const TrackLayer &t) {
        return static_cast<QObject *>(t.buffer) == buffer;
    });
    if (it == m_tracks.end())
        return;
    // Frees the layer image as well. No pathImage needs a reset, since the buffer itself is going.
    m_tracks.erase(it);
    emit positionBufferListChanged();
    update();
}

void Map::registerReceiver(Receiver *receiver)
{
    if (!receiver)
        return;
    // The list holds guarded pointers, so an entry becomes null when its receiver is deleted and
    // drawRefStations() passes over it.
    for (const QPointer<Receiver> &r : m_receivers)
        if (r == receiver)
            return;
    m_receivers.emplace_back(receiver);
    update();
}

void Map::setReceivers(const std::vector<Receiver *> &receivers)
{
    m_receivers.clear();
    for (Receiver *r : receivers)
        if (r)
            m_receivers.emplace_back(r);
    update();
}

void Map::clearPath()
{
    // Wipes the drawn pixels, not the points: the buffers keep their data, and the next redraw()
    // brings the tracks back.
    for (TrackLayer &t : m_tracks)
        if (!t.image->isNull())
            t.image->fill(Qt::transparent);
    update();
}

void Map::updatePath(PositionBuffer &positionBuffer)
{
    TrackLayer *track = findTrack(&positionBuffer);
    if (!track || positionBuffer.size() == 0)
        return;
    // The first point of any track moves the view to it. zoom() ends in a full refresh, so there
    // is nothing left to draw here. The flag is set first because zoom() reads it.
    if (!m_firstPositionDrawn) {
        m_firstPositionDrawn = true;
        zoom(Globals::standardZoom, latLonToPixel(positionBuffer.getCurrentLatLon()));
        return;
    }
    const QPointF newest = latLonToPixel(positionBuffer.getCurrentLatLon());
    // The view is moved when the newest point has left it, not at every point, which saves a full
    // redraw and a new image each time.
    if (!m_visibleRect.contains(newest) && m_reloadModus != Free) {
        // The refresh redraws everything; without one the segment is drawn below.
        if (m_reloadModus == Track && positionBuffer.getIsTracked() && positionBuffer.size() > 1) {
            if (predict(&positionBuffer))
                return;
        } else if (m_reloadModus == Match && positionBuffer.getIsMatched()) {
            if (match())
                return;
        }
    }
    // Starting at the last index adds just the segment from the point before it to the layer.
    drawPath(*track, positionBuffer.size() - 1);
    update();
}

void Map::redrawPathLayer(PositionBuffer &positionBuffer)
{
    TrackLayer *track = findTrack(&positionBuffer);
    if (!track)
        return;
    // Hiding needs no drawing, since paint() skips the layer of a hidden track.
    if (positionBuffer.getIsVisibleInMap()) {
        bool refreshed = false;
        if (m_reloadModus == Track)
            refreshed = predict();
        else if (m_reloadModus == Match)
            refreshed = match();
        // While hidden the track got no segments; draw it whole unless a refresh did.
        if (!refreshed && !track->image->isNull()) {
            track->image->fill(Qt::transparent);
            drawPath(*track, 0);
        }
    }
    update();
}

// --- view modes -----------------------------------------------------------

void Map::setReloadModus(ReloadModus mode)
{
    m_reloadModus = mode;
    // The new mode takes effect at once and does not wait for the next point. Without a suitable
    // track the view stays as it is.
    if (mode == Match)
        match();
    else if (mode == Track)
        predict();
    emit reloadModusChanged();
}

bool Map::predict(PositionBuffer *track)
{
    // A caller can name the track to follow; otherwise the first tracked and visible one is taken.
    // False means that nothing was refreshed and the caller has to draw for itself.
    PositionBuffer *buffer = track ? track : firstTrackedVisible();
    if (!buffer || buffer->size() == 0)
        return false;
    const QPointF p = latLonToPixel(buffer->getCurrentLatLon());
    QPointF newCentre = p;
    if (buffer->size() > 1) {
        const QPointF d = p - latLonToPixel(buffer->getPreviousLatLon());
        if (std::hypot(d.x(), d.y()) >= kMinPredictDistancePx) {
            const double w = m_viewSize.width(), h = m_viewSize.height();
            // Moving more sideways than the view diagonal: the vertical edges limit the view.
            if (std::fabs(d.y()) * w < std::fabs(d.x()) * h)
                newCentre += QPointF(sign(d.x()) * w / 2.0, d.y() / std::fabs(d.x()) * w / 2.0);
            else
                newCentre += QPointF(d.x() / std::fabs(d.y()) * h / 2.0, sign(d.y()) * h / 2.0);
        }
    }
    // Converted with the old centre still in place, because the pixel refers to that view.
    const QPointF latLon = pixelToLatLon(newCentre);
    if (std::isfinite(latLon.x()) && std::isfinite(latLon.y())) {
        m_centreLat = latLon.x();
        m_centreLon = latLon.y();
    }
    update2();
    return true;
}

bool Map::match()
{
    // The limits start out infinite and stay so when no matched, visible track has an extent; the
    // finite check below then leaves the view alone.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minLat = inf, minLon = inf, maxLat = -inf, maxLon = -inf;
    for (const TrackLayer &t : m_tracks) {
        const PositionBuffer *b = t.buffer;
        if (!b->getIsMatched() || !b->getIsVisibleInMap())
            continue;
        minLat = std::min(minLat, b->getMinLat());
        minLon = std::min(minLon, b->getMinLon());
        maxLat = std::max(maxLat, b->getMaxLat());
        maxLon = std::max(maxLon, b->getMaxLon());
    }
    if (!std::isfinite(minLat) || !std::isfinite(minLon) || !std::isfinite(maxLat) || !std::isfinite(maxLon))
        return false;
    m_centreLat = (minLat + maxLat) / 2.0;
    m_centreLon = (minLon + maxLon) / 2.0;
    // A single point fits at any zoom, so the zoom the user has is kept.
    if (!(nearlyEqual(minLat, maxLat) && nearlyEqual(minLon, maxLon))) {
        const QPointF cg = MapProjection::latLonToGlobal(centre());
        const QPointF topLeft = MapProjection::latLonToGlobal(QPointF(maxLat, minLon));
        const QPointF bottomRight = MapProjection::latLonToGlobal(QPointF(minLat, maxLon));
        const double w = m_viewSize.width(), h = m_viewSize.height();
        // The two corners are enough, as the tracks lie between them. The test uses the new
        // centre, which must therefore be set before it.
        auto fits = [&](int z) {
            return m_visibleRect.contains(globalToPixel(topLeft, cg, z, w, h)) &&
                   m_visibleRect.contains(globalToPixel(bottomRight, cg, z, w, h));
        };
        int z = std::clamp(m_zoom, kMinZoom, kMaxZoom);
        // Searches from the current zoom for the closest one that still shows everything. If 15 is
        // the largest that fits, a start at 12 climbs and a start at 18 descends to it. The
        // smallest zoom is accepted even if it does not fit.
        if (fits(z)) {
            while (z < kMaxZoom && fits(z + 1))
                ++z;
        } else {
            while (z > kMinZoom && !fits(z))
                --z;
        }
        if (z != m_zoom) {
            // Set directly and not through setZoom(), whose own refresh would come on top of the
            // one below.
            m_zoom = z;
            emit zoomChanged();
        }
    }
    update2();
    return true;
}

void Map::zoom(int zoomLevel, const QPointF &center)
{
    const bool following = m_reloadModus == Track && m_firstPositionDrawn;
    // The argument is a pixel of the current view, so it has to be converted before the zoom
    // changes.
    QPointF target = pixelToLatLon(center);
    if (!std::isfinite(target.x()) || !std::isfinite(target.y()))
        target = this->centre();
    // Match chooses its own zoom and would override this one at its next refresh, so the map goes
    // to Free.
    if (m_reloadModus == Match) {
        m_reloadModus = Free;
        emit reloadModusChanged();
    }
    const int level = zoomLevel <= kMinZoom ? kMinZoom : std::min(zoomLevel, kMaxZoom);
    if (level != m_zoom) {
        m_zoom = level;
        emit zoomChanged();
    }
    // While a track is followed its position determines the centre, and predict() has already
    // refreshed. If it finds no track, the requested centre is used after all.
    if (following && predict())
        return;
    m_centreLat = level == kMinZoom ? 0.0 : target.x();
    m_centreLon = target.y();
    update2();
}

void Map::shift(const QPointF &difference)
{
    if (difference.isNull())
        return;
    setCursorShape(Qt::ClosedHandCursor);
    const QPointF mid(m_viewSize.width() / 2.0, m_viewSize.height() / 2.0);
    // The map follows the drag: in a view 800 wide, a drag of 50 to the right makes the place at x
    // = 350 the new centre, which moves the content 50 to the right.
    setCentre(pixelToLatLon(mid - difference));
}

// --- refresh and imagery ----------------------------------------------------

Map::View Map::currentView() const
{
    // Holds what an image request depends on. A copy taken at the request is compared when the
    // reply arrives, to recognise an image for a view already left.
    return View{m_centreLat, m_centreLon, m_zoom, m_scale, m_type};
}

void Map::update2()
{
    // Starting a running timer restarts it, so the download waits until the view has been still
    // for the whole interval.
    if (s_greatestSupportedZoom >= m_zoom && m_isSatelliteImageVisible && !m_apiKey.isEmpty())
        m_downloadTimer.start();
    // The image of the previous view must never show under this one.
    m_downloadedImage = QImage();
    if (!m_satelliteLayer.isNull())
        m_satelliteLayer.fill(Qt::white);
    // The dark grid suits the white ground that is left; handleFinishedDownload() switches to the
    // bright one along with the image.
    m_gridColor = Globals::Colors::mapDarkGridColor;
    redraw();
}

void Map::startSatelliteImageDownload()
{
    if (m_apiKey.isEmpty())
        return; // the service answers nothing without a key, and the view's position stays here
    // The previous download was too slow for the rate of changes. It is aborted and the wait
    // doubled up to the maximum, so 40000 becomes 60000 and not 80000. An interval of 0 would stay
    // 0 when doubled and becomes 500 instead.
    if (m_reply && !m_reply->isFinished()) {
        emit abortDownload();
        const int interval = m_downloadTimer.interval();
        m_downloadTimer.setInterval(interval < 1 ? 500 : std::min(interval * 2, kMaxDownloadIntervalMs));
        m_downloadTimer.start();
        return;
    }
    m_downloadTimer.setInterval(kDownloadIntervalMs);

    const int side = kMaxResolutionPx * m_scale;
    QUrl url(m_baseUrl);
    QString path = url.path();
    // Avoids a double slash: a base path of /tiles/ gives /tiles/maps/api/staticmap.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/maps/api/staticmap"));
    // Only the map type and the key are text; both are percent-encoded so neither can add query keys.
    const QString query = QStringLiteral("center=%1,%2&size=%3x%4&zoom=%5&scale=%6&maptype=%7&key=%8")
                              .arg(m_centreLat, 0, 'f', 12)
                              .arg(m_centreLon, 0, 'f', 12)
                              .arg(side)
                              .arg(side)
                              .arg(m_zoom)
                              .arg(m_scale)
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_type)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(m_apiKey)));
    // The query is already encoded. Type and key were inserted by one arg() call on purpose: a
    // type a/b is encoded as a%2Fb, and a further arg() would take its %2 for a place marker.
    url.setQuery(query, QUrl::StrictMode);

    // Must be recorded together with the request, since the view can change while the reply is on
    // its way.
    m_requestedView = currentView();
    m_reply = m_network->get(QNetworkRequest(url));
    connect(this, &Map::abortDownload, m_reply, &QNetworkReply::abort);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Map::updateDownloadProgress);
}

void Map::updateDownloadProgress(qint64 now, qint64 total)
{
    if (now > kMaxImageBytes || total > kMaxImageBytes) {
        // No map image is that large; stop paying for it.
        if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
            reply->abort();
        return;
    }
    // The total is -1 while the size is unknown, in which case no progress is reported. The test
    // also keeps 0 from being a divisor.
    if (total >= 1) {
        m_downloadProgress = double(now) / double(total);
        emit progressChanged();
    }
}

QImage Map::decodeImage(const QByteArray &bytes) const
{
    return decodePngOrJpeg(bytes, kMaxImageSidePx);
}

void Map::handleFinishedDownload(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->disconnect(this);
    disconnect(this, &Map::abortDownload, reply, nullptr);
    // This runs inside a signal about the reply, so it is deleted later, from the event loop.
    reply->deleteLater();
    // A reply that has been replaced by a newer request ends here and leaves the newer one's state
    // alone.
    if (reply != m_reply)
        return;
    // Cleared ahead of the early returns, so a failed download does not count as one in progress.
    m_reply = nullptr;

    // Failures, aborts and replies for a view no longer shown change nothing.
    if (reply->error() != QNetworkReply::NoError)
        return;
    if (!(m_requestedView == currentView()))
        return;
    // One byte more than allowed is enough to recognise an image that is too large, without
    // reading all of it.
    const QByteArray bytes = reply->read(qint64(kMaxImageBytes) + 1);
    if (bytes.size() > kMaxImageBytes)
        return;
    const QImage image = decodeImage(bytes);
    if (image.isNull())
        return;

    const int w = image.width(), h = image.height();
    // Three samples, the two upper corners and the middle of the bottom line, stand for the whole
    // image: if they are equal and not fully zero, it counts as a plate without imagery.
    const QRgb a = image.pixel(0, 0);
    const bool blank =
        a != 0 && image.pixel(w - 1, 0) == a && image.pixel(std::max(0, w / 2 - 1), h - 1) == a;
    if (blank || m_requestedView.zoom > kMaxImageZoom) {
        // A blank image at zoom 19 sets the limit to 18, so update2() starts no download at 19 or
        // above. The minimum keeps a lower limit found before.
        s_greatestSupportedZoom = std::min(s_greatestSupportedZoom, m_requestedView.zoom - 1);
        return;
    }
    // An image with content replaces a limit learned at a place with poorer coverage.
    s_greatestSupportedZoom = kMaxImageZoom;
    m_downloadedImage = image.convertToFormat(QImage::Format_ARGB8565_Premultiplied);
    updateSatelliteLayer();
    // Has to be set before redraw(), which paints the grid in this colour.
    m_gridColor = Globals::Colors::mapBrightGridColor;
    redraw();
}

void Map::updateSatelliteLayer()
{
    if (m_satelliteLayer.isNull())
        return;
    m_satelliteLayer.fill(Qt::white);
    if (m_downloadedImage.isNull())
        return;
    const QSize image = m_downloadedImage.size();
    // The view's size in image pixels, as the image holds m_scale pixels per view pixel.
    QSizeF wanted = QSizeF(m_viewSize) * m_scale;
    bool reduced = false;
    if (wanted.width() > image.width() || wanted.height() > image.height()) {
        const double factor = std::min(image.width() / wanted.width(), image.height() / wanted.height());
        wanted *= factor;
        reduced = true;
    }
    // The image is centred on the view's centre, so the middle part is cut out. For a view of 600
    // by 400, scale 2 and an image of 1280 by 1280, that is 1200 by 800 starting at (40, 240),
    // later scaled to 600 by 400.
    const QRect crop(int((image.width() - wanted.width()) / 2.0),
                     int((image.height() - wanted.height()) / 2.0), int(wanted.width()),
                     int(wanted.height()));
    QImage part = m_downloadedImage.copy(crop);
    if (reduced || m_scale > 1)
        part = part.scaled(m_viewSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&m_satelliteLayer);
    painter.drawImage(0, 0, part);
}

// --- layers -----------------------------------------------------------------

void Map::newLayers()
{
    // Null layers mark a view without a size; the drawing methods test for them.
    if (m_viewSize.isEmpty()) {
        m_satelliteLayer = QImage();
        m_gridLayer = QImage();
        return;
    }
    m_satelliteLayer = QImage(m_viewSize, QImage::Format_ARGB32_Premultiplied);
    m_satelliteLayer.fill(Qt::white);
    m_gridLayer = QImage(m_viewSize, QImage::Format_ARGB32_Premultiplied);
    m_gridLayer.fill(Qt::transparent);
    for (TrackLayer &t : m_tracks) {
        *t.image = QImage(m_viewSize, QImage::Format_ARGB32_Premultiplied);
        t.image->fill(Qt::transparent);
        // The image object is the same as before with new contents, so the buffer's pointer keeps
        // pointing at the current layer.
        t.buffer->pathImage = t.image.get();
    }
}

void Map::updateSize()
{
    const QSize size(int(std::lround(width())), int(std::lround(height())));
    // An item that collapses keeps its last view and layers.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The size comes first because the layers and the projection depend on it. The new layers are
    // empty, so the imagery is cut again from the stored image, without a new request, and then
    // grid and tracks are redrawn.
    m_viewSize = size;
    m_visibleRect = QRectF(0, 0, size.width(), size.height());
    newLayers();
    updateSatelliteLayer();
    redraw();
}

void Map::redraw()
{
    for (TrackLayer &t : m_tracks)
        if (!t.image->isNull())
            t.image->fill(Qt::transparent);
    if (!m_gridLayer.isNull())
        m_gridLayer.fill(Qt::transparent);
    // The scale bar is placed at the outermost western meridian, whose position is known once the
    // grid has been drawn.
    m_scaleBarX = drawGrid();
    // Hidden tracks keep an empty layer, which is why redrawPathLayer() has to draw them when they
    // are shown.
    for (TrackLayer &t : m_tracks)
        if (t.buffer->getIsVisibleInMap())
            drawPath(t, 0);
    update();
}

double Map::drawGrid()
{
    if (m_gridLayer.isNull())
        return 0.0;
    const double w = m_viewSize.width(), h = m_viewSize.height();
    const double latSpan = latitudeSpan();
    const double lonSpan = longitudeSpan();
    const double top = pixelToLatLon(QPointF(0, 0)).x();
    const double bottom = top - latSpan;
    // The width in metres is taken where the view is widest, at its latitude nearest the equator.
    // From 50 to 60 degrees north that is 50, with a cosine of 0.643; a view across the equator
    // uses 1.
    const double nearEquator = std::min(std::fabs(top), std::fabs(bottom));
    const double c = (top >= 0.0 && bottom <= 0.0) ? 1.0 : std::cos(nearEquator * kPi / 180.0);
    const double metricWidth = c * kEarthRadiusM * (lonSpan * kPi / 180.0);

    const GridSpacing g = gridSpacing(metricWidth, m_zoom);
    if (g.valid && (g.width != m_gridWidth || g.unit != m_gridWidthUnit)) {
        m_gridWidth = g.width;
        m_gridWidthUnit = g.unit;
        emit gridWidthChanged();
    }
    if (!g.valid)
        return 0.0;

    QPainter painter(&m_gridLayer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_gridColor, 0.5));
    const double s = g.spacingM;
    // An even count puts a line through the centre, an odd one puts the centre between two lines.
    // A count of 4 gives meridians at 0, ±1 and ±2 spacings, a count of 5 gives ±0.5, ±1.5 and
    // ±2.5.
    const bool odd = g.count % 2 == 1;
    const QPointF cg = MapProjection::latLonToGlobal(centre());
    auto toPixel = [&](double lat, double lon) {
        return globalToPixel(MapProjection::latLonToGlobal(QPointF(lat, lon)), cg, m_zoom, w, h);
    };

    // Parallels.
    const double dLat = s / kEarthRadiusM * 180.0 / kPi;
    auto parallel = [&](double lat) {
        const double y = toPixel(lat, m_centreLon).y();
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    };
    if (!odd)
        parallel(m_centreLat);
    for (int i = 0; i < kMaxGridLinesPerSide; ++i) {
        const double offset = (odd ? i + 0.5 : i + 1.0) * dLat;
        const double north = m_centreLat + offset, south = m_centreLat - offset;
        const bool northIn = north <= top && north >= bottom;
        const bool southIn = south <= top && south >= bottom;
        // The lines move outwards from the centre, so once both sides have left the view no later
        // one can be inside.
        if (!northIn && !southIn)
            break;
        if (northIn)
            parallel(north);
        if (southIn)
            parallel(south);
    }

    // Meridians bend so that their spacing stays s metres at every latitude.
    QPolygonF line(kMeridianSegments + 1);
    auto meridian = [&](double factor) {
        for (int k = 0; k <= kMeridianSegments; ++k) {
            const double phi = top - k * latSpan / kMeridianSegments;
            // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees a
            // line lies twice as many degrees from the centre as at the equator.
            const double dLon = factor * s / (kEarthRadiusM * std::cos(phi * kPi / 180.0)) * 180.0 / kPi;
            line[k] = toPixel(phi, m_centreLon + dLon);
        }
        const QPointF bottomPoint = line[kMeridianSegments];
        // Near a pole the cosine approaches zero and x grows without limit. Such a line is not
        // given to the painter.
        if (std::fabs(bottomPoint.x()) < 1e7 && std::fabs(line[0].x()) < 1e7)
            painter.drawPolyline(line);
        return bottomPoint.x();
    };
    double lastWesternX = 0.0;
    if (!odd)
        lastWesternX = meridian(0.0);
    const int pairs = std::min((g.count + 1) / 2, kMaxGridLinesPerSide);
    for (int j = 0; j < pairs; ++j) {
        const double factor = odd ? j + 0.5 : j + 1.0;
        meridian(factor);
        // The western line comes from the negative factor. The last pass leaves the outermost one,
        // which is returned for the scale bar.
        lastWesternX = meridian(-factor);
    }
    return lastWesternX;
}

void Map::drawPath(TrackLayer &track, int from)
{
    QImage *image = track.image.get();
    const PositionBuffer *buffer = track.buffer;
    const int n = buffer->size();
    // The layer has no pixels before the item has a size, and an empty buffer has no point to
    // start from.
    if (!image || image->isNull() || n == 0 || from >= n)
        return;
    from = std::max(from, 0);
    const QVector<double> &lats = buffer->getLatitudes();
    const QVector<double> &lons = buffer->getLongitudes();

    const bool dots = m_zoom > 20;
    // The dots grow slowly with the zoom, from 3 pixels at level 20 to about 3.14 at 21 and 3.29
    // at 22.
    const double radius = 3.0 * std::pow(10.0, (m_zoom - 20) * 0.02);
    // Where dots mark the points the line between them is thin; at lower zoom the line alone has
    // to be visible.
    const double penWidth = (n == 1 || m_zoom < 21) ? 3.0 : 0.5;
    const QColor color = buffer->getPathColor();
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, penWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(color);

    const double w = m_viewSize.width(), h = m_viewSize.height();
    const QPointF cg = MapProjection::latLonToGlobal(centre());
    const double f = std::ldexp(1.0, m_zoom);
    // The parts of the projection that are the same for all points are computed once, outside the
    // loop. A point equal to the centre lands at (w / 2, h / 2).
    const double offX = w / 2.0 - cg.x() * f, offY = h / 2.0 - cg.y() * f;
    auto pixel = [&](int i) {
        const QPointF g = MapProjection::latLonToGlobal(QPointF(lats[i], lons[i]));
        return QPointF(g.x() * f + offX, g.y() * f + offY);
    };
    // Includes the radius, so a dot whose centre is just outside still shows its visible part.
    const double margin = kClipMarginPx + radius;
    const QRectF clip = m_visibleRect.adjusted(-margin, -margin, margin, margin);
    const bool joined = buffer->getName() != kStaticTrackName;

    // Goes one point back, so the new segment starts where the drawn path ends. That point's dot
    // is already in the layer and is not painted again.
    const int start = from > 0 ? from - 1 : 0;
    QPointF prev = pixel(start);
    if (from == 0 && (dots || n == 1) && clip.contains(prev))
        painter.drawEllipse(prev, radius, radius);

    // Visible stretches of the track become one polyline each; points outside
    // the view are clipped, never handed to the painter.
    QPolygonF run;
    // Holds a point left out for being too close to the last one kept. It is added when the run
    // ends or leaves the view, so the line reaches the true last position.
    bool pending = false;
    QPointF pendingPoint;
    auto flush = [&] {
        if (pending)
            run << pendingPoint;
        pending = false;
        // A run of one point makes no line.
        if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };
    for (int i = start + 1; i < n; ++i) {
        const QPointF cur = pixel(i);
        if (joined) {
            const bool prevIn = clip.contains(prev), curIn = clip.contains(cur);
            if (prevIn && curIn) {
                if (run.isEmpty())
                    run << prev;
                // Measured from the last point kept, not the last one seen, so slow movement adds
                // up: with steps of 0.2 pixels the points at 0.2 and 0.4 are held back and the one
                // at 0.6 is drawn.
                const QPointF d = cur - run.last();
                if (std::fabs(d.x()) + std::fabs(d.y()) < kDecimatePx) {
                    pending = true;
                    pendingPoint = cur;
                } else {
                    run << cur;
                    pending = false;
                }
            } else {
                QPointF a = prev, b = cur;
                // At least one end is outside, but the segment may still cross the view, so its
                // visible part is kept.
                if (clipSegment(a, b, clip)) {
                    // The track comes in from outside: the former run is finished and a new one
                    // starts at the border, or a false line would join the two.
                    if (!prevIn) {
                        flush();
                        run << a;
                    } else if (run.isEmpty()) {
                        run << a;
                    } else if (pending) {
                        run << pendingPoint;
                        pending = false;
                    }
                    // The cut end lies on the border when the track leaves, which closes the run.
                    run << b;
                    if (!curIn)
                        flush();
                } else {
                    flush();
                }
            }
        }
        if (dots && clip.contains(cur))
            painter.drawEllipse(cur, radius, radius);
        prev = cur;
    }
    flush();
}

// --- paint ------------------------------------------------------------------

double Map::normalisedHeading(double heading)
{
    // fmod keeps the sign: 725 gives 5, while -30 stays -30 and becomes 330 below.
    // headingIconTopLeft() relies on the range from 0 up to but not including 360 to choose its
    // quadrant.
    double h = std::fmod(heading, 360.0);
    if (h < 0.0)
        h += 360.0;
    if (h >= 360.0) // -1e-20 + 360 rounds to 360
        h = 0.0;
    return h;
}

QPoint Map::headingIconTopLeft(const QSize &iconSize, const QSize &rotatedSize, double heading,
                               const QPointF &point)
{
    const double h = normalisedHeading(heading);
    const double a = h * kPi / 180.0;
    const double half = iconSize.width() / 2.0;
    const double W = rotatedSize.width(), H = rotatedSize.height();
    double dx, dy;
    // The middle of the unturned icon's bottom edge is to sit on the point, so the arrow lies
    // ahead of it. Each branch finds that spot within the larger turned image. An 18 by 27 icon at
    // heading 90 becomes 27 by 18, and dx = 0, dy = 9 is the middle of its left side.
    if (h < 90.0) {
        dx = half * std::cos(a);
        dy = H - std::fabs(half * std::sin(a));
    } else if (h < 180.0) {
        dx = -half * std::cos(a);
        dy = half * std::sin(a);
    } else if (h < 270.0) {
        dx = W + half * std::cos(a);
        dy = -half * std::sin(a);
    } else {
        dx = W - half * std::cos(a);
        dy = H - std::fabs(half * std::sin(a));
    }
    return QPoint(int(point.x() - dx), int(point.y() - dy));
}

void Map::drawHeading(QPainter &painter, const PositionBuffer &track) const
{
    const double heading = track.getHeading();
    // A heading that is NaN means that none is known yet, so no arrow is drawn.
    if (!std::isfinite(heading) || track.size() == 0 || m_headingIcon.isNull())
        return;
    const QPointF p = latLonToPixel(track.getCurrentLatLon());
    // Width plus height is more than the turned icon can extend from the point, so an arrow partly
    // in view is still drawn, and one far outside is spared the rotation.
    const double reach = m_headingIcon.width() + m_headingIcon.height();
    if (!m_visibleRect.adjusted(-reach, -reach, reach, reach).contains(p))
        return;
    const double h = normalisedHeading(heading);
    const QImage rotated = m_headingIcon.transformed(QTransform().rotate(h), Qt::SmoothTransformation);
    painter.drawImage(headingIconTopLeft(m_headingIcon.size(), rotated.size(), h, p), rotated);
}

void Map::drawRefStations(QPainter &painter) const
{
    const double reach = m_refStationIcon.width() + m_refStationIcon.height() + 32.0;
    const QRectF area = m_visibleRect.adjusted(-reach, -reach, reach, reach);
    for (const QPointer<Receiver> &receiver : m_receivers) {
        // The guarded pointer is null once the receiver has been deleted.
        if (!receiver || !receiver->isRef())
            continue;
        const QPointF latLon = receiver->getLatLon();
        if (!std::isfinite(latLon.x()) || !std::isfinite(latLon.y()))
            continue;
        const QPointF p = latLonToPixel(latLon);
        if (area.contains(p))
            painter.drawImage(p + QPointF(kRefStationOffsetX, kRefStationOffsetY), m_refStationIcon);
    }
}

void Map::drawScale(QPainter &painter, double x, double y) const
{
    const double w = m_viewSize.width();
    const double lonSpan = longitudeSpan();
    if (w <= 0.0 || lonSpan <= 0.0)
        return;
    const double reference = w / 8.0;
    // Metres per pixel depend on latitude, so the bar is computed for the latitude at which it is
    // drawn.
    const double phi = pixelToLatLon(QPointF(x, y)).x() * kPi / 180.0;
    const double metres = (lonSpan / w) * reference * kPi / 180.0 * std::cos(phi) * kEarthRadiusM;
    const ScaleLength s = scaleLength(metres);
    if (!s.valid)
        return;
    // Turns the chosen length back into pixels. If the reference of 100 pixels covers 130 m and
    // the length is 100 m, the bar is about 77 pixels long.
    const double barWidth = s.lengthM / (std::cos(phi) * kEarthRadiusM) * 180.0 / kPi * (w / lonSpan);
    painter.setPen(QPen(kScaleBarColor, 2));
    painter.drawText(QPointF(x + 1, y - 10), s.label);
    painter.fillRect(QRect(QPoint(int(x + 1), int(y)), QPoint(int(x + barWidth), int(y + 6))),
                     kScaleBarColor);
}

void Map::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_isSatelliteImageVisible && !m_satelliteLayer.isNull())
        painter->drawImage(0, 0, m_satelliteLayer);
    else if (!m_viewSize.isEmpty())
        painter->fillRect(QRect(QPoint(0, 0), m_viewSize), Qt::white);
    if (m_isGridVisible && !m_gridLayer.isNull())
        painter->drawImage(0, 0, m_gridLayer);
    // Later tracks cover earlier ones, and a track's arrow is painted right after its path, so the
    // next track can cover both.
    for (const TrackLayer &t : m_tracks) {
        if (!t.buffer->getIsVisibleInMap())
            continue;
        if (!t.image->isNull())
            painter->drawImage(0, 0, *t.image);
        if (t.buffer->getIsHeadingDrawn())
            drawHeading(*painter, *t.buffer);
    }
    if (m_isRefStationVisible)
        drawRefStations(*painter);
    drawScale(*painter, m_scaleBarX, kScaleBarY);
}
