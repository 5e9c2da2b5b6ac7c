#pragma once
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

class QImage;

// The latitude/longitude track of one solution (source, filter or vision
// odometry) that the map draws.
class PositionBuffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString latitudeString READ getLatitudeString NOTIFY updatePathAndHeadingInMap)
    Q_PROPERTY(QString longitudeString READ getLongitudeString NOTIFY updatePathAndHeadingInMap)
    Q_PROPERTY(QString name READ getName NOTIFY nameChanged)
    Q_PROPERTY(QColor pathColor READ getPathColor NOTIFY nameChanged)
    Q_PROPERTY(bool isVisibleInMap READ getIsVisibleInMap NOTIFY isVisibleInMapChanged)
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool isHeadingDrawn READ getIsHeadingDrawn NOTIFY isHeadingDrawnChanged)

public:
    explicit PositionBuffer(QObject* parent = nullptr);
    ~PositionBuffer() override;

    void setUpBuffer(const qint8* systemIdPtr, const QString& name, const double* headingPtr);
    void setMapSettings(const QColor& color, bool isVisibleInMap, bool isHeadingDrawn, bool isTracked,
                        bool isMatched, qint8 drawOrder);

    // Ignores non-finite points and a repeat of the newest point.
    void add(double lat, double lon);
    Q_INVOKABLE void changeVisibility();

    int size() const { return latitudes.size(); }
    QPointF getCurrentLatLon() const;   // x = latitude, y = longitude
    QPointF getPreviousLatLon() const;  // callers make sure there are two points
    QColor getPathColor() const { return pathColor; }
    void setPathColor(const QColor& color);

    QString getLatitudeString() const;
    QString getLongitudeString() const;
    QString getName() const { return name; }
    bool getIsVisibleInMap() const { return isVisibleInMap; }
    bool getIsHeadingDrawn() const { return isHeadingDrawn; }
    bool getIsTracked() const { return isTracked; }
    bool getIsMatched() const { return isMatched; }
    qint8 getDrawOrder() const { return drawOrder; }
    const qint8* getSystemIdPtr() const { return systemIdPtr; }
    const double* getHeadingPtr() const { return headingPtr; }
    // Heading in degrees, NaN when the track has none.
    double getHeading() const;

    const QVector<double>& getLatitudes() const { return latitudes; }
    const QVector<double>& getLongitudes() const { return longitudes; }
    double getMinLat() const { return minLat; }
    double getMinLon() const { return minLon; }
    double getMaxLat() const { return maxLat; }
    double getMaxLon() const { return maxLon; }

    // The track image of the map: the map creates, draws into and deletes it.
    QImage* pathImage = nullptr;

public slots:
    void clear();

signals:
    void isVisibleInMapChanged(PositionBuffer& positionBuffer);
    void updatePathAndHeadingInMap(PositionBuffer& positionBuffer);
    void nameChanged();
    void sizeChanged();
    void isHeadingDrawnChanged();

private:
    QVector<double> latitudes;
    QVector<double> longitudes;
    double minLat, minLon, maxLat, maxLon;
    const qint8* systemIdPtr = nullptr;
    QString name;
    QColor pathColor;
    qint8 drawOrder = 0;
    const double* headingPtr = nullptr;
    bool isVisibleInMap = false;
    bool isHeadingDrawn = false;
    bool isTracked = false;
    bool isMatched = false;
};
