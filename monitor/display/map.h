#pragma once
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <vector>

#include "mapsink.h"

class PositionBuffer;
class Receiver;
class QNetworkReply;

// The map view: solution tracks over downloaded satellite imagery in the
// spherical Web-Mercator projection, with grid, scale bar, heading arrows,
// reference stations and the free, track and match view modes.
class Map : public QQuickPaintedItem, public MapSink
{
    Q_OBJECT
    Q_INTERFACES(MapSink)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(int zoomLevel READ zoomLevel WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY progressChanged)
    Q_PROPERTY(double gridWidth READ gridWidth NOTIFY gridWidthChanged)
    Q_PROPERTY(QString gridWidthUnit READ gridWidthUnit NOTIFY gridWidthChanged)
    Q_PROPERTY(ReloadModus reloadModus READ reloadModus WRITE setReloadModus NOTIFY reloadModusChanged)
    Q_PROPERTY(QVariantList positionBufferList READ positionBufferList NOTIFY positionBufferListChanged)
    Q_PROPERTY(bool isGridVisible READ isGridVisible WRITE setIsGridVisible NOTIFY gridVisibilityChanged)
    Q_PROPERTY(bool isRefStationVisible READ isRefStationVisible WRITE setIsRefStationVisible NOTIFY
                   isRefStationVisibleChanged)
    Q_PROPERTY(bool isSatelliteImageVisible READ isSatelliteImageVisible WRITE setIsSatelliteImageVisible
                   NOTIFY isSatelliteImageVisibleChanged)

public:
    enum ReloadModus { Free = 0, Track = 1, Match = 2 };
    Q_ENUM(ReloadModus)

    static constexpr int kDownloadIntervalMs = 50;
    static constexpr int kMaxImageBytes = 4 * 1024 * 1024; // a 1080 px PNG is well below this
    static constexpr int kMaxImageSidePx = 4096;

    explicit Map(QQuickItem *parent = nullptr);
    ~Map() override;

    void paint(QPainter *painter) override;

    // Where the static-map images come from (scheme and host); the default is the
    // deployment setting. Changing it forgets what the old service could serve.
    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &url);
    // The service's key. Without one the service is never asked (no request,
    // no name lookup): the map shows tracks and grid on white.
    void setApiKey(const QString &key);
    // Where image requests go: the map's own manager unless another is given
    // (which must outlive the map).
    void setNetworkAccessManager(QNetworkAccessManager *manager);

    QString type() const { return m_type; }
    void setType(const QString &type);
    int zoomLevel() const { return m_zoom; }
    void setZoom(int level);
    double downloadProgress() const { return m_downloadProgress; }
    double gridWidth() const { return m_gridWidth; }
    QString gridWidthUnit() const { return m_gridWidthUnit; }
    ReloadModus reloadModus() const { return m_reloadModus; }
    void setReloadModus(ReloadModus mode);
    QVariantList positionBufferList() const;
    bool isGridVisible() const { return m_isGridVisible; }
    void setIsGridVisible(bool visible);
    bool isRefStationVisible() const { return m_isRefStationVisible; }
    void setIsRefStationVisible(bool visible);
    bool isSatelliteImageVisible() const { return m_isSatelliteImageVisible; }
    void setIsSatelliteImageVisible(bool visible);

    QPointF centre() const { return QPointF(m_centreLat, m_centreLon); }
    void setCentre(const QPointF &latLon);
    QColor gridColor() const { return m_gridColor; }
    double scaleBarX() const { return m_scaleBarX; }
    QRectF visibleRect() const { return m_visibleRect; }
    const QImage &satelliteLayer() const { return m_satelliteLayer; }
    const QImage &gridLayer() const { return m_gridLayer; }
    bool downloadInFlight() const { return m_reply != nullptr; }
    bool downloadPending() const { return m_downloadTimer.isActive(); }
    int downloadIntervalMs() const { return m_downloadTimer.interval(); }

    // The deepest zoom level the service is known to serve imagery for (255 = no limit known).
    static int greatestSupportedZoomLevel() { return s_greatestSupportedZoom; }

    Q_INVOKABLE QPointF latLonToPixel(const QPointF &latLon) const;
    Q_INVOKABLE QPointF pixelToLatLon(const QPointF &pixel) const;
    Q_INVOKABLE QPointF latLonToGlobal(const QPointF &latLon) const;
    Q_INVOKABLE QPointF globalToLatLon(const QPointF &point) const;
    Q_INVOKABLE void clearPath();
    Q_INVOKABLE void shift(const QPointF &difference);
    Q_INVOKABLE void setCursorShape(int shape);
    Q_INVOKABLE void zoom(int zoomLevel, const QPointF &center);

    // Latitude span (top minus bottom edge) and longitude span of the view.
    double latitudeSpan() const;
    double longitudeSpan() const;

    // Track mode: centre ahead of the track (or the first tracked visible one).
    bool predict(PositionBuffer *track = nullptr);
    // Match mode: fit every matched visible track.
    bool match();

    // Where the heading icon's top-left corner goes for an arrow with its base
    // centre on `point`, and the rotated icon. heading in degrees (any finite value).
    static QPoint headingIconTopLeft(const QSize &iconSize, const QSize &rotatedSize, double heading,
                                     const QPointF &point);
    static double normalisedHeading(double heading);
    QImage headingIcon() const { return m_headingIcon; }

public slots:
    void registerPositionBuffer(PositionBuffer *positionBuffer) override;
    void registerReceiver(Receiver *receiver) override;
    void setReceivers(const std::vector<Receiver *> &receivers) override;
    void updatePath(PositionBuffer &positionBuffer);
    void updateDownloadProgress(qint64 now, qint64 total);
    void handleFinishedDownload(QNetworkReply *reply);
    void updateSize();
    void callUpdate();
    void redrawPathLayer(PositionBuffer &positionBuffer);

signals:
    void typeChanged();
    void zoomChanged();
    void progressChanged();
    void gridWidthChanged();
    void reloadModusChanged();
    void positionBufferListChanged();
    void gridVisibilityChanged();
    void isRefStationVisibleChanged();
    void isSatelliteImageVisibleChanged();
    void clearPositionBuffer();
    void abortDownload();

private:
    struct TrackLayer {
        PositionBuffer *buffer = nullptr;
        std::unique_ptr<QImage> image;
    };
    // What one image request was for; a reply for another view is dropped.
    struct View {
        double lat = 0, lon = 0;
        int zoom = 0;
        int scale = 0;
        QString type;
        bool operator==(const View &o) const
        {
            return lat == o.lat && lon == o.lon && zoom == o.zoom && scale == o.scale && type == o.type;
        }
    };

    void update2();
    void startSatelliteImageDownload();
    void updateSatelliteLayer();
    void redraw();
    double drawGrid();
    void drawPath(TrackLayer &track, int from);
    void drawScale(QPainter &painter, double x, double y) const;
    void drawHeading(QPainter &painter, const PositionBuffer &track) const;
    void drawRefStations(QPainter &painter) const;
    QImage decodeImage(const QByteArray &bytes) const;
    View currentView() const;
    TrackLayer *findTrack(const PositionBuffer *buffer);
    PositionBuffer *firstTrackedVisible() const;
    void forgetTrack(QObject *buffer);
    void newLayers();

    double m_centreLat = 0.0;
    double m_centreLon = 0.0;
    int m_zoom = 1;
    int m_scale = 1;
    QString m_type = QStringLiteral("satellite");
    QSize m_viewSize;
    QColor m_gridColor;
    QString m_apiKey;
    QUrl m_baseUrl;
    std::vector<TrackLayer> m_tracks; // ascending drawOrder
    std::vector<QPointer<Receiver>> m_receivers;
    QTimer m_downloadTimer;
    QImage m_downloadedImage;
    QImage m_satelliteLayer;
    QImage m_gridLayer;
    QNetworkAccessManager m_ownNetwork;
    QNetworkAccessManager *m_network = &m_ownNetwork;
    QNetworkReply *m_reply = nullptr;
    View m_requestedView;
    double m_gridWidth = 0.0;
    QString m_gridWidthUnit;
    double m_downloadProgress = 0.0;
    bool m_firstPositionDrawn = false;
    ReloadModus m_reloadModus = Free;
    QImage m_headingIcon;
    QImage m_refStationIcon;
    QRectF m_visibleRect;
    double m_scaleBarX = 0.0;
    bool m_isRefStationVisible = true;
    bool m_isGridVisible = true;
    bool m_isSatelliteImageVisible = true;
    bool m_cursorOverridden = false;

    static int s_greatestSupportedZoom;
};
