#pragma once
#include <QObject>
#include <QVariantList>

#include <memory>
#include <vector>

#include "gpstime.h"
#include "parameter.h"

class Tuk;
class Satellite;
class Channel;
class Tracking;
class Receiver;
class Baseline;
class Filter;
class PlotBuffer;
class PositionBuffer;
namespace ubx {
struct SolutionMessage;
struct BaroMessage;
struct OdoMessage;
}  // namespace ubx

// The solution model: the sorted list of solution sources and the decoding of
// the solution messages into it. The link manager derives from it, so these
// signals are the ones QML sees on "network". Decoding of one message is
// validate-then-apply: a message whose lists overrun its payload, or that
// names a system id outside the signed 8-bit range, leaves the model untouched.
class SolutionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList tukList READ getTukList NOTIFY tukVectorChanged)

public:
    enum SearchState { found, inserted, recycled };

    explicit SolutionModel(QObject* parent = nullptr);
    ~SolutionModel() override;

    const std::vector<Tuk*>& getTuks() const { return tuks; }
    QVariantList getTukList() const;

    // Entry point of the frame loop: one complete class-0x02 message. Returns
    // false when the message was malformed or unknown and has been dropped.
    bool decodeUbxMessage(quint8 id, const char* payload, int length);

    // Main solution (E0). Returns the source, or null for a dropped message.
    Tuk* decodeUbxTukSolution(const char* payload, int length, bool& accepted);
    // GNSS update times (E1): one R8 per source in list order.
    bool decodeUbxGnssUpdateTime(const char* payload, int length);
    // Barometer (E2) and odometer (E3). Null for a dropped message; `accepted`
    // tells whether the epoch was shown (a later one, as for E0 but without
    // the spacing, or status bit 0).
    Tuk* decodeUbxBaroTukSolution(const char* payload, int length, bool& accepted);
    Tuk* decodeUbxOdoTukSolution(const char* payload, int length, bool& accepted);

    // Forgets every source's epoch, barometer and odometer time, so a rewound
    // playback is accepted again from its start.
    void resetSourceTimes();

    // The vision-odometry track and heading (written by the vision decoder,
    // set up here when a source appears).
    PositionBuffer* getVisOdoBuffer() const { return visOdoBuffer; }
    double getVisOdoHeading() const { return visOdoHeading; }
    void setVisOdoHeading(double heading) { visOdoHeading = heading; }

    // Find-or-insert in sorted vectors (binary search; inserted objects are
    // bound to this model). The bool is true when the element was found.
    std::pair<Satellite*, bool> findOrInsert(std::vector<Satellite*>& v, const Satellite& key);
    std::pair<Channel*, bool> findOrInsert(std::vector<Channel*>& v, const Channel& key);
    std::pair<Tracking*, bool> findOrInsert(std::vector<Tracking*>& v, const Tracking& key);
    std::pair<Receiver*, bool> findOrInsert(std::vector<Receiver*>& v, const Receiver& key);
    std::pair<Baseline*, bool> findOrInsert(std::vector<Baseline*>& v, const Baseline& key);
    std::pair<Filter*, bool> findOrInsert(std::vector<Filter*>& v, const Filter& key);
    // Walks the vector; the first invalid element is recycled before a new one is made.
    SearchState findOrInsertWithValidityCheck(std::vector<Tuk*>& v, qint8 systemId, Tuk*& result);
    // For a series a new element is created unconnected; the caller sets it up.
    SearchState findOrInsertWithValidityCheck(std::vector<PlotBuffer*>& v, Channel* channel, PlotBuffer*& result);

signals:
    void tukUpdated();
    void baroUpdated();
    void odoUpdated();
    void adaptPlotBuffer(GpsTime time, double deltaT);
    void adaptBaroPlotBuffer(GpsTime time, double deltaT);
    void adaptOdoPlotBuffer(GpsTime time, double deltaT);
    void positionBufferAdded(PositionBuffer* positionBuffer);
    void receiverAdded(Receiver* receiver);
    void tukVectorChanged();

protected:
    std::vector<Tuk*> tuks;  // ascending by signed system id; owned
    PositionBuffer* visOdoBuffer = nullptr;  // owned
    double visOdoHeading;

private:
    Tuk* lookUpSource(qint8 systemId);
    std::pair<Receiver*, bool> receiverOf(Tuk* tuk, quint8 rcvId);
    Satellite* satelliteOf(Tuk* tuk, quint8 gnssId, quint8 svId);
    Channel* channelOf(Tuk* tuk, Satellite* satellite, quint8 frequency);
    Baseline* baselineOf(Tuk* tuk, quint8 head, quint8 tail);
    void applySolution(Tuk* tuk, const ubx::SolutionMessage& m);
    void applyFilters(Tuk* tuk, const ubx::SolutionMessage& m);
    PlotBuffer* newSeries(Tuk* owner, Parameter parameter, int seriesCount, int component);
    // Appends one block of k values + k SDs (at `block`) to the k series of a Parameter.
    void addToPlotBuffer(Tuk* owner, Parameter parameter, std::vector<PlotBuffer*>& list, const GpsTime& time,
                         const double* block, int k);
    // One value + SD pair into the per-channel series of a Parameter; `hint`
    // (null, or this channel's series in `list` as of the current
    // recycledSeries) is tried before the list is searched.
    PlotBuffer* addToPlotBuffer(Tuk* owner, Parameter parameter, std::vector<PlotBuffer*>& list,
                                const GpsTime& time, double value, double stdDev, Channel* channel,
                                PlotBuffer* hint = nullptr);
    // Counts series given to another channel: a residual's remembered series
    // stands only while this has not moved, so that checking it reads nothing
    // of the series beyond its first cache line.
    quint32 recycledSeries = 0;

    std::unique_ptr<ubx::SolutionMessage> solutionScratch;
    std::unique_ptr<ubx::BaroMessage> baroScratch;
    std::unique_ptr<ubx::OdoMessage> odoScratch;
};
