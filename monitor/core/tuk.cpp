/*
 * Implements one solution source: it owns its satellites, channels, receivers, baselines, filters
 * and plot series, and turns their newest values into what the views show. Series are attached to
 * one of three ageing clocks. An adapt signal for a clock ages that clock's series and restarts
 * the stale timer; the model's matching update signal then refreshes the series being watched. The
 * getters compute on demand from the current state, with NaN standing for a value not known.
 */
#include "tuk.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "baseline.h"
#include "channel.h"
#include "filter.h"
#include "globals.h"
#include "modelbinding.h"
#include "plotBuffer.h"
#include "positionBuffer.h"
#include "receiver.h"
#include "satellite.h"

namespace {
const QColor kAnchorColors[Tuk::kAnchorSlots] = {
    QColor(0, 114, 189),  QColor(217, 83, 25),  QColor(237, 177, 32), QColor(126, 47, 147),
    QColor(119, 172, 48), QColor(77, 190, 238), QColor(162, 20, 47),  QColor(255, 211, 0),
    QColor(0, 87, 0),     QColor(131, 131, 255), QColor(158, 79, 70), QColor(0, 131, 149),
};
// Runtimes beyond this are not a real run; they only guard the integer conversion.
constexpr double kMaxRuntimeS = 1e12;
// How many series ahead an epoch's walk asks for a series' memory.
constexpr size_t kPrefetchAhead = 16;

// Visits every series in order. Each series' first line is asked for
// 2 * kPrefetchAhead series ahead and, once it is there, what `ahead` names
// kPrefetchAhead series ahead, so that the misses of many series overlap.
template <typename Ahead, typename Visit>
void walk(const std::vector<PlotBuffer*>& series, Ahead ahead, Visit visit)
{
    // The size is read once, so a visit must not shrink the list. Example: series 40 has its first
    // line requested at i = 8, its further memory at i = 24, and is visited at i = 40. The bounds
    // checks simply end the requests near the tail, and the first series are visited without any.
    const size_t n = series.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kPrefetchAhead < n)
            series[i + 2 * kPrefetchAhead]->prefetchSelf();
        if (i + kPrefetchAhead < n)
            ahead(series[i + kPrefetchAhead]);
        visit(series[i]);
    }
}

// The series of a list may not exist yet, so a missing index gives NaN instead of reading past the
// end.
double newestOf(const std::vector<PlotBuffer*>& list, size_t i)
{
    return i < list.size() ? list[i]->last() : qQNaN();
}
}  // namespace

Tuk::Tuk(SolutionModel* model)
    : deltaT(qQNaN()),
      baroDeltaT(qQNaN()),
      odoDeltaT(qQNaN()),
      track(new PositionBuffer),
      latitude(qQNaN()),
      longitude(qQNaN()),
      height(qQNaN()),
      reserved(qQNaN()),
      lastGnssUpdateTime(qQNaN())
{
    bindToModel(this, model);
    ecef.fill(qQNaN());
    attitude.fill(qQNaN());
    track->setMapSettings(QColor(QStringLiteral("#00e26a")), true, true, true, true, 5);
    for (int i = 0; i < kAnchorSlots; ++i)
        anchors[size_t(i)].color = kAnchorColors[i];
    // The source listens to its own adapt signals, so emitting one is enough to age the series of
    // that clock. These connections precede the heardFrom ones, and Qt calls slots in connection
    // order, so ageing comes first.
    connect(this, &Tuk::adaptPlotBuffer, this, [this](GpsTime t, double d) { age(MainEpochs, t, d); });
    connect(this, &Tuk::adaptBaroPlotBuffer, this, [this](GpsTime t, double d) { age(BaroEpochs, t, d); });
    connect(this, &Tuk::adaptOdoPlotBuffer, this, [this](GpsTime t, double d) { age(OdoEpochs, t, d); });
    // Single shot: it fires once after kStaleAfterMs without an epoch of any clock, and heardFrom
    // rearms it.
    staleTimer.setSingleShot(true);
    staleTimer.setInterval(kStaleAfterMs);
    connect(&staleTimer, &QTimer::timeout, this, [this] {
        stale = true;
        emit staleChanged();
    });
    connect(this, &Tuk::adaptPlotBuffer, this, &Tuk::heardFrom);
    connect(this, &Tuk::adaptBaroPlotBuffer, this, &Tuk::heardFrom);
    connect(this, &Tuk::adaptOdoPlotBuffer, this, &Tuk::heardFrom);
    // A source built without a model gets no update relays.
    if (model) {
        connect(model, &SolutionModel::tukUpdated, this, [this] { relayUpdated(MainEpochs); });
        connect(model, &SolutionModel::baroUpdated, this, [this] { relayUpdated(BaroEpochs); });
        connect(model, &SolutionModel::odoUpdated, this, [this] { relayUpdated(OdoEpochs); });
    }
}

Tuk::~Tuk()
{
    // Series refer to channels, and channels to satellites, so the objects referred to are deleted
    // last.
    delete track;
    for (auto& list : seriesLists)
        PlotBuffer::deleteBuffer(list);
    for (Filter* f : filters)
        delete f;
    for (Baseline* b : baselines)
        delete b;
    for (Receiver* r : receivers)
        delete r;
    for (Channel* c : channels)
        delete c;
    for (Satellite* s : satellites)
        delete s;
}

// Stores a borrowed pointer; the destructor deletes nothing through agedSeries. A series attached
// twice would be aged twice per epoch.
void Tuk::attachSeries(AgeingClock clock, PlotBuffer* series) { agedSeries[size_t(clock)].push_back(series); }

void Tuk::age(AgeingClock clock, const GpsTime& time, double deltaT)
{
    walk(
        agedSeries[size_t(clock)], [](const PlotBuffer* pb) { pb->prefetchOldest(); },
        [&](PlotBuffer* pb) { pb->adaptBuffer(time, deltaT); });
}

void Tuk::relayUpdated(AgeingClock clock)
{
    walk(
        agedSeries[size_t(clock)], [](const PlotBuffer* pb) { pb->prefetchWatchers(); },
        [](PlotBuffer* pb) {
            // Unwatched series are skipped, which saves a signal emission for each of them on
            // every update.
            if (pb->isWatched())
                emit pb->updated();
        });
}

void Tuk::heardFrom()
{
    // Starting a running QTimer restarts its countdown, so each epoch postpones staleness.
    // staleChanged is emitted only when the flag flips, not on every epoch.
    staleTimer.start();
    if (stale) {
        stale = false;
        emit staleChanged();
    }
}

void Tuk::setLastGnssUpdateTime(double t)
{
    lastGnssUpdateTime = t;
    emit lastGnssUpdateTimeChanged();
}

void Tuk::resetTimes()
{
    // Only the epoch times and their spacings are cleared; the start time, the last GNSS update
    // time and the series stay as they are. No signal is emitted here.
    epoch = GpsTime();
    deltaT = qQNaN();
    baroTime = GpsTime();
    baroDeltaT = qQNaN();
    odoTime = GpsTime();
    odoDeltaT = qQNaN();
}

QVariantList Tuk::getBaseline() const { return Globals::toQVariantList(seriesLists[BaselineList]); }
QVariantList Tuk::getVelocity() const { return Globals::toQVariantList(seriesLists[VelocityList]); }
QVariantList Tuk::getAcceleration() const { return Globals::toQVariantList(seriesLists[AccelerationList]); }
QVariantList Tuk::getAttitude() const { return Globals::toQVariantList(seriesLists[EulerAnglesList]); }
QVariantList Tuk::getAccuracy() const { return Globals::toQVariantList(seriesLists[AccuracyList]); }
QVariantList Tuk::getTiming() const { return Globals::toQVariantList(seriesLists[TimingList]); }

QString Tuk::getHeightString() const { return Globals::doubleToString(height, 3, QStringLiteral("m")); }
QString Tuk::getHeadingString() const { return Globals::doubleToString(attitude[0], 2, QStringLiteral("°")); }
QString Tuk::getPitchString() const { return Globals::doubleToString(attitude[1], 2, QStringLiteral("°")); }
QString Tuk::getRollString() const { return Globals::doubleToString(attitude[2], 2, QStringLiteral("°")); }

QString Tuk::getNorthString() const
{
    return Globals::doubleToString(newestOf(seriesLists[BaselineList], 0), 3, QStringLiteral("m"));
}
QString Tuk::getEastString() const
{
    return Globals::doubleToString(newestOf(seriesLists[BaselineList], 1), 3, QStringLiteral("m"));
}
QString Tuk::getDownString() const
{
    return Globals::doubleToString(newestOf(seriesLists[BaselineList], 2), 3, QStringLiteral("m"));
}

QString Tuk::getLengthString() const
{
    const auto& list = seriesLists[BaselineList];
    // Stays NaN until all three components have a series; a NaN component also makes the result
    // NaN. Example: 3, 4 and 12 give 13.
    double length = qQNaN();
    if (list.size() >= 3) {
        const double n = list[0]->last(), e = list[1]->last(), d = list[2]->last();
        length = std::sqrt(n * n + e * e + d * d);
    }
    return Globals::doubleToString(length, 3, QStringLiteral("m"));
}

QString Tuk::getRuntime() const
{
    const double d = epoch - startTime;
    // NaN fails every comparison, so it needs its own test before the integer conversion below.
    if (std::isnan(d) || d <= 0.0)
        return QStringLiteral("0:00");
    // Whole seconds are kept by rounding down, and minutes do not roll over into hours: 125.7 s
    // gives "2:05" and 3725 s gives "62:05".
    const qint64 s = qint64(std::floor(std::min(d, kMaxRuntimeS)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

double Tuk::lastCorrectionSeconds() const
{
    // fmin returns the other operand when one is NaN, so the NaN start value and receivers without
    // a usable time drop out. Ages of 1.2 and 0.4 give 0.4.
    double smallest = qQNaN();
    bool anyRef = false;
    for (const Receiver* r : receivers) {
        if (!r->isRef())
            continue;
        anyRef = true;
        smallest = std::fmin(smallest, epoch - r->time);
    }
    if (!anyRef || std::isnan(smallest))
        return qQNaN();
    // A reference time later than the epoch gives a negative age, which is shown as 0.
    return std::max(smallest, 0.0);
}

QString Tuk::getLastCorrectionTime() const
{
    return Globals::doubleToString(lastCorrectionSeconds(), 1, QStringLiteral("s"));
}

QVariantList Tuk::getReceiverList() const { return Globals::toQVariantList(receivers); }

QStringList Tuk::getFilterNames() const
{
    QStringList names;
    for (const Filter* f : filters)
        names.append(f->name);
    return names;
}

// Returns the first filter whose name matches exactly, or null; the filter remains owned by this
// source.
Filter* Tuk::getFilter(const QString& filterName) const
{
    for (Filter* f : filters) {
        if (f->name == filterName)
            return f;
    }
    return nullptr;
}

Baseline* Tuk::getRtkBaseline() const
{
    for (Baseline* b : baselines) {
        if (b->isRtk())
            return b;
    }
    return nullptr;
}

QVariantList Tuk::getUsedSats(Filter* filter, int measType, int frequency) const
{
    QVariantList used;
    // A null filter or any other measurement type yields an empty list.
    if (!filter || (measType != Pseudorange && measType != CarrierPhase))
        return used;
    const auto& list =
        filter->series(measType == Pseudorange ? Parameter::CodeResiduals : Parameter::PhaseResiduals);
    QSet<Satellite*> seen;
    for (const PlotBuffer* pb : list) {
        // A satellite counts as used only if its residual series is valid and its newest value is
        // a number; older values do not matter.
        if (!pb->isValid() || std::isnan(pb->last()) || !pb->getChannel())
            continue;
        Channel* c = pb->getChannel();
        // Several channels of one satellite can share a frequency, so the set keeps each satellite
        // to one entry, placed where its first matching series stands.
        if (c->frequency != frequency || !c->satellite || seen.contains(c->satellite))
            continue;
        seen.insert(c->satellite);
        used.append(QVariant::fromValue(static_cast<QObject*>(c->satellite)));
    }
    return used;
}

QVariantList Tuk::getUnusedSats(const QVariantList& usedSatellites) const
{
    // Compared as QObject pointers, the type getUsedSats puts into its list. Entries holding no
    // object convert to null and match no satellite, so an empty input returns all satellites in
    // their stored order.
    QSet<QObject*> used;
    for (const QVariant& v : usedSatellites)
        used.insert(v.value<QObject*>());
    QVariantList unused;
    for (Satellite* s : satellites) {
        if (!used.contains(s))
            unused.append(QVariant::fromValue(static_cast<QObject*>(s)));
    }
    return unused;
}
