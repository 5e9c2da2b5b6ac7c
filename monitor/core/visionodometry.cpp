/*
 * Places each vision solution on the earth. process() first decides whether to ignore the
 * solution, pause, anchor or move: anchor() ties the current vision position and orientation to
 * the GNSS source, and later calls turn the displacement since that anchor into an ECEF offset and
 * then into latitude and longitude. Both share the anchor members, so the track depends on
 * anchor() having succeeded before the incremental part runs. Displacements are measured from the
 * anchor and not from the previous solution, so rounding does not add up between calls.
 */
#include "visionodometry.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kSecondsPerWeek = 604800.0;

// WGS-84
constexpr double kA = 6378137.0;
constexpr double kB = 6356752.314245179;
constexpr double kEp2B = 42841.31151331357; // e'^2 * b
constexpr double kE2A = 42697.67270717997;  // e^2 * a

Matrix3 multiply(const Matrix3 &l, const Matrix3 &r)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = l[i][0] * r[0][j] + l[i][1] * r[1][j] + l[i][2] * r[2][j];
    return m;
}

Matrix3 transpose(const Matrix3 &m)
{
    Matrix3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = m[j][i];
    return t;
}

Vector3 rotate(const Matrix3 &m, const Vector3 &v)
{
    return {{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
             m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
             m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]}};
}

bool finite3(const Vector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void writeLine(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// A vector is turned by roll first, then pitch, then heading. Changing the order of the products
// gives a different rotation, and anchor() relies on the same order for both of its matrices.
Matrix3 Ros::nedToBody(double heading, double pitch, double roll)
{
    const double cy = std::cos(heading), sy = std::sin(heading);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const Matrix3 rz{{{cy, -sy, 0}, {sy, cy, 0}, {0, 0, 1}}};
    const Matrix3 ry{{{cp, 0, sp}, {0, 1, 0}, {-sp, 0, cp}}};
    const Matrix3 rx{{{1, 0, 0}, {0, cr, -sr}, {0, sr, cr}}};
    return multiply(multiply(rz, ry), rx);
}

VisionOdometry::Result VisionOdometry::process(const VisionSolution &s, const VisionAnchorSource &source,
                                               const GeoPoint *newestTrackPoint)
{
    Result result;
    const quint16 week = source.valid && source.epochValid ? source.week : 0;
    const double tow = double(s.seconds) + double(s.nanoseconds) * 1e-9;

    if (!source.valid || std::isnan(source.heading))
        return result;

    // Euler angles of the vision orientation.
    const double x = s.qx, y = s.qy, z = s.qz, w = s.qw;
    const double roll = std::atan2(2 * (x * w + y * z), 1 - 2 * (x * x + y * y));
    const double sinPitch = 2 * (w * y - z * x);
    // Rounding or a quaternion that is not quite of unit length can push the sine past 1, where
    // asin gives NaN; such values become plus or minus 90 degrees.
    const double pitch = std::fabs(sinPitch) >= 1 ? std::copysign(kPi / 2, sinPitch) : std::asin(sinPitch);
    const double yaw = std::atan2(2 * (x * y + w * z), 1 - 2 * (y * y + z * z));

    // The week difference carries the interval over the week's end: reset at 604790 s, now 15 s in
    // the next week, gives -604775 + 604800 = 25 s. The absolute value below also re-anchors when
    // time jumps back.
    const double sinceReset = (tow - m_resetTow) + (double(week) - double(m_resetWeek)) * kSecondsPerWeek;
    bool reanchor = !m_initialised || std::fabs(sinceReset) > m_resetIntervalS;
    if (!reanchor) {
        if (s.status != 1) {
            m_previousStatus = 0;
            result.outcome = Outcome::Paused;
            return result;
        }
        // anchor() stores whatever status its solution had. If that was neither 0 nor 1, this
        // solution is dropped and the zero set here makes the next good one re-anchor.
        if (m_previousStatus != 0 && m_previousStatus != 1) {
            m_previousStatus = 0;
            return result;
        }
        reanchor = m_previousStatus == 0;
    }

    if (reanchor) {
        // A refused anchor leaves the members untouched, so the next solution tries again.
        if (!anchor(s, source, yaw, pitch, roll, week, tow))
            return result;
        result.outcome = Outcome::Anchored;
        result.hasPoint = true;
        result.point = m_anchorPoint;
        return result;
    }

    // Incremental: NED displacement since the anchor, rotated into ECEF at the
    // track's newest point.
    const Vector3 vision{{s.north, s.east, -s.up}};
    const Vector3 delta{
        {vision[0] - m_anchorVision[0], vision[1] - m_anchorVision[1], vision[2] - m_anchorVision[2]}};
    const Vector3 ned = rotate(m_rotation, delta);
    const GeoPoint at = newestTrackPoint ? *newestTrackPoint : m_anchorPoint;
    const double phi = at.latitude * kDegToRad, lambda = at.longitude * kDegToRad;
    const double sphi = std::sin(phi), cphi = std::cos(phi), slam = std::sin(lambda), clam = std::cos(lambda);
    // The columns are the north, east and down unit vectors in ECEF. At latitude 0, longitude 0
    // they are (0,0,1), (0,1,0) and (-1,0,0).
    const Matrix3 nedToEcef{
        {{-sphi * clam, -slam, -cphi * clam}, {-sphi * slam, clam, -cphi * slam}, {cphi, 0, -sphi}}};
    const Vector3 offset = rotate(nedToEcef, ned);
    const double px = m_anchorEcef[0] + offset[0];
    const double py = m_anchorEcef[1] + offset[1];
    const double pz = m_anchorEcef[2] + offset[2];

    // Bowring
    const double lon = std::atan2(py, px);
    const double p = std::sqrt(px * px + py * py);
    const double theta = std::atan(pz * kA / (p * kB));
    const double st = std::sin(theta), ct = std::cos(theta);
    const double lat = std::atan((pz + kEp2B * st * st * st) / (p - kE2A * ct * ct * ct));

    m_heading = (kPi / 2 - yaw) * kRadToDeg - m_headingOffset;
    m_previousStatus = s.status;
    result.outcome = Outcome::Updated;
    result.hasPoint = std::isfinite(lat) && std::isfinite(lon);
    result.point = {lat * kRadToDeg, lon * kRadToDeg};
    return result;
}

bool VisionOdometry::anchor(const VisionSolution &s, const VisionAnchorSource &source, double yaw,
                            double pitch, double roll, quint16 week, double tow)
{
    // Anchoring to a source without a position would place the whole track
    // on garbage until the next reset.
    if (!source.hasTrackPoint || !std::isfinite(source.trackPoint.latitude) ||
        !std::isfinite(source.trackPoint.longitude) || !finite3(source.ecef))
        return false;

    writeLine("Reset Rovio solution with GNSS.");
    m_resetWeek = week;
    m_resetTow = tow;

    double rollVo = roll + kPi;
    if (rollVo > kPi)
        rollVo -= 2 * kPi;
    // These angles describe the same orientation with the world axes changed from east-north-up to
    // north-east-down. For zero yaw, pitch and roll the matrix swaps x and y and negates z.
    const Matrix3 rVo = Ros::nedToBody(kPi / 2 - yaw, -pitch, rollVo);
    const Matrix3 rGnss =
        Ros::nedToBody(source.heading * kDegToRad, source.pitch * kDegToRad, source.roll * kDegToRad);
    // The transpose is the inverse of a rotation: vision displacements go into the body frame and
    // from there into the GNSS source's NED frame.
    m_rotation = multiply(rGnss, transpose(rVo));

    // Makes the heading continue from the source's. With yaw 30 and source heading 70 the offset
    // is 60 - 70 = -10; a later yaw of 20 gives 70 + 10 = 80 degrees.
    m_headingOffset = (kPi / 2 - yaw) * kRadToDeg - source.heading;
    m_heading = source.heading;
    m_anchorEcef = source.ecef;
    m_anchorVision = {{s.north, s.east, -s.up}};
    m_anchorPoint = source.trackPoint;
    m_initialised = true;
    m_previousStatus = s.status;
    return true;
}
