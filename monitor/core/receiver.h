/*
 * Holds what is known of one GNSS receiver in public fields, which the solution model fills from
 * its messages and QML reads through properties sharing the notify signal `updated`. The key rcvId
 * orders the receivers of a source and must be set before the object goes into a sorted list.
 * Trackings and odometer series belong to the receiver and end with it.
 */
#pragma once
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <array>
#include <vector>

#include "gpstime.h"

class SolutionModel;
class Tracking;
class PlotBuffer;

// One GNSS receiver of a source, key rcvId (255 = invalid).
class Receiver : public QObject {
    Q_OBJECT
    Q_PROPERTY(int rcvId READ getRcvId NOTIFY updated)
    Q_PROPERTY(QString serial READ getSerial NOTIFY updated)
    Q_PROPERTY(int week READ getWeek NOTIFY updated)
    Q_PROPERTY(double tow READ getTow NOTIFY updated)
    Q_PROPERTY(bool isRef READ isRef NOTIFY updated)
    Q_PROPERTY(int rcvStatus READ getRcvStatus NOTIFY updated)
    Q_PROPERTY(QVector<double> posBody READ getPosBody NOTIFY updated)
    Q_PROPERTY(QVector<double> posGeo READ getPosGeo NOTIFY updated)
    Q_PROPERTY(QVector<double> misalignBody READ getMisalignBody NOTIFY updated)
    Q_PROPERTY(QVariantList trackingList READ getTrackingList NOTIFY updated)
    Q_PROPERTY(QVector<double> bufferStatus READ getBufferStatus NOTIFY updated)

public:
    // The values index odoSeries.
    enum OdoList { RpmLeft = 0, RpmRight = 1, VelocityOdo = 2 };

    explicit Receiver(SolutionModel* model = nullptr);
    explicit Receiver(quint8 rcvId);
    ~Receiver() override;

    int getRcvId() const { return rcvId; }
    QString getSerial() const { return serial; }
    int getWeek() const { return time.getWeek(); }
    double getTow() const { return time.getTow(); }
    bool isRef() const { return isRefReceiver; }
    int getRcvStatus() const { return rcvStatus; }
    QVector<double> getPosBody() const { return posBody; }
    QVector<double> getPosGeo() const { return posGeo; }
    QVector<double> getMisalignBody() const { return misalignBody; }
    QVector<double> getBufferStatus() const { return bufferStatus; }
    QVariantList getTrackingList() const;
    // Latitude (x) and longitude (y) of the receiver.
    QPointF getLatLon() const;
    Q_INVOKABLE QVariantList getOdoData() const;
    bool isValid() const { return rcvId != 255; }

    // Order and equality look at rcvId alone, so two objects with the same id count as equal
    // whatever else they hold.
    bool operator<(const Receiver& o) const { return rcvId < o.rcvId; }
    bool operator==(const Receiver& o) const { return rcvId == o.rcvId; }
    void copyKey(const Receiver& key) { rcvId = key.rcvId; }

    quint8 rcvId = 255;
    QString serial;
    GpsTime time;
    bool isRefReceiver = false;
    quint8 rcvStatus = 255;
    // Three components each, NaN until a solution message brings them.
    QVector<double> posBody, posGeo, misalignBody;
    QVector<double> bufferStatus;
    // Satellites point to the same objects without owning them.
    std::vector<Tracking*> trackings;  // owned, sorted
    // One list per OdoList value; the first odometer message shown for this receiver puts a single
    // series into each.
    std::array<std::vector<PlotBuffer*>, 3> odoSeries;  // owned

signals:
    void updated();
};
