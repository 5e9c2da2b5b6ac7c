/*
 * Ties a satellite to a frequency index as a key that can be sorted, compared and copied, with
 * change notification for QML.
 */
#pragma once
#include <QObject>

class SolutionModel;
class Satellite;

// One signal of a satellite: key (frequency index, satellite).
class Channel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Satellite* satellite READ getSatellite NOTIFY updated)
    Q_PROPERTY(int frequency READ getFrequency NOTIFY updated)

public:
    explicit Channel(SolutionModel* model = nullptr);
    Channel(Satellite* satellite, quint8 frequency);

    Satellite* getSatellite() const { return satellite; }
    int getFrequency() const { return frequency; }
    bool isValid() const;

    bool operator<(const Channel& o) const;
    bool operator==(const Channel& o) const { return satellite == o.satellite && frequency == o.frequency; }
    void copyKey(const Channel& key) { satellite = key.satellite; frequency = key.frequency; }

    Satellite* satellite = nullptr;
    // 255 means no frequency: isValid() rejects a channel that still has it, even with a valid
    // satellite.
    quint8 frequency = 255;

signals:
    void updated();
};
