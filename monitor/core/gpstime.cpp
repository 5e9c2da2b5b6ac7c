/*
 * Does arithmetic and ordering on GPS times kept as a week number plus seconds, turning week
 * differences into 604800 s each.
 */
#include "gpstime.h"

#include <cmath>

namespace {
// Beyond this a time of week cannot be rounded to milliseconds in 64 bits.
constexpr double kMaxTowForMillisecondsS = 1e12;
}

bool GpsTime::isValid() const { return !std::isnan(tow) && week != kInvalidWeek; }

double GpsTime::operator-(const GpsTime& other) const
{
    // Week 2 at 5 s minus week 1 at 604795 s gives -604790 + 604800 = 10 s.
    return (tow - other.tow) + (double(week) - double(other.week)) * kSecondsPerWeek;
}

bool GpsTime::operator<(const GpsTime& other) const
{
    return week < other.week || (week == other.week && tow < other.tow);
}

bool GpsTime::sameEpoch(const GpsTime& other) const
{
    return week == other.week && (tow == other.tow || (std::isnan(tow) && std::isnan(other.tow)));
}

bool GpsTime::millisecondsSince(const GpsTime& other, qint64& result) const
{
    // llround has no defined result for NaN or huge values, so these leave early with result
    // untouched.
    if (!std::isfinite(tow) || !std::isfinite(other.tow) || std::fabs(tow) > kMaxTowForMillisecondsS ||
        std::fabs(other.tow) > kMaxTowForMillisecondsS)
        return false;
    const qint64 weeksMs = (qint64(week) - qint64(other.week)) * qint64(kSecondsPerWeek) * 1000;
    result = weeksMs + std::llround(tow * 1000.0) - std::llround(other.tow * 1000.0);
    return true;
}
