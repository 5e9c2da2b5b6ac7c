#pragma once
// Turns the vision computer's odometry (position and orientation in its own
// local frame) into a geodetic track by anchoring it to the GNSS solution of
// the first solution source and re-anchoring it at a fixed interval.

#include "visionframe.h"

#include <QtGlobal>

#include <array>
#include <limits>

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

namespace Ros
{
// Rz(heading)·Ry(pitch)·Rx(roll), radians: maps body-frame vectors into the
// navigation frame.
Matrix3 nedToBody(double heading, double pitch, double roll);
} // namespace Ros

struct GeoPoint {
    double latitude = 0; // degrees
    double longitude = 0;
};

// What the odometry needs of the first solution source, captured per solution.
struct VisionAnchorSource {
    bool valid = false;      // the source has a system id
    bool epochValid = false; // its epoch has a week and a time of week
    quint16 week = 0;
    double heading = std::numeric_limits<double>::quiet_NaN(); // degrees
    double pitch = std::numeric_limits<double>::quiet_NaN();
    double roll = std::numeric_limits<double>::quiet_NaN();
    Vector3 ecef{{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                  std::numeric_limits<double>::quiet_NaN()}};
    bool hasTrackPoint = false; // newest point of the source's own track
    GeoPoint trackPoint;
};

class VisionOdometry
{
public:
    enum class Outcome {
        Ignored,  // no usable source, or an odd status sequence
        Anchored, // placed on the source's position
        Updated,  // moved by the vision displacement
        Paused,   // bad status
    };
    struct Result {
        Outcome outcome = Outcome::Ignored;
        bool hasPoint = false;
        GeoPoint point; // to be added to the vision-odometry track
    };

    static constexpr int kDefaultResetIntervalS = 30;

    // `newestTrackPoint`: newest point of the vision-odometry track, or null
    // when it is empty (the map may have cleared it).
    Result process(const VisionSolution &solution, const VisionAnchorSource &source,
                   const GeoPoint *newestTrackPoint);

    int resetInterval() const { return m_resetIntervalS; }
    void setResetInterval(int seconds) { m_resetIntervalS = seconds; }
    bool isInitialised() const { return m_initialised; }
    // The heading the track's arrow shows (degrees, NaN until anchored). The
    // track keeps a pointer to it, so it lives as long as this object.
    double *headingPtr() { return &m_heading; }
    double heading() const { return m_heading; }

private:
    bool anchor(const VisionSolution &s, const VisionAnchorSource &source, double yaw, double pitch,
                double roll, quint16 week, double tow);

    int m_resetIntervalS = kDefaultResetIntervalS;
    bool m_initialised = false;
    int m_previousStatus = 0;
    quint16 m_resetWeek = 0;
    double m_resetTow = std::numeric_limits<double>::quiet_NaN();
    Vector3 m_anchorEcef{};
    Vector3 m_anchorVision{};
    GeoPoint m_anchorPoint;
    Matrix3 m_rotation{}; // vision frame -> NED
    double m_headingOffset = 0;
    double m_heading = std::numeric_limits<double>::quiet_NaN();
};
