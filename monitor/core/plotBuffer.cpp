/*
 * Keeps one plotted quantity as a time series in a ring of points, together with the texts, colour
 * and axis the plot shows it with. A point's age is its stored rawX minus the shared offset, so
 * raising the offset ages the whole series without touching each point. A value is appended at the
 * current offset; adaptBuffer then closes the epoch by ageing the points, dropping those that left
 * the window or were superseded, and marking a missing quantity with a NaN point. The newest stamp
 * is kept in newestRawX, and its slot in the ring may be stale until the next append writes it
 * back.
 */
#include "plotBuffer.h"

#include <QMetaMethod>
#include <QQmlEngine>

#include <cmath>

#include "blockpool.h"
#include "channel.h"
#include "globals.h"
#include "satellite.h"

namespace {

// Presentation of one Parameter: label, unit, legend texts per component and
// the component drawn on the right axis (-1 none).
struct Presentation {
    const char* label;
    const char* unit;
    const QStringList* legends;
    // Used for every component when `legends` is null; if both are null the legend starts empty.
    const char* singleLegend;
    bool legendEnabled;
    bool unitInLegend;
    int rightAxisComponent;
    bool symmetric;
};

const QStringList kProcessingLegends = {QStringLiteral("GNSS"), QStringLiteral("IMU"), QStringLiteral("BARO"),
                                        QStringLiteral("ODO"), QStringLiteral("Sum")};

const Presentation& presentationOf(Parameter p)
{
    // Rows follow the order of the enum's bits, because the index is the bit's base-2 logarithm:
    // BarometerHeight is 0x800, or 2^11, and so takes row 11, "Height". A new parameter needs its
    // row at the matching position. A negative index gets the `unnamed` entry instead.
    static const Presentation table[Globals::numParameters] = {
        {"Absolute Position", "", &Globals::legendAbsPos, nullptr, true, true, 2, false},
        {"Receiver Clock Error", "ms", nullptr, nullptr, false, false, -1, false},
        {"Baseline", "m", &Globals::legendNedFrame, nullptr, true, false, 2, false},
        {"Velocity", "m/s", &Globals::legendNedFrame, nullptr, true, false, 2, false},
        {"Acceleration", "m/s²", &Globals::legendBodyFrame, nullptr, true, false, 2, false},
        {"Acc. Bias", "m/s²", &Globals::legendBodyFrame, nullptr, true, false, -1, false},
        {"Euler Angles", "°", &Globals::legendEulerAngles, nullptr, true, false, 0, false},
        {"Angular Rate", "°/s", &Globals::legendEulerAngles, nullptr, true, false, 0, false},
        {"Gyrosc. Bias", "°/s", &Globals::legendEulerAngles, nullptr, true, false, -1, false},
        {"Tropo. Zen. Delay", "m", nullptr, nullptr, true, false, -1, false},
        {"Accuracy", "m", nullptr, nullptr, false, false, -1, false},
        {"Height", "m", nullptr, "Height", true, false, -1, false},
        {"Height (Filtered)", "m", nullptr, "Height (Filtered)", true, false, -1, false},
        {"Bias", "m", nullptr, "Bias", true, false, -1, false},
        {"Rounds Per Minute", "1/min", nullptr, "Left Wheel", true, true, -1, false},
        {"Rounds Per Minute", "1/min", nullptr, "Right Wheel", true, true, -1, false},
        {"Velocity", "m/s", nullptr, "Velocity", true, true, 0, false},
        {"Elapsed Time", "", &kProcessingLegends, nullptr, true, false, -1, false},
        {"Ambiguities", "cycles", nullptr, nullptr, false, false, -1, false},
        {"Phase Multipath", "cm", nullptr, nullptr, false, false, -1, false},
        {"Phase Residuals", "cm", nullptr, nullptr, false, false, -1, true},
        {"Code Multipath", "m", nullptr, nullptr, false, false, -1, false},
        {"Code Residuals", "m", nullptr, nullptr, false, false, -1, true},
        {"Doppler Residuals", "Hz", nullptr, nullptr, false, false, -1, true},
    };
    static const Presentation unnamed = {"Unnamed", "Unknown", nullptr, nullptr, false, false, -1, false};
    const int index = Globals::nameIndex(p);
    return index < 0 ? unnamed : table[index];
}

// Never destroyed: series may outlive any static at exit.
BlockPool& seriesPool()
{
    static auto* pool = new BlockPool(sizeof(PlotBuffer));
    return *pool;
}

BlockPool& ringPool()
{
    // A block fits only a ring of the initial capacity; larger rings come from new[] in grow().
    static auto* pool = new BlockPool(sizeof(double) * 3 * PlotBuffer::kReservedPoints);
    return *pool;
}

// Keeps the accumulated age offset small enough for exact sub-millisecond ages.
constexpr double kRebaseOffsetS = 1e7;

// One column of the live points, oldest first, for the plot's copy-out accessors.
template <typename At>
QVector<double> column(int n, At at)
{
    QVector<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = at(i);
    return out;
}

}  // namespace

PlotBuffer::PlotBuffer(QObject* parent) : QObject(parent)
{
    static_assert(sizeof(Point) == 3 * sizeof(double), "the ring pool's blocks hold kReservedPoints points");
    // An object without a parent that is handed to QML could otherwise be garbage-collected there
    // while C++ still holds the pointer.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    ring = static_cast<Point*>(ringPool().take());
    capacity = kReservedPoints;
}

PlotBuffer::~PlotBuffer() { releaseRing(); }

void* PlotBuffer::operator new(size_t bytes)
{
    // The pool's blocks have exactly this class's size, so a larger derived class goes to the
    // global heap.
    return bytes == sizeof(PlotBuffer) ? seriesPool().take() : ::operator new(bytes);
}

void PlotBuffer::operator delete(void* p, size_t bytes)
{
    // The destructor is virtual, so `bytes` is the size of the object's real type and selects the
    // same source that operator new used.
    if (bytes == sizeof(PlotBuffer))
        seriesPool().give(p);
    else
        ::operator delete(p);
}

void PlotBuffer::connectNotify(const QMetaMethod& signal)
{
    // Counts connections, not receivers: one object connected twice adds two.
    if (signal == QMetaMethod::fromSignal(&PlotBuffer::updated))
        ++updatedWatchers;
}

void PlotBuffer::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid method (all connections of a receiver dropped at once) says
    // nothing of which: the count stays, and at worst emits go to no one.
    if (signal == QMetaMethod::fromSignal(&PlotBuffer::updated) && updatedWatchers > 0)
        --updatedWatchers;
}

void PlotBuffer::releaseRing()
{
    // The capacity tells where the block came from, so this must run before `capacity` is changed.
    // It stays unchanged here, and the caller has to install a new ring or be the destructor.
    if (capacity == kReservedPoints)
        ringPool().give(ring);
    else
        delete[] ring;
    ring = nullptr;
}

void PlotBuffer::setUpBuffer(Parameter parameter_, int seriesCount, int componentIndex)
{
    parameter = parameter_;
    const Presentation& p = presentationOf(parameter);
    label = QString::fromUtf8(p.label);
    unit = QString::fromUtf8(p.unit);
    // The table leaves this unit empty because it differs by component: component 2 is in metres,
    // the others in degrees.
    if (parameter == Parameter::AbsolutePosition)
        unit = componentIndex == 2 ? QStringLiteral("m") : QStringLiteral("°");
    if (p.legends)
        legend = p.legends->value(componentIndex);
    else
        legend = p.singleLegend ? QString::fromUtf8(p.singleLegend) : QString();
    legendEnabled = p.legendEnabled;
    unitInLegend = p.unitInLegend;
    onRightAxis = p.rightAxisComponent == componentIndex;
    isSymmetric = p.symmetric;
    isSatIndependent = !::isSatDepend(parameter);

    // The colour starts from the 1-based series count and wraps after seven; the shifts below set
    // related barometer or odometry quantities with the same count apart. For count 7 the base is
    // 6, and BarometerBias gets (6 + 2) % 7 = 1.
    int color = (std::max(seriesCount, 1) - 1) % 7;
    if (parameter == Parameter::BarometerHeightFiltered || parameter == Parameter::RoundsPerMinuteRight)
        color += 1;
    else if (parameter == Parameter::BarometerBias || parameter == Parameter::VelocityOdometry)
        color += 2;
    colorIndex = color % 7;
}

void PlotBuffer::setSatLegend()
{
    // Without a channel or satellite the legend from setUpBuffer stays.
    const Satellite* sat = channel ? channel->satellite : nullptr;
    if (!sat)
        return;
    QString system;
    if (sat->gnssId == Globals::beidou) {
        // The name table starts at id 1, hence the -1. Names are cut to three letters except for
        // SBAS, and an id with no usable name is shown by its number.
        system = QStringLiteral("BDS");
    } else if (Globals::isKnownGnssId(sat->gnssId) && !Globals::gnssName[sat->gnssId - 1].isEmpty()) {
        system = Globals::gnssName[sat->gnssId - 1];
        if (sat->gnssId != Globals::sbas)
            system = system.left(3);
        system = system.toUpper();
    } else {
        system = QStringLiteral("GNSS%1").arg(sat->gnssId);
    }
    legend = system + QStringLiteral(" %1 (f=%2)").arg(sat->svId).arg(channel->frequency);
}

void PlotBuffer::append(double value, double stdDev)
{
    if (size == 0)
        clearSeries();  // nothing to keep: restart the stamps at offset 0
    else
        at(size - 1).rawX = newestRawX;  // the slot next to the new one: on the same cache line or the next
    // At the maximum length the oldest point makes room, so the ring stops growing and
    // `oldestRawX` has to follow the new first point.
    if (size == kMaxPoints) {
        head = slot(1);
        --size;
        oldestRawX = at(0).rawX;
    } else if (size == capacity) {
        grow();
    }
    // Stamping with the current offset gives the new point age 0.
    ring[size_t(slot(size))] = {offset, value, stdDev};
    newestRawX = offset;
    if (size == 0)
        oldestRawX = offset;
    ++size;
}

void PlotBuffer::grow()
{
    // Doubling keeps the number of copies low as the series lengthens. Points are copied oldest
    // first, so the new ring starts at head 0 whatever the old head was.
    const int larger = std::max(2 * capacity, int(kReservedPoints));
    auto* next = new Point[size_t(larger)];
    for (int i = 0; i < size; ++i)
        next[size_t(i)] = at(i);
    releaseRing();
    ring = next;
    capacity = larger;
    head = 0;
}

// Replaces only the value; stamp and standard deviation stay, and an empty series is left alone.
void PlotBuffer::setLastY(double value)
{
    if (size > 0)
        at(size - 1).y = value;
}

// Keeps the ring and its capacity, so refilling needs no new allocation.
void PlotBuffer::clearSeries()
{
    size = 0;
    head = 0;
    offset = 0.0;
    newestRawX = 0.0;
    oldestRawX = 0.0;
}

QVector<double> PlotBuffer::getX() const
{
    return column(count(), [this](int i) { return xAt(i); });
}

QVector<double> PlotBuffer::getY() const
{
    return column(count(), [this](int i) { return yAt(i); });
}

QVector<double> PlotBuffer::getStdDevY() const
{
    return column(count(), [this](int i) { return stdDevAt(i); });
}

double PlotBuffer::last() const { return size > 0 ? at(size - 1).y : qQNaN(); }

double PlotBuffer::lastStdDev() const { return size > 0 ? at(size - 1).sd : qQNaN(); }

bool PlotBuffer::isLastValid() const { return size > 0 && !std::isnan(at(size - 1).y); }

bool PlotBuffer::isValid() const
{
    // Two or more points count as valid without a look at their values; a single point must not be
    // NaN.
    const int n = count();
    return n > 1 || (n == 1 && !std::isnan(yAt(0)));
}

QString PlotBuffer::getLastY(int precision) const { return Globals::doubleToString(last(), precision, unit); }

QString PlotBuffer::getLastYStdDev(int precision) const
{
    return Globals::doubleToString(lastStdDev(), precision, unit);
}

// Setting 0 gives the parameter name and any setting with bit 16 the standard deviation title, so
// 17 does too, while 1 gives an empty text.
QString PlotBuffer::getLabel(int setting) const
{
    constexpr int kStdDevSetting = 16;
    QString name;
    if (setting == 0)
        name = Globals::parameterName(parameter);
    else if (setting & kStdDevSetting)
        name = QStringLiteral("Standard Deviation");
    else
        return QString();
    if (unit.isEmpty() || unitInLegend)
        return name;
    return QStringLiteral("%1 [%2]").arg(name, unit);
}

QString PlotBuffer::getLegend(bool withUnit) const
{
    return withUnit ? QStringLiteral("%1 [%2]").arg(legend, unit) : legend;
}

void PlotBuffer::setLegendEnabled(bool enabled)
{
    if (legendEnabled == enabled)
        return;
    legendEnabled = enabled;
    emit legendEnabledChanged();
}

QColor PlotBuffer::getColor() const { return Globals::Colors::graphs.value(colorIndex); }

bool PlotBuffer::lessByChannel(const PlotBuffer* a, const PlotBuffer* b)
{
    // Buffers without a channel sort first and are equal to each other, which keeps this a strict
    // ordering usable for sorting.
    if (!a->channel || !b->channel)
        return !a->channel && b->channel;
    return *a->channel < *b->channel;
}

void PlotBuffer::deleteBuffer(std::vector<PlotBuffer*>& list)
{
    for (PlotBuffer* pb : list)
        delete pb;
    list.clear();
}

// Called after the epoch's values were appended. `arrived` tells whether this series got one, in
// which case its newest point must not age with the others.
void PlotBuffer::adaptBuffer(GpsTime epoch, double deltaT)
{
    const bool arrived = size > 0 && getTime().sameEpoch(epoch);

    // A NaN (or infinite) difference says nothing about how far the epoch
    // moved: the points keep their ages rather than become ages that never expire.
    if (size > 0 && std::isfinite(deltaT)) {
        if (deltaT != 0.0) {
            if (arrived) {
                // The newest point moves along with the offset and keeps its age. With offset 5.1
                // and stamps 5.1 (previous) and 5.1 (new), a deltaT of 0.1 gives offset 5.2 and
                // newest stamp 5.2: the ages are -0.1 and 0.
                const double newest = newestRawX - offset;
                offset += deltaT;
                newestRawX = newest + offset;
                if (size == 1)
                    oldestRawX = newestRawX;
            } else {
                offset += deltaT;
            }
            removeOlderThanWindow(arrived);
            // Subtracting the offset from every stamp and then zeroing it leaves all ages as they
            // were.
            if (std::fabs(offset) > kRebaseOffsetS) {
                for (int i = 0; i < size; ++i)
                    at(i).rawX -= offset;
                newestRawX -= offset;
                oldestRawX -= offset;
                offset = 0.0;
            }
        }
        // The same epoch again, or one further back (status bit 0 accepts
        // both): what was shown for it and for later epochs gives way.
        if (deltaT <= 0.0)
            removeNotOlderThanNewest(arrived);
    }

    if (size == 0) {
        clearSeries();
        return;
    }
    // A run of missing epochs gets a single gap point, since the last value is then already NaN.
    if (!arrived && !std::isnan(at(size - 1).y))
        append(qQNaN(), qQNaN());  // gap: the quantity went missing this epoch
}

// Ages are negative, so a point is too old when it lies below -plotWindowS. `keepNewest` spares
// the point that has just arrived.
void PlotBuffer::removeOlderThanWindow(bool keepNewest)
{
    const double oldest = -Globals::plotWindowS;
    const int end = size - (keepNewest ? 1 : 0);
    if (end <= 0 || oldestRawX - offset >= oldest)
        return;  // nothing ages out (the usual epoch): no point is read
    int dropped = 1;
    while (dropped < end && rawXAt(dropped) - offset < oldest)
        ++dropped;
    // Read before `head` moves, because the index counts from the old head.
    const double stillOldest = dropped < size ? rawXAt(dropped) : 0.0;
    head = slot(dropped);
    size -= dropped;
    oldestRawX = stillOldest;
}

// After a step back, drops the points at or after the new epoch. With deltaT -0.3, earlier ages 0,
// -0.1, -0.2, -0.3 and -0.4 become 0.3, 0.2, 0.1, 0 and -0.1; only the last stays, followed by the
// newly arrived point if there is one.
void PlotBuffer::removeNotOlderThanNewest(bool keepNewest)
{
    // Ages within this of 0 belong to the newest epoch (rounding of the stamps).
    constexpr double kSameEpochS = 1e-6;
    // Copied first because it may move to an earlier slot, and given its true stamp because the
    // slot's own may be stale.
    Point newest = at(size - 1);
    newest.rawX = newestRawX;
    int end = size - (keepNewest ? 1 : 0);
    while (end > 0 && rawXAt(end - 1) - offset > -kSameEpochS)
        --end;
    if (end > 0)
        at(end - 1).rawX = rawXAt(end - 1);  // it may become the newest
    size = end;
    if (keepNewest) {
        at(size) = newest;
        ++size;
    }
    // Either end may have changed, so both cached stamps are read again; an emptied series is
    // reset by adaptBuffer.
    if (size > 0) {
        newestRawX = at(size - 1).rawX;
        oldestRawX = at(0).rawX;
    }
}
