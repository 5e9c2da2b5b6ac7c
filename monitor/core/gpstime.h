#pragma once
#include <QMetaType>
#include <QtGlobal>

#include <limits>

// GPS week and time of week. Week 0xFFFF or a NaN time of week is invalid.
class GpsTime {
public:
    static constexpr quint16 kInvalidWeek = 0xFFFF;
    static constexpr double kSecondsPerWeek = 604800.0;

    GpsTime() = default;
    GpsTime(quint16 week, double tow) : week(week), tow(tow) {}

    bool isValid() const;
    quint16 getWeek() const { return week; }
    double getTow() const { return tow; }

    // Difference in seconds; NaN when a time of week is NaN.
    double operator-(const GpsTime& other) const;
    bool operator==(const GpsTime& other) const { return week == other.week && tow == other.tow; }
    bool operator!=(const GpsTime& other) const { return !(*this == other); }
    bool operator<(const GpsTime& other) const;

    // Same epoch, where two NaN times of week of the same week count as equal.
    bool sameEpoch(const GpsTime& other) const;

    // this - other in whole milliseconds (each time rounded to the millisecond
    // first, so spacing rules do not flip with double rounding). False when a
    // time is not finite or out of range.
    bool millisecondsSince(const GpsTime& other, qint64& result) const;

private:
    quint16 week = kInvalidWeek;
    double tow = std::numeric_limits<double>::quiet_NaN();
};

Q_DECLARE_METATYPE(GpsTime)
