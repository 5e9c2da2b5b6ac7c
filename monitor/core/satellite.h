/*
 * Describes one satellite by its key, its direction in the sky and the trackings that currently
 * refer to it. A solution message that is shown resets the direction to NaN and empties the
 * trackings before filling them again, so both reflect the newest shown epoch.
 */
#pragma once
#include <QObject>
#include <QPointF>

#include <vector>

class SolutionModel;
class Tracking;

// One satellite of a source, key (gnssId, svId).
class Satellite : public QObject {
    Q_OBJECT
    Q_PROPERTY(int svId READ getSvId NOTIFY updated)
    Q_PROPERTY(int gnssId READ getGnssId NOTIFY updated)
    Q_PROPERTY(double azimuth READ getAzimuth NOTIFY updated)
    Q_PROPERTY(double elevation READ getElevation NOTIFY updated)

public:
    // Without a model the object is a search key only.
    explicit Satellite(SolutionModel* model = nullptr);
    Satellite(quint8 gnssId, quint8 svId);

    int getSvId() const { return svId; }
    int getGnssId() const { return gnssId; }
    double getAzimuth() const { return azimuth; }
    double getElevation() const { return elevation; }

    bool isValid() const { return gnssId != 255 && svId != 255; }
    Q_INVOKABLE bool hasValidPos() const;
    // For elevations of 0 to 90 the point lies in the unit square, north at the top.
    Q_INVOKABLE QPointF skyplotCoordinate() const;
    Q_INVOKABLE Tracking* getTracking(int rcvId, int frequency) const;

    // gnssId first, then svId: the satellite lists are sorted this way.
    bool operator<(const Satellite& o) const { return gnssId != o.gnssId ? gnssId < o.gnssId : svId < o.svId; }
    bool operator==(const Satellite& o) const { return gnssId == o.gnssId && svId == o.svId; }
    void copyKey(const Satellite& key) { gnssId = key.gnssId; svId = key.svId; }

    // 255 in either id marks the satellite as not valid.
    quint8 svId = 255;
    quint8 gnssId = 255;
    double azimuth;
    double elevation;
    std::vector<Tracking*> trackings;  // not owned, rebuilt by every solution message

signals:
    void updated();
};
