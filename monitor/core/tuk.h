#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <array>
#include <vector>

#include "gpstime.h"

class SolutionModel;
class Satellite;
class Channel;
class Receiver;
class Baseline;
class Filter;
class PlotBuffer;
class PositionBuffer;

// One solution source of the stream, key system id (valid when >= 0).
class Tuk : public QObject {
    Q_OBJECT
    Q_PROPERTY(int week READ getWeek NOTIFY updated)
    Q_PROPERTY(double tow READ getTow NOTIFY updated)
    Q_PROPERTY(double deltaT READ getDeltaT NOTIFY updated)
    Q_PROPERTY(int mskfAttStatus READ getMskfAttStatus NOTIFY updated)
    Q_PROPERTY(int mskfRtkStatus READ getMskfRtkStatus NOTIFY updated)
    Q_PROPERTY(double lastGnssUpdateTime READ getLastGnssUpdateTime NOTIFY lastGnssUpdateTimeChanged)
    Q_PROPERTY(PositionBuffer* positionBuffer READ getPositionBuffer NOTIFY updated)
    Q_PROPERTY(QVariantList baseline READ getBaseline NOTIFY updated)
    Q_PROPERTY(QVariantList velocity READ getVelocity NOTIFY updated)
    Q_PROPERTY(QVariantList acceleration READ getAcceleration NOTIFY updated)
    Q_PROPERTY(QVariantList attitude READ getAttitude NOTIFY updated)
    Q_PROPERTY(QVariantList accuracy READ getAccuracy NOTIFY updated)
    Q_PROPERTY(QVariantList timing READ getTiming NOTIFY updated)
    Q_PROPERTY(QString heightString READ getHeightString NOTIFY updated)
    Q_PROPERTY(QString headingString READ getHeadingString NOTIFY updated)
    Q_PROPERTY(QString pitchString READ getPitchString NOTIFY updated)
    Q_PROPERTY(QString rollString READ getRollString NOTIFY updated)
    Q_PROPERTY(QString northString READ getNorthString NOTIFY updated)
    Q_PROPERTY(QString eastString READ getEastString NOTIFY updated)
    Q_PROPERTY(QString downString READ getDownString NOTIFY updated)
    Q_PROPERTY(QString lengthString READ getLengthString NOTIFY updated)
    Q_PROPERTY(QStringList filterNames READ getFilterNames NOTIFY filterNameListChanged)
    Q_PROPERTY(QString runtime READ getRuntime NOTIFY updated)
    Q_PROPERTY(QString lastCorrectionTime READ getLastCorrectionTime NOTIFY updated)
    Q_PROPERTY(int leapSeconds READ getLeapSeconds NOTIFY updated)
    Q_PROPERTY(QVariantList receiverList READ getReceiverList NOTIFY receiverAdded)
    Q_PROPERTY(bool stale READ isStale NOTIFY staleChanged)

public:
    enum Solution { NoSolution = 0, LeastSquares = 1, Float = 2, Fixed = 3 };
    Q_ENUM(Solution)
    enum MeasurementType { Pseudorange = 0, CarrierPhase = 1, DopplerFrequency = 2 };
    Q_ENUM(MeasurementType)
    enum Status : quint16 { AttitudeMask = 0x600, RtkMask = 0x1800 };

    // The epochs a series ages with: main solution, barometer, odometer.
    enum AgeingClock { MainEpochs = 0, BaroEpochs, OdoEpochs };

    // Index of the source's series lists.
    enum SeriesList { BaselineList = 0, VelocityList, AccelerationList, EulerAnglesList, AccuracyList, TimingList };

    struct Anchor {
        QString name;
        QColor color;
    };
    static constexpr int kAnchorSlots = 12;
    // A source that has sent nothing for this long shows its values as stale.
    static constexpr int kStaleAfterMs = 3000;

    explicit Tuk(SolutionModel* model = nullptr);
    ~Tuk() override;

    int getWeek() const { return epoch.getWeek(); }
    double getTow() const { return epoch.getTow(); }
    double getDeltaT() const { return deltaT; }
    int getMskfAttStatus() const { return (statusWord & AttitudeMask) >> 9; }
    int getMskfRtkStatus() const { return (statusWord & RtkMask) >> 11; }
    double getLastGnssUpdateTime() const { return lastGnssUpdateTime; }
    void setLastGnssUpdateTime(double t);
    PositionBuffer* getPositionBuffer() const { return track; }
    QVariantList getBaseline() const;
    QVariantList getVelocity() const;
    QVariantList getAcceleration() const;
    QVariantList getAttitude() const;
    QVariantList getAccuracy() const;
    QVariantList getTiming() const;
    QString getHeightString() const;
    QString getHeadingString() const;
    QString getPitchString() const;
    QString getRollString() const;
    QString getNorthString() const;
    QString getEastString() const;
    QString getDownString() const;
    QString getLengthString() const;
    QString getRuntime() const;
    QString getLastCorrectionTime() const;
    double lastCorrectionSeconds() const;
    int getLeapSeconds() const { return leapSeconds; }
    QVariantList getReceiverList() const;
    // True until the first message and after kStaleAfterMs without one.
    bool isStale() const { return stale; }

    Q_INVOKABLE QStringList getFilterNames() const;
    Q_INVOKABLE Filter* getFilter(const QString& filterName) const;
    Q_INVOKABLE Baseline* getRtkBaseline() const;
    Q_INVOKABLE QVariantList getUsedSats(Filter* filter, int measType, int frequency) const;
    Q_INVOKABLE QVariantList getUnusedSats(const QVariantList& usedSatellites) const;

    bool isValid() const { return systemId >= 0; }
    bool operator<(const Tuk& o) const { return systemId < o.systemId; }
    bool operator==(const Tuk& o) const { return systemId == o.systemId; }
    void copyKey(const Tuk& key) { systemId = key.systemId; }

    // Forgets the epochs (playback rewinding): the next message starts afresh.
    void resetTimes();

    // Lets a series of this source (alive as long as the source) age with the
    // source's epochs of one kind and emit `updated` with the model's matching
    // update signal, as if connected to both. One connection per kind walks
    // the list: thousands of per-series connections cost more than the ageing.
    void attachSeries(AgeingClock clock, PlotBuffer* series);

    qint8 systemId = -1;
    quint16 statusWord = 0;
    GpsTime epoch;
    GpsTime startTime;
    double deltaT;
    GpsTime baroTime;
    double baroDeltaT;
    GpsTime odoTime;
    double odoDeltaT;
    qint16 leapSeconds = 0;
    PositionBuffer* track = nullptr;  // owned
    double latitude, longitude;
    double height;
    double reserved;
    double lastGnssUpdateTime;
    std::array<std::vector<PlotBuffer*>, 6> seriesLists;  // owned
    std::array<double, 3> ecef;
    std::array<double, 3> attitude;  // heading, pitch, roll in degrees
    std::vector<Satellite*> satellites;
    std::vector<Channel*> channels;
    std::vector<Receiver*> receivers;
    std::vector<Baseline*> baselines;
    std::vector<Filter*> filters;
    std::array<Anchor, kAnchorSlots> anchors;

signals:
    void updated();
    void filterNameListChanged();
    void receiverAdded();
    void lastGnssUpdateTimeChanged();
    void staleChanged();
    // Ageing of this source's own series (main, barometer, odometer epochs).
    void adaptPlotBuffer(GpsTime time, double deltaT);
    void adaptBaroPlotBuffer(GpsTime time, double deltaT);
    void adaptOdoPlotBuffer(GpsTime time, double deltaT);

private:
    void age(AgeingClock clock, const GpsTime& time, double deltaT);
    void relayUpdated(AgeingClock clock);
    void heardFrom();

    bool stale = true;
    QTimer staleTimer;

    std::array<std::vector<PlotBuffer*>, 3> agedSeries;  // by AgeingClock, in order of creation
};
