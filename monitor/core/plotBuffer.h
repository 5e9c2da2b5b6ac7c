#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "gpstime.h"
#include "parameter.h"

class Channel;

// Asks for the cache line of `p` without waiting for it. GCC drops some
// __builtin_prefetch calls of read intent whose address comes from loads, so
// on x86 the instruction is written out.
inline void prefetchLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// One component of one Parameter as a rolling 120 s series of (age, value, SD).
// Ages are kept as raw stamps against an accumulated offset, so ageing costs
// O(1) per epoch plus the points that drop out. The points live in a ring, so
// dropping them never moves the others. Ages ascend from front to back and lie
// in [-120 s, 0] after every epoch, whichever way the epochs step.
class PlotBuffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(Channel* channel READ getChannel NOTIFY updated)
    Q_PROPERTY(QVector<double> x READ getX NOTIFY updated)
    Q_PROPERTY(QVector<double> y READ getY NOTIFY updated)
    Q_PROPERTY(double last READ last NOTIFY updated)
    Q_PROPERTY(QString unit READ getUnit NOTIFY updated)
    Q_PROPERTY(QString label READ getSeriesLabel NOTIFY updated)
    Q_PROPERTY(QString legend READ getLegend NOTIFY updated)
    Q_PROPERTY(bool legendEnabled READ getLegendEnabled WRITE setLegendEnabled NOTIFY legendEnabledChanged)

public:
    static constexpr int kReservedPoints = 650;  // ceil(120 s / 0.2 s) + 50
    // Hard bound of a series whatever the epochs do: 120 s at 100 Hz. Beyond
    // it the oldest point makes room for the newest.
    static constexpr int kMaxPoints = 12000;
    static_assert(2 * kMaxPoints < 65536, "a grown ring's capacity fits 16 bits");

    explicit PlotBuffer(QObject* parent = nullptr);
    ~PlotBuffer() override;

    // Series and their first points come from pools of huge-page chunks (see
    // BlockPool); a series is 64-byte aligned, so an epoch's fields of it lie
    // on one cache line.
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);

    void setUpBuffer(Parameter parameter, int seriesCount, int componentIndex);
    void setSatLegend();

    Parameter getParameter() const { return parameter; }
    Channel* getChannel() const { return channel; }
    void setChannel(Channel* c) { channel = c; }
    GpsTime getTime() const { return GpsTime(timeWeek, timeTow); }
    void setTime(const GpsTime& t)
    {
        timeWeek = t.getWeek();
        timeTow = t.getTow();
    }

    // Appends a point of this epoch (age 0).
    void append(double value, double stdDev);
    // An epoch walks thousands of series, each on cache lines of its own:
    // asking for a series' lines a few series ahead lets the loads overlap.
    // The first call brings in the series' first line (all an epoch reads of
    // it), the others (once that is here) what the epoch reads beyond it.
    void prefetchSelf() const { prefetchLine(this); }
    // Whether anything listens to `updated` (a QML binding or connection
    // counts as well: the engine announces its connections too).
    bool isWatched() const { return updatedWatchers > 0; }
    // What relaying `updated` reads beyond the first line.
    void prefetchWatchers() const { prefetchLine(&updatedWatchers); }
    // What ageing reads when the oldest point leaves the window: the stamp
    // of the one after it, written two minutes ago and long out of cache.
    void prefetchOldest() const
    {
        if (size > 1)
            prefetchLine(&at(1));
    }
    // What the next append writes: the newest point's slot and the one after
    // it, which begins a new cache line every few epochs.
    void prefetchNewest() const
    {
        if (size > 0)
            prefetchLine(&at(size - 1));
        if (size < capacity)
            prefetchLine(&ring[slot(size)].sd);
    }
    // Replaces the newest value (ambiguities keep only their fractional part).
    void setLastY(double value);
    // Empties the three series (recycling).
    void clearSeries();

    int count() const { return size; }
    double xAt(int i) const { return rawXAt(i) - offset; }
    double yAt(int i) const { return at(i).y; }
    double stdDevAt(int i) const { return at(i).sd; }
    QVector<double> getX() const;
    QVector<double> getY() const;
    QVector<double> getStdDevY() const;

    double last() const;
    double lastStdDev() const;
    bool isLastValid() const;
    bool isValid() const;
    Q_INVOKABLE bool isSatDepend() const { return channel != nullptr; }
    bool getIsSatIndependent() const { return isSatIndependent; }

    Q_INVOKABLE QString getLastY(int precision) const;
    Q_INVOKABLE QString getLastYStdDev(int precision) const;
    Q_INVOKABLE QString getLabel(int setting) const;
    Q_INVOKABLE QString getLabel() const { return getLabel(0); }
    Q_INVOKABLE QString getLegend(bool withUnit) const;
    Q_INVOKABLE QString getLegend() const { return getLegend(true); }
    Q_INVOKABLE bool isOnRightAxis() const { return onRightAxis; }

    QString getUnit() const { return unit; }
    // The series' label of the Parameter table ("Acc. Bias"), without unit.
    QString getSeriesLabel() const { return label; }
    bool getLegendEnabled() const { return legendEnabled; }
    void setLegendEnabled(bool enabled);
    bool getIsSymmetric() const { return isSymmetric; }
    bool getUnitInLegend() const { return unitInLegend; }
    int getColorIndex() const { return colorIndex; }
    QColor getColor() const;

    // Per-channel series order.
    static bool lessByChannel(const PlotBuffer* a, const PlotBuffer* b);
    static void deleteBuffer(std::vector<PlotBuffer*>& list);

public slots:
    void adaptBuffer(GpsTime time, double deltaT);

signals:
    void updated();
    void legendEnabledChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // x = rawX - offset. One interleaved store keeps an epoch's append and
    // ageing on few cache lines.
    struct Point {
        double rawX, y, sd;
    };

    int slot(int i) const
    {
        const int k = head + i;
        return k >= capacity ? k - capacity : k;
    }
    const Point& at(int i) const { return ring[slot(i)]; }
    Point& at(int i) { return ring[slot(i)]; }
    double rawXAt(int i) const { return i == size - 1 ? newestRawX : at(i).rawX; }
    void grow();
    void releaseRing();
    void removeOlderThanWindow(bool keepNewest);
    // After an epoch that did not move forward: drops the points that are not
    // older than the newest epoch (only one point per epoch, none in the future).
    void removeNotOlderThanNewest(bool keepNewest);

    // All that an epoch's append, ageing and signal use fills the series'
    // first cache line, together with QObject's two pointers: with thousands
    // of series an epoch is bound by memory. Counts fit 16 bits (kMaxPoints).
    Point* ring = nullptr;  // kReservedPoints from the pool, or a larger heap array
    double offset = 0.0;
    // The newest point's stamp. Its slot in the ring is brought up to date
    // only when the next point comes, so that ageing reads no point.
    double newestRawX = 0.0;
    double oldestRawX = 0.0;  // the oldest point's stamp: the window check reads no point
    double timeTow = GpsTime().getTow();  // the epoch of the newest point, as a GpsTime
    quint16 capacity = 0;
    quint16 head = 0;  // slot of the oldest point
    quint16 size = 0;
    quint16 timeWeek = GpsTime().getWeek();
    // Connections to `updated`: an epoch emits it only to series someone
    // watches, since an emit reads the object's private data, a line or more
    // besides its own, for each of thousands of series.
    int updatedWatchers = 0;
    Channel* channel = nullptr;
    Parameter parameter = Parameter::None;
    int colorIndex = 0;
    QString legend, unit, label;
    bool legendEnabled = false;
    bool isSymmetric = false;
    bool onRightAxis = false;
    bool unitInLegend = false;
    bool isSatIndependent = true;
};
