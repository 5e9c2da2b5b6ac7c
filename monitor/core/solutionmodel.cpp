/*
 * Turns UBX payloads into the object tree that the pages show: sources with their satellites,
 * channels, receivers, baselines, filters and plot series. decodeUbxMessage() picks a handler by
 * message id. The solution, barometer and odometer handlers parse into a reused scratch message,
 * look up the source, decide whether the epoch is shown and only then change the source's data.
 * For a shown epoch the adapt signals follow, and the general update signal comes last. The
 * look-ups rely on sorted lists and create an element when its key is first met.
 */
#include "solutionmodel.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

#include "baseline.h"
#include "channel.h"
#include "filter.h"
#include "globals.h"
#include "plotBuffer.h"
#include "positionBuffer.h"
#include "receiver.h"
#include "satellite.h"
#include "tracking.h"
#include "tuk.h"
#include "ubxmessages.h"

namespace {

// Epochs closer than this are not shown unless the message insists (status bit 0).
constexpr qint64 kMinEpochSpacingMs = 200;
constexpr quint16 kStatusAcceptAlways = 0x1;
// How many residuals ahead an epoch asks for the memory of their series.
constexpr size_t kSeriesPrefetchAhead = 8;

const QString kBestSolutionName = QStringLiteral("Currently Best Solution");
const QString kVisualOdometryName = QStringLiteral("Visual Odometry");
const QString kLpsFilterName = QStringLiteral("Multi-Sensor KF LPS");
// Seven characters with the trailing space, the length that applyFilters() cuts from a name for
// the comparison.
const QString kAnchorPrefix = QStringLiteral("Anchor ");
const QColor kOtherFilterColor(QStringLiteral("#bbbbbb"));

// Whether an epoch is shown after the one shown last: it is later by more
// than the spacing, or the message insists (status bit 0). Spacing is counted
// on whole milliseconds: exactly 0.2 s is rejected at any time of week. An
// epoch that goes back is not shown, so a second stream of the same source
// running on another clock (a playback beside the live stream) does not wipe
// what the first one shows.
bool isShown(quint16 status, const GpsTime& epoch, const GpsTime& shown, qint64 minSpacingMs)
{
    qint64 sinceMs = 0;
    // sinceMs is read only after millisecondsSince() has succeeded in filling it. With a spacing
    // of 200, a distance of 200 ms gives false and 201 ms true; an earlier epoch fails because its
    // difference is not above the spacing.
    const bool spaced = epoch.isValid() && shown.isValid() && epoch.millisecondsSince(shown, sinceMs) &&
                        sinceMs > minSpacingMs;
    return (status & kStatusAcceptAlways) || spaced;
}

// Barometer and odometer epochs run on their own clocks: each keeps its own
// time and spacing on the source, beside the main epoch's. Every later epoch
// is shown (no thinning as for the main epochs); the first one of a source
// always is. A message that is not shown changes nothing.
bool stampSensorEpoch(Tuk* tuk, const ubx::SensorHead& m, GpsTime Tuk::*time, double Tuk::*deltaT)
{
    // A time that is still invalid skips the check, which is how the first epoch gets in. Spacing
    // 0 asks for at least one millisecond more, so a repeated epoch is dropped unless status bit 0
    // is set.
    if ((tuk->*time).isValid() && !isShown(m.status, m.time, tuk->*time, 0))
        return false;
    tuk->statusWord = m.status;
    // Needs the old time, so it comes before the line that overwrites it; afterwards the
    // difference would be 0.
    tuk->*deltaT = m.time - tuk->*time;
    tuk->*time = m.time;
    tuk->startTime = m.startTime;
    return true;
}

// Binary search in a sorted vector with plain key values (no key objects on
// the hot path); a missing element is created, initialised and inserted.
template <typename T, typename LessThanKey, typename IsKey, typename Init>
std::pair<T*, bool> findOrInsertBy(SolutionModel* model, std::vector<T*>& v, LessThanKey lessThanKey, IsKey isKey,
                                   Init init)
{
    // Requires that lessThanKey holds for a leading run of the vector and for nothing after it.
    // The result is then the match or the place where a new element keeps the order, the end of
    // the vector included.
    auto it = std::partition_point(v.begin(), v.end(), lessThanKey);
    if (it != v.end() && isKey(*it))
        return {*it, true};
    T* object = new T(model);
    // The key is set before the insert, so the vector does not hold an element with a default key.
    // The returned flag is true for an element that existed and false for a new one.
    init(object);
    v.insert(it, object);
    return {object, false};
}

std::pair<Satellite*, bool> findSatellite(SolutionModel* model, std::vector<Satellite*>& v, quint8 gnssId,
                                          quint8 svId)
{
    return findOrInsertBy(
        model, v,
        [&](const Satellite* s) { return s->gnssId < gnssId || (s->gnssId == gnssId && s->svId < svId); },
        [&](const Satellite* s) { return s->gnssId == gnssId && s->svId == svId; },
        [&](Satellite* s) {
            s->gnssId = gnssId;
            s->svId = svId;
        });
}

std::pair<Channel*, bool> findChannel(SolutionModel* model, std::vector<Channel*>& v, Satellite* satellite,
                                      quint8 frequency)
{
    return findOrInsertBy(
        model, v,
        [&](const Channel* c) {
            // Frequency comes first, then the satellite's own order. The match below compares the
            // satellite pointer, which works because a source holds one object per satellite key.
            return c->frequency < frequency || (c->frequency == frequency && *c->satellite < *satellite);
        },
        [&](const Channel* c) { return c->frequency == frequency && c->satellite == satellite; },
        [&](Channel* c) {
            c->satellite = satellite;
            c->frequency = frequency;
        });
}

std::pair<Tracking*, bool> findTracking(SolutionModel* model, std::vector<Tracking*>& v, quint8 rcvId,
                                        Channel* channel)
{
    return findOrInsertBy(
        model, v,
        [&](const Tracking* t) { return t->rcvId < rcvId || (t->rcvId == rcvId && *t->channel < *channel); },
        [&](const Tracking* t) { return t->rcvId == rcvId && t->channel == channel; },
        [&](Tracking* t) {
            t->rcvId = rcvId;
            t->channel = channel;
        });
}

std::pair<Receiver*, bool> findReceiver(SolutionModel* model, std::vector<Receiver*>& v, quint8 rcvId)
{
    return findOrInsertBy(
        model, v, [&](const Receiver* r) { return r->rcvId < rcvId; },
        [&](const Receiver* r) { return r->rcvId == rcvId; }, [&](Receiver* r) { r->rcvId = rcvId; });
}

std::pair<Baseline*, bool> findBaseline(SolutionModel* model, std::vector<Baseline*>& v, Receiver* head,
                                        Receiver* tail)
{
    // Descending: greater head first, then greater tail.
    const int h = head->rcvId, t = tail->rcvId;
    return findOrInsertBy(
        model, v,
        [&](const Baseline* b) { return b->head->rcvId > h || (b->head->rcvId == h && b->tail->rcvId > t); },
        [&](const Baseline* b) { return b->head->rcvId == h && b->tail->rcvId == t; },
        [&](Baseline* b) {
            b->head = head;
            b->tail = tail;
        });
}

std::pair<Filter*, bool> findFilter(SolutionModel* model, std::vector<Filter*>& v, const QString& name)
{
    return findOrInsertBy(
        model, v, [&](const Filter* f) { return f->name < name; }, [&](const Filter* f) { return f->name == name; },
        [&](Filter* f) { f->name = name; });
}

double scaleOf(Parameter p)
{
    // The callers apply the factor to value and standard deviation alike: a clock error of 0.0025
    // s is stored as 2.5 ms, a phase residual of 0.013 m as 1.3 cm.
    switch (p) {
    case Parameter::ReceiverClockError:
        return 1000.0;  // s to ms
    case Parameter::PhaseMultipath:
    case Parameter::PhaseResiduals:
        return 100.0;  // m to cm
    default:
        return 1.0;
    }
}

QString serialText(const char* bytes)
{
    // Takes exactly 11 bytes, zero bytes included, and gives 22 hex digits; the caller must supply
    // that many.
    return QString::fromLatin1(QByteArray(bytes, 11).toHex());
}

}  // namespace

SolutionModel::SolutionModel(QObject* parent)
    : QObject(parent),
      visOdoBuffer(new PositionBuffer),
      visOdoHeading(qQNaN()),
      solutionScratch(new ubx::SolutionMessage),
      baroScratch(new ubx::BaroMessage),
      odoScratch(new ubx::OdoMessage)
{
    qRegisterMetaType<GpsTime>("GpsTime");
    qRegisterMetaType<PositionBuffer*>("PositionBuffer*");
    qRegisterMetaType<Receiver*>("Receiver*");
    // One source exists from the start; the first system id to arrive can take it over instead of
    // adding a second.
    tuks.push_back(new Tuk(this));
}

SolutionModel::~SolutionModel()
{
    for (Tuk* t : tuks)
        delete t;
    tuks.clear();
    delete visOdoBuffer;
}

QVariantList SolutionModel::getTukList() const { return Globals::toQVariantList(tuks); }

void SolutionModel::resetSourceTimes()
{
    for (Tuk* t : tuks)
        t->resetTimes();
}

// ---------------------------------------------------------------- look-ups

std::pair<Satellite*, bool> SolutionModel::findOrInsert(std::vector<Satellite*>& v, const Satellite& key)
{
    return findSatellite(this, v, key.gnssId, key.svId);
}
std::pair<Channel*, bool> SolutionModel::findOrInsert(std::vector<Channel*>& v, const Channel& key)
{
    return findChannel(this, v, key.satellite, key.frequency);
}
std::pair<Tracking*, bool> SolutionModel::findOrInsert(std::vector<Tracking*>& v, const Tracking& key)
{
    return findTracking(this, v, key.rcvId, key.channel);
}
std::pair<Receiver*, bool> SolutionModel::findOrInsert(std::vector<Receiver*>& v, const Receiver& key)
{
    return findReceiver(this, v, key.rcvId);
}
std::pair<Baseline*, bool> SolutionModel::findOrInsert(std::vector<Baseline*>& v, const Baseline& key)
{
    return findBaseline(this, v, key.head, key.tail);
}
std::pair<Filter*, bool> SolutionModel::findOrInsert(std::vector<Filter*>& v, const Filter& key)
{
    return findFilter(this, v, key.name);
}

SolutionModel::SearchState SolutionModel::findOrInsertWithValidityCheck(std::vector<Tuk*>& v, qint8 systemId,
                                                                        Tuk*& result)
{
    // The first unused source is remembered but the search goes on, because the wanted id may
    // follow. For id 5 in (unused, 3, 7) the loop passes 3, stops at 7, and the unused one becomes
    // 5; sorting then gives 3, 5, 7.
    Tuk* candidate = nullptr;
    size_t stop = v.size();
    for (size_t i = 0; i < v.size(); ++i) {
        Tuk* e = v[i];
        if (!candidate && !e->isValid()) {
            candidate = e;
            continue;
        }
        if (e->systemId == systemId) {
            result = e;
            return found;
        }
        if (systemId < e->systemId) {
            stop = i;
            break;
        }
    }
    if (candidate) {
        candidate->systemId = systemId;
        std::stable_sort(v.begin(), v.end(), [](const Tuk* a, const Tuk* b) { return *a < *b; });
        result = candidate;
        return recycled;
    }
    result = new Tuk(this);
    result->systemId = systemId;
    v.insert(v.begin() + std::ptrdiff_t(stop), result);
    return inserted;
}

SolutionModel::SearchState SolutionModel::findOrInsertWithValidityCheck(std::vector<PlotBuffer*>& v,
                                                                        Channel* channel, PlotBuffer*& result)
{
    // Fast path: the series exists and holds data (the steady state).
    auto it = std::lower_bound(v.begin(), v.end(), channel,
                               [](const PlotBuffer* a, const Channel* c) { return *a->getChannel() < *c; });
    if (it != v.end() && (*it)->getChannel() == channel && (*it)->isValid()) {
        result = *it;
        return found;
    }

    // Slow path, for a channel that is new or whose series is not valid any more. The first such
    // series is kept for reuse, yet the loop goes on up to the channel's place: a series of this
    // channel found on the way wins, otherwise the list could end up with two series of one
    // channel.
    PlotBuffer* candidate = nullptr;
    size_t stop = v.size();
    for (size_t i = 0; i < v.size(); ++i) {
        PlotBuffer* e = v[i];
        if (!candidate && !e->isValid()) {
            candidate = e;
            continue;
        }
        if (e->getChannel() == channel) {
            result = e;
            return found;
        }
        if (*channel < *e->getChannel()) {
            stop = i;
            break;
        }
    }
    if (candidate) {
        // Makes the residual hints in applyFilters() notice that a series may now belong to
        // another channel.
        ++recycledSeries;
        candidate->clearSeries();
        candidate->setChannel(channel);
        std::stable_sort(v.begin(), v.end(), PlotBuffer::lessByChannel);
        result = candidate;
        return recycled;
    }
    // A bare series without parameter, put in its sorted place. The channel overload of
    // addToPlotBuffer() swaps it for one that is set up when it sees `inserted`.
    result = new PlotBuffer;
    result->setChannel(channel);
    v.insert(v.begin() + std::ptrdiff_t(stop), result);
    return inserted;
}

Tuk* SolutionModel::lookUpSource(qint8 systemId)
{
    Tuk* tuk = nullptr;
    const SearchState state = findOrInsertWithValidityCheck(tuks, systemId, tuk);
    if (state == found)
        return tuk;
    // From here on the source is new or took over an unused entry. The tracks get the addresses of
    // its system id and first attitude angle, so they follow later changes without being told.
    tuk->track->setUpBuffer(&tuk->systemId, kBestSolutionName, &tuk->attitude[0]);
    // There is one visual odometry track for all sources, so it refers to the source set up last.
    visOdoBuffer->setUpBuffer(&tuk->systemId, kVisualOdometryName, &visOdoHeading);
    visOdoBuffer->setMapSettings(QColor(115, 66, 186), true, true, false, true, 4);
    emit positionBufferAdded(tuk->track);
    emit positionBufferAdded(visOdoBuffer);
    // The pages' source list changed (a new source or the first one got its id).
    emit tukVectorChanged();
    return tuk;
}

std::pair<Receiver*, bool> SolutionModel::receiverOf(Tuk* tuk, quint8 rcvId)
{
    auto result = findReceiver(this, tuk->receivers, rcvId);
    if (!result.second) {
        emit receiverAdded(result.first);
        // Each source announces its own receivers (its `receiverList` changed).
        emit tuk->receiverAdded();
    }
    return result;
}

Satellite* SolutionModel::satelliteOf(Tuk* tuk, quint8 gnssId, quint8 svId)
{
    return findSatellite(this, tuk->satellites, gnssId, svId).first;
}

Channel* SolutionModel::channelOf(Tuk* tuk, Satellite* satellite, quint8 frequency)
{
    return findChannel(this, tuk->channels, satellite, frequency).first;
}

Baseline* SolutionModel::baselineOf(Tuk* tuk, quint8 head, quint8 tail)
{
    // Missing ends are created first, because the baseline search reads the ids of both receivers.
    // A new receiver is announced even when a baseline is the first to name it.
    Receiver* h = receiverOf(tuk, head).first;
    Receiver* t = receiverOf(tuk, tail).first;
    return findBaseline(this, tuk->baselines, h, t).first;
}

// ---------------------------------------------------------------- series

PlotBuffer* SolutionModel::newSeries(Tuk* owner, Parameter parameter, int seriesCount, int component)
{
    auto* pb = new PlotBuffer;
    pb->setUpBuffer(parameter, seriesCount, component);
    // Each series ages only with its own source's epochs of its own kind.
    if (isBaroParameter(parameter))
        owner->attachSeries(Tuk::BaroEpochs, pb);
    else if (isOdoParameter(parameter))
        owner->attachSeries(Tuk::OdoEpochs, pb);
    else
        owner->attachSeries(Tuk::MainEpochs, pb);
    return pb;
}

void SolutionModel::addToPlotBuffer(Tuk* owner, Parameter parameter, std::vector<PlotBuffer*>& list,
                                    const GpsTime& time, const double* block, int k)
{
    const double scale = scaleOf(parameter);
    for (int i = 0; i < k; ++i) {
        if (int(list.size()) < i + 1)
            list.push_back(newSeries(owner, parameter, int(list.size()) + 1, i));
        PlotBuffer* pb = list[size_t(i)];
        pb->setTime(time);
        // The block holds k values and then their k standard deviations: for k = 3, component 1
        // takes block[1] and block[4]. A caller passing &values[2] with k = 1 uses values[2] and
        // values[3].
        pb->append(block[i] * scale, block[k + i] * scale);
    }
}

PlotBuffer* SolutionModel::addToPlotBuffer(Tuk* owner, Parameter parameter, std::vector<PlotBuffer*>& list,
                                           const GpsTime& time, double value, double stdDev, Channel* channel,
                                           PlotBuffer* hint)
{
    PlotBuffer* pb = nullptr;
    SearchState state = found;
    // Channels are unique within a list, so a hinted series of this channel
    // that holds data is the one the search would find.
    Q_ASSERT(!hint || hint->getChannel() == channel);
    if (hint && hint->isValid())
        pb = hint;
    else
        state = findOrInsertWithValidityCheck(list, channel, pb);
    if (state == inserted) {
        // Replaces the bare series by one that is set up and attached to the source's epochs. The
        // list size already counts the bare one, hence no + 1 here. The channel is the same, so
        // the slot and the order stay.
        auto* fresh = newSeries(owner, parameter, int(list.size()), 0);
        fresh->setChannel(channel);
        std::replace(list.begin(), list.end(), pb, fresh);
        delete pb;
        pb = fresh;
    }
    if (state != found)
        pb->setSatLegend();
    const double scale = scaleOf(parameter);
    pb->setTime(time);
    pb->append(value * scale, stdDev * scale);
    return pb;
}

// ---------------------------------------------------------------- messages

bool SolutionModel::decodeUbxMessage(quint8 id, const char* payload, int length)
{
    // False means a payload that did not parse or an unknown id. A message that is decoded but not
    // shown gives true and sends no adapt or update signal.
    switch (id) {
    case ubx::kIdSolution: {
        bool accepted = false;
        Tuk* tuk = decodeUbxTukSolution(payload, length, accepted);
        if (!tuk)
            return false;
        if (accepted) {
            // The new points are already in the series here. The source's own signal goes first,
            // then the model's, and tukUpdated last, so directly connected series are aged before
            // the views are told.
            emit tuk->adaptPlotBuffer(tuk->epoch, tuk->deltaT);
            emit adaptPlotBuffer(tuk->epoch, tuk->deltaT);
            emit tukUpdated();
        }
        return true;
    }
    case ubx::kIdGnssUpdateTime:
        return decodeUbxGnssUpdateTime(payload, length);
    case ubx::kIdBarometer: {
        bool accepted = false;
        Tuk* tuk = decodeUbxBaroTukSolution(payload, length, accepted);
        if (!tuk)
            return false;
        if (!accepted)
            return true;
        emit tuk->adaptBaroPlotBuffer(tuk->baroTime, tuk->baroDeltaT);
        emit adaptBaroPlotBuffer(tuk->baroTime, tuk->baroDeltaT);
        emit baroUpdated();
        return true;
    }
    case ubx::kIdOdometer: {
        bool accepted = false;
        Tuk* tuk = decodeUbxOdoTukSolution(payload, length, accepted);
        if (!tuk)
            return false;
        if (!accepted)
            return true;
        emit tuk->adaptOdoPlotBuffer(tuk->odoTime, tuk->odoDeltaT);
        emit adaptOdoPlotBuffer(tuk->odoTime, tuk->odoDeltaT);
        emit odoUpdated();
        return true;
    }
    case ubx::kIdOther:
        return true;
    default:
        return false;
    }
}

Tuk* SolutionModel::decodeUbxTukSolution(const char* payload, int length, bool& accepted)
{
    accepted = false;
    // A message of a known source that is not shown changes nothing: its head
    // (13 bytes) decides, the rest (up to 64 kB) is not read. At 20 Hz that
    // is four messages out of five.
    {
        ubx::Reader head(payload, length);
        const quint8 systemId = head.U1();
        const quint16 status = head.U2();
        const GpsTime epoch = head.T();
        // Ids above 127 would turn negative as qint8, 200 for instance into -56, and could match a
        // wrong entry; they are left to the parser below.
        if (head.ok() && systemId <= 127) {
            for (Tuk* known : tuks)
                if (known->systemId == qint8(systemId) && known->epoch.isValid() &&
                    !isShown(status, epoch, known->epoch, kMinEpochSpacingMs))
                    return known;
        }
    }

    ubx::SolutionMessage& m = *solutionScratch;
    // Parsing comes before the source look-up, so a payload that fails creates no source. The
    // scratch message is overwritten by the next solution, so nothing may keep a reference into
    // it.
    if (!ubx::parseSolution(payload, length, m))
        return nullptr;

    Tuk* tuk = lookUpSource(qint8(m.systemId));
    // The first message only sets the reference: its distance to itself is 0, which is not above
    // 200, so it is not shown unless status bit 0 is set. After one at 10.00 s, 10.20 s is still
    // held back and 10.25 s is shown with a deltaT of 0.25 s.
    if (!tuk->epoch.isValid())
        tuk->epoch = m.epoch;
    if (!isShown(m.status, m.epoch, tuk->epoch, kMinEpochSpacingMs))
        return tuk;

    accepted = true;
    tuk->statusWord = m.status;
    tuk->deltaT = m.epoch - tuk->epoch;
    tuk->epoch = m.epoch;
    applySolution(tuk, m);
    return tuk;
}

void SolutionModel::applySolution(Tuk* tuk, const ubx::SolutionMessage& m)
{
    const GpsTime& epoch = tuk->epoch;
    tuk->startTime = m.startTime;
    tuk->leapSeconds = m.leapSeconds;
    tuk->latitude = m.latitude;
    tuk->longitude = m.longitude;
    tuk->height = m.height;
    std::copy(m.ecef, m.ecef + 3, tuk->ecef.begin());
    tuk->track->add(m.latitude, m.longitude);

    auto& lists = tuk->seriesLists;
    addToPlotBuffer(tuk, Parameter::Baseline, lists[Tuk::BaselineList], epoch, m.baseline, 3);
    addToPlotBuffer(tuk, Parameter::Velocity, lists[Tuk::VelocityList], epoch, m.velocity, 3);
    addToPlotBuffer(tuk, Parameter::Acceleration, lists[Tuk::AccelerationList], epoch, m.acceleration, 3);
    addToPlotBuffer(tuk, Parameter::EulerAngles, lists[Tuk::EulerAnglesList], epoch, m.euler, 3);
    addToPlotBuffer(tuk, Parameter::Accuracy, lists[Tuk::AccuracyList], epoch, m.accuracy, 1);
    addToPlotBuffer(tuk, Parameter::ProcessingTimePerSecond, lists[Tuk::TimingList], epoch, m.timing, 5);
    tuk->reserved = m.reserved;
    // Has to follow the append above: that is what creates the three Euler series on the first
    // epoch and gives last() the newest value. Tracks hold a pointer to attitude[0] as their
    // heading.
    for (size_t i = 0; i < 3; ++i)
        tuk->attitude[i] = lists[Tuk::EulerAnglesList][i]->last();

    // Satellites are kept between epochs, so what the last one said is wiped first. A satellite
    // missing from this message then has no position, and the trackings refilled further down do
    // not pile up.
    for (Satellite* s : tuk->satellites) {
        s->elevation = qQNaN();
        s->azimuth = qQNaN();
        s->trackings.clear();
    }
    for (const ubx::SatelliteEntry& e : m.satellites) {
        if (!Globals::isKnownGnssId(e.gnssId))
            continue;  // no name or plot switch for it
        Satellite* s = satelliteOf(tuk, e.gnssId, e.svId);
        s->elevation = e.elevation;
        s->azimuth = e.azimuth;
    }

    for (const ubx::ReceiverEntry& e : m.receivers) {
        Receiver* r = receiverOf(tuk, e.rcvId).first;
        r->serial = serialText(e.serial);
        r->isRefReceiver = e.isRef != 0;
        r->posGeo = {e.posGeo[0], e.posGeo[1], e.posGeo[2]};
        r->posBody = {e.posBody[0], e.posBody[1], e.posBody[2]};
        r->misalignBody = {e.misalignBody[0], e.misalignBody[1], e.misalignBody[2]};
        r->rcvStatus = e.rcvStatus;
        r->bufferStatus = {e.bufferStatus[0], e.bufferStatus[1], e.bufferStatus[2], e.bufferStatus[3],
                           e.bufferStatus[4]};
        // Without a time of week the receiver keeps the time it had.
        if (!std::isnan(e.time.getTow()))
            r->time = e.time;
        for (int i = 0; i < e.trackingCount; ++i) {
            // The trackings of the receivers lie in one flat array; with firstTracking 12 and
            // trackingCount 3 this receiver has entries 12 to 14.
            const ubx::TrackingEntry& k = m.trackings[size_t(e.firstTracking + i)];
            if (!Globals::isKnownGnssId(k.gnssId))
                continue;
            Satellite* s = satelliteOf(tuk, k.gnssId, k.svId);
            Channel* c = channelOf(tuk, s, k.frequency);
            Tracking* t = findTracking(this, r->trackings, r->rcvId, c).first;
            t->locktime = k.locktime;
            t->cn0 = k.cn0;
            // The low four bits are an exponent for code and Doppler and a plain factor for phase:
            // 5 gives 0.01 * 32 = 0.32 for the code and 5 * 0.004 = 0.02 for the phase, 3 gives
            // 0.002 * 8 = 0.016 for Doppler.
            t->stdDevCode = std::ldexp(0.01, k.codeSd & 15);
            t->stdDevPhase = (k.phaseSd & 15) * 0.004;
            t->stdDevDoppler = std::ldexp(0.002, k.dopplerSd & 15);
            t->codeValid = k.flags & 0x1;
            t->phaseValid = k.flags & 0x2;
            t->halfCycle = k.flags & 0x4;
            t->halfCycleSubtr = k.flags & 0x8;
            s->trackings.push_back(t);
        }
    }

    // A null result stands for no reference. A known id that has not been seen yet makes a new
    // satellite, so the pointer is there before the satellite is tracked.
    auto satelliteRef = [&](quint8 gnssId, quint8 svId) -> Satellite* {
        if (gnssId == 255 || svId == 255 || !Globals::isKnownGnssId(gnssId))
            return nullptr;  // "none"
        return satelliteOf(tuk, gnssId, svId);
    };
    for (const ubx::BaselineEntry& e : m.baselines) {
        Baseline* b = baselineOf(tuk, e.head, e.tail);
        b->isFixed = e.isFixed != 0;
        b->refSat = satelliteRef(e.refGnssId, e.refSvId);
        b->gloRefSat = satelliteRef(quint8(Globals::glonass), e.gloRefSvId);
        b->unlSat = satelliteRef(quint8(Globals::glonass), e.unlockedSvId);
        b->aprioriBaseline = {e.apriori[0], e.apriori[1], e.apriori[2]};
        b->stdDevBaseline = {e.aprioriSd[0], e.aprioriSd[1], e.aprioriSd[2]};
        b->aprioriLength = e.length;
        b->stdDevLength = e.lengthSd;
    }

    applyFilters(tuk, m);
}

void SolutionModel::applyFilters(Tuk* tuk, const ubx::SolutionMessage& m)
{
    const GpsTime& epoch = tuk->epoch;
    for (int fi = 0; fi < m.filterCount; ++fi) {
        const ubx::FilterEntry& e = m.filters[size_t(fi)];
        auto [filter, known] = findFilter(this, tuk->filters, e.name);
        if (!known) {
            // The LPS filter's track takes the heading this filter estimates, the other filters'
            // tracks the source's first attitude angle. Both are passed as addresses of values
            // that later epochs update, so the tracks stay current.
            const bool lps = e.name == kLpsFilterName;
            filter->track->setUpBuffer(&tuk->systemId, e.name, lps ? &filter->heading : &tuk->attitude[0]);
            if (e.bitmask & toBits(Parameter::AbsolutePosition)) {
                // The new filter is already in the list, so the seventh one gets order 7. Anchors
                // and filters without a case of their own use it; the named ones have fixed orders
                // from 0 to 5.
                const qint8 order = qint8(tuk->filters.size());
                PositionBuffer* track = filter->track;
                if (e.name == QLatin1String("KF RTK Static")) {
                    track->setMapSettings(QColor(QStringLiteral("#f300f6")), false, false, false, true, 3);
                } else if (e.name == QLatin1String("Multi-Sensor KF RTK")) {
                    track->setMapSettings(QColor(QStringLiteral("#04a3ff")), false, false, false, true, 2);
                } else if (e.name == QLatin1String("Multi-Sensor KF DGNSS")) {
                    track->setMapSettings(QColor(QStringLiteral("#ffba27")), false, false, false, true, 1);
                } else if (e.name == QLatin1String("Single Point Positioning")) {
                    track->setMapSettings(QColor(QStringLiteral("#f85200")), false, false, false, true, 0);
                } else if (lps) {
                    track->setMapSettings(QColor(QStringLiteral("#38F0F0")), true, true, true, true, 5);
                } else if (e.name.left(7) == kAnchorPrefix) {
                    QColor color = kOtherFilterColor;
                    const bool held = std::any_of(tuk->anchors.begin(), tuk->anchors.end(),
                                                  [&](const Tuk::Anchor& a) { return a.name == e.name; });
                    if (!held) {
                        // The anchor takes the first free slot with its colour. With no slot free
                        // it stays in the colour of the other filters.
                        for (Tuk::Anchor& a : tuk->anchors) {
                            if (a.name.isEmpty()) {
                                a.name = e.name;
                                color = a.color;
                                break;
                            }
                        }
                    }
                    track->setMapSettings(color, true, false, false, true, order);
                } else {
                    track->setMapSettings(kOtherFilterColor, false, false, false, true, order);
                }
                emit positionBufferAdded(track);
            }
            emit tuk->filterNameListChanged();
        }
        if (filter->parameterBitmask != e.bitmask) {
            filter->parameterBitmask = e.bitmask;
            emit filter->parameterBitmaskChanged();
        }
        filter->isActive = e.isActive;
        // An inactive filter gets no new points; what its series already hold just ages.
        if (!e.isActive)
            continue;

        for (int bit = 0; bit < ubx::kFilterBlockBits; ++bit) {
            if (!(e.bitmask & (1u << bit)))
                continue;
            const Parameter p = Parameter(1u << bit);
            auto& list = filter->series(p);
            addToPlotBuffer(tuk, p, list, epoch, e.blocks[bit], ubx::kFilterBlockComponents[bit]);
            if (p == Parameter::AbsolutePosition) {
                // Reads what the append just stored; the block must have at least two components,
                // latitude first.
                filter->track->add(list[0]->last(), list[1]->last());
            } else if (p == Parameter::Baseline) {
                if (!filter->baselinePtr)
                    filter->baselinePtr = baselineOf(tuk, e.baselineHead, e.baselineTail);
            } else if (p == Parameter::EulerAngles) {
                filter->heading = list[0]->last();
            }
        }

        for (int li = 0; li < 3; ++li) {
            // A hint belongs to a position in the residual list and pays off when an epoch names
            // the same satellites in the same places as the one before. The vector only grows, so
            // a shorter epoch does not lose the later hints.
            auto& hints = filter->residualHints[size_t(li)];
            if (hints.size() < size_t(e.residualCount[li]))
                hints.resize(size_t(e.residualCount[li]));
            for (int i = 0; i < e.residualCount[li]; ++i) {
                // The series of residuals a few ahead are asked for now: each
                // is a cache miss of its own, and they can overlap.
                if (size_t(i) + kSeriesPrefetchAhead < hints.size()) {
                    for (const PlotBuffer* ahead : hints[size_t(i) + kSeriesPrefetchAhead].series)
                        if (ahead)
                            ahead->prefetchSelf();
                }
                // Comes half the distance later because prefetchNewest() reads fields of the
                // series' first line, which the request above has had four residuals' time to
                // bring in. At i = 10 the first lines of residual 18 and the newest slots of
                // residual 14 are asked for.
                if (size_t(i) + kSeriesPrefetchAhead / 2 < hints.size()) {
                    for (const PlotBuffer* ahead : hints[size_t(i) + kSeriesPrefetchAhead / 2].series)
                        if (ahead)
                            ahead->prefetchNewest();
                }
                const ubx::ResidualEntry& r = m.residuals[size_t(e.firstResidual[li] + i)];
                if (!Globals::isKnownGnssId(r.gnssId))
                    continue;
                Filter::ResidualHint& hint = hints[size_t(i)];
                // A position that now names another signal gets a fresh hint: its channel is
                // looked up, its series pointers start as null and the current recycling count is
                // stored, so the check after it passes.
                if (!hint.channel || hint.gnssId != r.gnssId || hint.svId != r.svId ||
                    hint.frequency != r.frequency) {
                    Satellite* s = satelliteOf(tuk, r.gnssId, r.svId);
                    hint = {r.gnssId, r.svId, r.frequency, channelOf(tuk, s, r.frequency), {}, recycledSeries};
                }
                if (hint.recycledSeries != recycledSeries) {
                    // A series was given to another channel since: search again.
                    std::fill(std::begin(hint.series), std::end(hint.series), nullptr);
                    hint.recycledSeries = recycledSeries;
                }
                Channel* c = hint.channel;
                // The values are packed without gaps for absent kinds, so j counts the kinds
                // present: if slots 0 and 2 are on and 1 is off, slot 2 reads values[1].
                int j = 0;
                for (size_t slot = 0; slot < 3; ++slot) {
                    const quint32 bit = ubx::kResidualBits[li][slot];
                    if (!bit || !(e.bitmask & bit))
                        continue;
                    const Parameter p = Parameter(bit);
                    PlotBuffer* pb = addToPlotBuffer(tuk, p, filter->series(p), epoch, r.values[j], r.sds[j], c,
                                                     hint.series[slot]);
                    hint.series[slot] = pb;
                    // 12.7 becomes 12.7 - 13 = -0.3 and 12.3 becomes 0.3, so the plotted value
                    // lies within half a cycle of zero. Must follow the append, as it rewrites the
                    // newest point.
                    if (p == Parameter::Ambiguities)
                        pb->setLastY(pb->last() - std::round(pb->last()));  // keep the fractional cycle
                    ++j;
                }
            }
        }
    }
}

bool SolutionModel::decodeUbxGnssUpdateTime(const char* payload, int length)
{
    ubx::Reader r(payload, length);
    // One 8-byte double per source, assigned by position in tuks. Length 20 gives at most two
    // values and ignores the last 4 bytes; a negative length gives none; sources beyond the
    // payload keep their time.
    const size_t n = std::min(tuks.size(), size_t(std::max(length, 0) / 8));
    for (size_t i = 0; i < n; ++i)
        tuks[i]->setLastGnssUpdateTime(r.R8());
    return true;
}

Tuk* SolutionModel::decodeUbxBaroTukSolution(const char* payload, int length, bool& accepted)
{
    accepted = false;
    ubx::BaroMessage& m = *baroScratch;
    if (!ubx::parseBaro(payload, length, m))
        return nullptr;
    Tuk* tuk = lookUpSource(qint8(m.systemId));
    accepted = stampSensorEpoch(tuk, m, &Tuk::baroTime, &Tuk::baroDeltaT);
    if (!accepted)
        return tuk;
    for (const ubx::BaroReceiverEntry& e : m.receivers)
        receiverOf(tuk, e.rcvId).first->time = e.time;
    for (const ubx::BaroBaselineEntry& e : m.baselines) {
        Baseline* b = baselineOf(tuk, e.head, e.tail);
        // The values are read as three pairs of value and standard deviation, starting at 0, 2 and
        // 4. The points carry the barometer time, matching the clock their series age by.
        addToPlotBuffer(tuk, Parameter::BarometerHeight, b->baroSeries[Baseline::Height], m.time, &e.values[0], 1);
        addToPlotBuffer(tuk, Parameter::BarometerHeightFiltered, b->baroSeries[Baseline::HeightFiltered], m.time,
                        &e.values[2], 1);
        addToPlotBuffer(tuk, Parameter::BarometerBias, b->baroSeries[Baseline::Bias], m.time, &e.values[4], 1);
    }
    return tuk;
}

Tuk* SolutionModel::decodeUbxOdoTukSolution(const char* payload, int length, bool& accepted)
{
    accepted = false;
    ubx::OdoMessage& m = *odoScratch;
    if (!ubx::parseOdo(payload, length, m))
        return nullptr;
    Tuk* tuk = lookUpSource(qint8(m.systemId));
    // Same rule as for the barometer, on the odometer's own time: a message not shown leaves the
    // receivers and series as they are.
    accepted = stampSensorEpoch(tuk, m, &Tuk::odoTime, &Tuk::odoDeltaT);
    if (!accepted)
        return tuk;
    for (const ubx::OdoReceiverEntry& e : m.receivers) {
        Receiver* r = receiverOf(tuk, e.rcvId).first;
        r->time = e.time;
        // Pairs again: values[0] and [1], [2] and [3], [4] and [5], each pair going into the
        // single series of its OdoList entry.
        addToPlotBuffer(tuk, Parameter::RoundsPerMinuteLeft, r->odoSeries[Receiver::RpmLeft], m.time, &e.values[0],
                        1);
        addToPlotBuffer(tuk, Parameter::RoundsPerMinuteRight, r->odoSeries[Receiver::RpmRight], m.time,
                        &e.values[2], 1);
        addToPlotBuffer(tuk, Parameter::VelocityOdometry, r->odoSeries[Receiver::VelocityOdo], m.time,
                        &e.values[4], 1);
    }
    return tuk;
}
