/*
 * Builds the binary solution stream used by the fakes: one half turns epoch structures into framed
 * little-endian messages, the other invents those epochs from a scene. A payload function writes
 * its fields in wire order through Writer, and frame() wraps the bytes with sync, length and
 * checksum. The make functions compute an epoch from scene, index and rate alone, so no state is
 * kept between calls and epochs can be built in any order. Recordings loop over the indices and
 * hand each frame to a sink, which is either a file or a byte array. The write order is the
 * format, so moving a line in a payload function changes what a reader sees.
 */
#include "solution_stream.h"

#include <QSaveFile>
#include <QtGlobal>
#include <QtEndian>

#include <cstring>

namespace solstream {

namespace {

// Appends fields to a growing byte array with no padding or type tags. A reader finds its place
// purely by order and by the counts and bitmasks written earlier.
class Writer {
public:
    void u1(quint8 v) { out.append(char(v)); }
    void u2(quint16 v) { littleEndian(v); }
    void i2(qint16 v) { u2(quint16(v)); }
    void u4(quint32 v) { littleEndian(v); }
    // Copies the bit pattern into an integer first, because the byte order conversion has to work
    // on the raw eight bytes and not on the numeric value.
    void r8(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        littleEndian(bits);
    }
    // Ten bytes: a two-byte week, then the time of week as a double.
    void t(const Time& time)
    {
        u2(time.week);
        r8(time.tow);
    }
    // Every message opens with system id, status, its time and the start time.
    void head(quint8 systemId, quint16 status, const Time& time, const Time& startTime)
    {
        // The head takes 1 + 2 + 10 + 10 = 23 bytes.
        u1(systemId);
        u2(status);
        t(time);
        t(startTime);
    }
    void r8s(const double* v, int n)
    {
        for (int i = 0; i < n; ++i)
            r8(v[i]);
    }
    // Writes all k values first and then all k deviations. Residual lists do it differently: there
    // each value is followed at once by its own deviation.
    void block(const double* values, const double* sds, int k)
    {
        r8s(values, k);
        r8s(sds, k);
    }
    void count(size_t n) { u1(quint8(n)); }  // lists carry a U1 count; callers keep them below 256

    QByteArray out;

private:
    // The size written follows from the argument type, so callers go through the typed methods
    // above, which fix the width on the wire.
    template <typename T>
    void littleEndian(T v)
    {
        char b[sizeof v];
        qToLittleEndian(v, b);
        out.append(b, int(sizeof v));
    }
};

// Number of values in each filter block, indexed by the block's bit in the filter bitmask. Bits 1
// and 9 are scalars, the rest have three components.
constexpr int kBlockComponents[10] = {3, 1, 3, 3, 3, 3, 3, 3, 3, 1};
// Rows are the lists A, B and C, columns the index into ResidualEntry::values. A zero marks a
// column that the list does not have.
constexpr quint32 kListBits[3][3] = {
    {Ambiguities, PhaseMultipath, PhaseResiduals},
    {CodeMultipath, CodeResiduals, 0},
    {DopplerResiduals, 0, 0},
};

// Writes the count and the entries of one list. The filter's bitmask decides which columns appear,
// so an entry takes 3 + 16 * n bytes for n selected columns: 19 with one, 51 with all three of
// list A. With no column selected, the count and the three id bytes of each entry are still
// written, so the reader must apply the same bitmask.
void writeResiduals(Writer& w, const std::vector<ResidualEntry>& list, quint32 bitmask, int listIndex)
{
    w.count(list.size());
    for (const ResidualEntry& e : list) {
        w.u1(e.gnssId);
        w.u1(e.svId);
        w.u1(e.frequency);
        for (int j = 0; j < 3; ++j) {
            const quint32 bit = kListBits[listIndex][j];
            if (bit && (bitmask & bit)) {
                w.r8(e.values[j]);
                w.r8(e.sds[j]);
            }
        }
    }
}

}  // namespace

// Wraps a payload as two sync bytes, class, id, two-byte length, payload and two checksum bytes,
// which makes eight bytes of overhead. The length field holds at most 65535, so a longer payload
// gives a warning and an empty array instead of a frame with a truncated length.
QByteArray frame(quint8 id, const QByteArray& payload, quint8 cls)
{
    if (payload.size() > 0xFFFF) {
        qWarning("solution stream: payload of %d bytes does not fit a frame", payload.size());
        return QByteArray();
    }
    QByteArray f;
    f.reserve(payload.size() + 8);
    f.append(char(0xB5));
    f.append(char(0x62));
    f.append(char(cls));
    f.append(char(id));
    char len[2];
    qToLittleEndian(quint16(payload.size()), len);
    f.append(len, 2);
    f.append(payload);
    // Running 8-bit sums from the class byte to the end of the payload; the sync bytes are
    // skipped. Both sums must be finished before either is appended. For class 1, id 2 and an
    // empty payload the bytes 1, 2, 0, 0 take a through 1, 3, 3, 3 and b through 1, 4, 7, 10, so
    // the frame ends in 03 0A.
    quint8 a = 0, b = 0;
    for (int i = 2; i < f.size(); ++i) {
        a = quint8(a + quint8(f[i]));
        b = quint8(b + a);
    }
    f.append(char(a));
    f.append(char(b));
    return f;
}

// Serialises the main epoch: a fixed part of 369 bytes, then the counted lists of satellites,
// receivers, baselines and filters. Receivers and filters vary in length because they nest further
// lists, so a reader cannot skip one without decoding it.
QByteArray solutionPayload(const SolutionEpoch& e)
{
    Writer w;
    w.out.reserve(4096);
    w.head(e.systemId, e.status, e.epoch, e.startTime);
    w.i2(e.leapSeconds);
    w.r8(e.latitude);
    w.r8(e.longitude);
    w.r8(e.height);
    w.r8s(e.ecef, 3);
    w.block(e.baseline, e.baselineSd, 3);
    w.block(e.velocity, e.velocitySd, 3);
    w.block(e.acceleration, e.accelerationSd, 3);
    w.block(e.euler, e.eulerSd, 3);
    w.block(&e.accuracy, &e.accuracySd, 1);
    w.block(e.processingTime, e.processingTimeSd, 5);
    w.r8(e.reserved);

    w.count(e.satellites.size());
    for (const Satellite& s : e.satellites) {
        w.u1(s.gnssId);
        w.u1(s.svId);
        w.r8(s.elevation);
        w.r8(s.azimuth);
    }
    w.count(e.receivers.size());
    for (const Receiver& r : e.receivers) {
        w.u1(r.rcvId);
        // The serial is a fixed field of 11 bytes without a length, so longer ones are cut and
        // shorter ones filled with zero bytes. Any other width would shift everything after it.
        QByteArray serial = r.serial.left(11);
        serial.append(QByteArray(11 - serial.size(), '\0'));
        w.out.append(serial);
        w.u1(r.isRef ? 1 : 0);
        w.t(r.time);
        w.r8s(r.posGeo, 3);
        w.r8s(r.posBody, 3);
        w.r8s(r.misalignBody, 3);
        w.u1(r.rcvStatus);
        w.r8s(r.bufferStatus, 5);
        w.count(r.trackings.size());
        for (const Tracking& t : r.trackings) {
            w.u1(t.gnssId);
            w.u1(t.svId);
            w.u1(t.frequency);
            w.u2(t.locktime);
            w.u1(t.cn0);
            w.u1(t.codeSdCode);
            w.u1(t.phaseSdCode);
            w.u1(t.dopplerSdCode);
            w.u1(t.flags);
        }
    }
    w.count(e.baselines.size());
    for (const Baseline& b : e.baselines) {
        w.u1(b.head);
        w.u1(b.tail);
        w.u1(b.isFixed ? 1 : 0);
        w.u1(b.refGnssId);
        w.u1(b.refSvId);
        w.u1(b.gloRefSvId);
        w.u1(b.unlockedSvId);
        w.r8s(b.apriori, 3);
        w.r8s(b.aprioriSd, 3);
        w.r8(b.length);
        w.r8(b.lengthSd);
    }
    w.count(e.filters.size());
    for (const Filter& f : e.filters) {
        // Names carry a one-byte length, so they must stay below 256 bytes.
        w.u1(quint8(f.name.size()));
        w.out.append(f.name);
        w.u4(f.bitmask);
        w.u1(f.isActive ? 1 : 0);
        // An inactive filter ends here, without blocks or residual lists; not even the three list
        // counts follow.
        if (!f.isActive)
            continue;
        // Blocks go out in ascending bit order, and a clear bit leaves no gap. Whatever the epoch
        // holds in an unselected block is dropped.
        for (int bit = 0; bit < 10; ++bit) {
            if (!(f.bitmask & (1u << bit)))
                continue;
            const FilterBlock& b = f.blocks[size_t(bit)];
            // Block 2 is the one block that names a receiver pair, written ahead of its values.
            if (bit == 2) {
                w.u1(b.head);
                w.u1(b.tail);
            }
            w.block(b.values, b.sds, kBlockComponents[bit]);
        }
        writeResiduals(w, f.listA, f.bitmask, 0);
        writeResiduals(w, f.listB, f.bitmask, 1);
        writeResiduals(w, f.listC, f.bitmask, 2);
    }
    return w.out;
}

QByteArray solutionFrame(const SolutionEpoch& e) { return frame(kIdSolution, solutionPayload(e)); }

// This payload has neither a head nor a count: it is a bare run of doubles, so their number
// follows from the frame length divided by eight.
QByteArray updateTimeFrame(const std::vector<double>& lastGnssUpdateTimes)
{
    Writer w;
    for (double t : lastGnssUpdateTimes)
        w.r8(t);
    return frame(kIdUpdateTime, w.out);
}

// Same head as the main solution, followed by counted receivers and baselines. These entries have
// a fixed size, unlike the receivers of the main solution.
QByteArray baroPayload(const BaroEpoch& e)
{
    Writer w;
    w.head(e.systemId, e.status, e.time, e.startTime);
    w.count(e.receivers.size());
    for (const BaroReceiver& r : e.receivers) {
        w.u1(r.rcvId);
        w.t(r.time);
        w.r8s(r.unused, 2);
    }
    w.count(e.baselines.size());
    for (const BaroBaseline& b : e.baselines) {
        w.u1(b.head);
        w.u1(b.tail);
        w.t(b.time);
        w.r8(b.height);
        w.r8(b.heightSd);
        w.r8(b.heightFiltered);
        w.r8(b.heightFilteredSd);
        w.r8(b.bias);
        w.r8(b.biasSd);
        w.u1(b.flag1);
        w.u1(b.flag2);
    }
    return w.out;
}

QByteArray baroFrame(const BaroEpoch& e) { return frame(kIdBarometer, baroPayload(e)); }

QByteArray odoPayload(const OdoEpoch& e)
{
    Writer w;
    w.head(e.systemId, e.status, e.time, e.startTime);
    w.count(e.receivers.size());
    for (const OdoReceiver& r : e.receivers) {
        w.u1(r.rcvId);
        w.t(r.time);
        w.r8(r.rpmLeft);
        w.r8(r.rpmLeftSd);
        w.r8(r.rpmRight);
        w.r8(r.rpmRightSd);
        w.r8(r.velocity);
        w.r8(r.velocitySd);
    }
    return w.out;
}

QByteArray odoFrame(const OdoEpoch& e) { return frame(kIdOdometer, odoPayload(e)); }

QByteArray messageFrame(const QByteArray& payload) { return frame(kIdMessage, payload); }

// ------------------------------------------------------------------ scenes

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadiusM = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kSecondsPerWeek = 604800.0;

// Computes the time from the start instead of adding up steps, so rounding errors do not
// accumulate over a long run. Passing the end of the week carries into the week number: start
// 604799.8 at 5 Hz gives 604800.2 for index 2, which becomes 0.2 of the next week. The loop also
// covers runs longer than a week.
Time timeAt(const Time& start, int index, double rateHz)
{
    Time t{start.week, start.tow + double(index) / rateHz};
    while (t.tow >= kSecondsPerWeek) {
        t.tow -= kSecondsPerWeek;
        ++t.week;
    }
    return t;
}

struct Pose {
    double lat, lon, height, heading, north, east;
};

// Position and heading t seconds after the start. The circle begins heading north and turns
// clockwise, with the heading along the tangent: after a quarter turn north and east both equal
// the radius and the heading is 90. A circle needs a radius other than zero.
Pose poseAt(const SceneOptions& s, double t)
{
    double north, east, heading;
    if (s.track == TrackShape::Straight) {
        const double c = s.courseDeg * kPi / 180.0;
        north = s.speed * t * std::cos(c);
        east = s.speed * t * std::sin(c);
        heading = s.courseDeg;
    } else {
        const double a = s.speed * t / s.radius;
        north = s.radius * std::sin(a);
        east = s.radius * (1.0 - std::cos(a));
        heading = std::fmod(a * 180.0 / kPi, 360.0);
    }
    const double lat0 = s.startLatitude * kPi / 180.0;
    Pose p;
    // Metres become degrees on a sphere, with the longitude scaled by the cosine of the start
    // latitude. That is good enough for tracks short against the earth's radius and away from the
    // poles.
    p.lat = s.startLatitude + north / kEarthRadiusM * 180.0 / kPi;
    p.lon = s.startLongitude + east / (kEarthRadiusM * std::cos(lat0)) * 180.0 / kPi;
    p.height = s.startHeight + 0.5 * std::sin(t / 10.0);
    p.heading = heading;
    p.north = north;
    p.east = east;
    return p;
}

// Standard conversion from geodetic coordinates to earth-centred ones. Here n is the ellipsoid's
// radius of curvature at this latitude, and the factor 1 - kE2 on z accounts for the flattening.
// Latitude, longitude and height of zero give (kEarthRadiusM, 0, 0).
void toEcef(double latDeg, double lonDeg, double h, double* xyz)
{
    const double lat = latDeg * kPi / 180.0, lon = lonDeg * kPi / 180.0;
    const double n = kEarthRadiusM / std::sqrt(1.0 - kE2 * std::sin(lat) * std::sin(lat));
    xyz[0] = (n + h) * std::cos(lat) * std::cos(lon);
    xyz[1] = (n + h) * std::cos(lat) * std::sin(lon);
    xyz[2] = (n * (1.0 - kE2) + h) * std::sin(lat);
}

struct SatId {
    quint8 gnssId, svId;
};

// Six GPS satellites for the small setup, 12 + 10 + 10 + 8 = 40 over four systems for the large
// one. The order matters, since makeEpoch derives elevation, azimuth and use by filters from the
// position in this list.
std::vector<SatId> satelliteIds(SetupSize size)
{
    std::vector<SatId> ids;
    if (size == SetupSize::Small) {
        for (quint8 sv = 1; sv <= 6; ++sv)
            ids.push_back({kGps, sv});
        return ids;
    }
    for (quint8 sv = 1; sv <= 12; ++sv)
        ids.push_back({kGps, sv});
    for (quint8 sv = 1; sv <= 10; ++sv)
        ids.push_back({kGlonass, sv});
    for (quint8 sv = 1; sv <= 10; ++sv)
        ids.push_back({kGalileo, sv});
    for (quint8 sv = 1; sv <= 8; ++sv)
        ids.push_back({kBeidou, sv});
    return ids;
}

// The sky of a receiver: four systems, as many satellites as a real sky
// shows (the large setup keeps its own list).
std::vector<SatId> receiverSky(SetupSize size)
{
    if (size == SetupSize::Large)
        return satelliteIds(size);
    // 8 + 6 + 6 + 4 = 24 satellites.
    std::vector<SatId> ids;
    for (quint8 sv = 1; sv <= 8; ++sv)
        ids.push_back({kGps, sv});
    for (quint8 sv = 1; sv <= 6; ++sv)
        ids.push_back({kGlonass, sv});
    for (quint8 sv = 1; sv <= 6; ++sv)
        ids.push_back({kGalileo, sv});
    for (quint8 sv = 1; sv <= 4; ++sv)
        ids.push_back({kBeidou, sv});
    return ids;
}

// A filter leaves out satellites low above the horizon, and some others it
// judged unreliable.
bool usedByFilters(const Satellite& sat, size_t index) { return sat.elevation >= 15.0 && index % 5 != 3; }

// Barometer and odometer epochs are stamped like the main epoch of the same index.
void stamp(SensorHead& h, const SceneOptions& s, int index, double rateHz)
{
    h.systemId = s.systemId;
    h.status = s.status;
    h.time = timeAt(s.start, index, rateHz);
    h.startTime = s.start;
}

void fill3(double* v, double a, double b, double c)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
}

}  // namespace

// makeEpoch indexes this list by filter number: the small setup takes the first two names and the
// large one all eight, so it must not get shorter than the filter count there.
std::vector<QByteArray> filterNames()
{
    return {"Multi-Sensor KF RTK", "Single Point Positioning", "Multi-Sensor KF DGNSS", "KF RTK Static",
            "Multi-Sensor KF LPS", "Anchor 1",                 "Anchor 2",              "KF Float"};
}

// Fills a whole main epoch for one index. The pose is computed once and reused for the position,
// baseline, velocity, angles and filter blocks, so these agree with each other within an epoch.
SolutionEpoch makeEpoch(const SceneOptions& s, int index, double rateHz)
{
    const bool large = s.size == SetupSize::Large;
    const double t = double(index) / rateHz;
    const Pose p = poseAt(s, t);

    SolutionEpoch e;
    e.systemId = s.systemId;
    e.status = s.status;
    e.epoch = timeAt(s.start, index, rateHz);
    e.startTime = s.start;
    e.latitude = p.lat;
    e.longitude = p.lon;
    e.height = p.height;
    toEcef(p.lat, p.lon, p.height, e.ecef);
    fill3(e.baseline, p.north, p.east, -0.2);
    fill3(e.baselineSd, 0.01, 0.01, 0.02);
    fill3(e.velocity, s.speed * std::cos(p.heading * kPi / 180.0), s.speed * std::sin(p.heading * kPi / 180.0), 0.0);
    fill3(e.velocitySd, 0.05, 0.05, 0.08);
    fill3(e.acceleration, 0.1 * std::sin(t), 0.1 * std::cos(t), 9.81);
    fill3(e.accelerationSd, 0.01, 0.01, 0.01);
    fill3(e.euler, p.heading, 1.0 + 0.5 * std::sin(t / 5.0), -0.5 + 0.2 * std::cos(t / 7.0));
    fill3(e.eulerSd, 0.2, 0.1, 0.1);
    e.accuracy = 0.02 + 0.01 * std::sin(t / 3.0);
    e.accuracySd = 0.005;
    for (int i = 0; i < 5; ++i) {
        e.processingTime[i] = 0.01 * (i + 1);
        e.processingTimeSd[i] = 0.001;
    }
    e.reserved = 0.0;

    const std::vector<SatId> sats = s.satellitesInUse ? receiverSky(s.size) : satelliteIds(s.size);
    // Trackings and residuals both count frequencies from this number, so that the residuals of a
    // satellite can be matched to its trackings.
    const quint8 firstFrequency = s.satellitesInUse ? 1 : 0;
    for (size_t i = 0; i < sats.size(); ++i) {
        Satellite sat;
        sat.gnssId = sats[i].gnssId;
        sat.svId = sats[i].svId;
        // Stepping by 37 modulo 80 spreads the elevations over 10 to 89 degrees without repeating
        // one within the first 80 satellites.
        sat.elevation = 10.0 + double((i * 37) % 80);
        sat.azimuth = std::fmod(double(i) * 47.0 + t * 0.01, 360.0);
        e.satellites.push_back(sat);
    }

    // The barometer and odometer epochs use the same receiver counts; change all three together to
    // keep the receiver ids consistent.
    const int receiverCount = large ? 4 : 2;
    const int trackingCount = large ? 30 : s.satellitesInUse ? int(sats.size()) : 6;
    for (int r = 0; r < receiverCount; ++r) {
        Receiver rcv;
        rcv.rcvId = quint8(r);
        // Ten shared bytes plus the receiver index fill the 11-byte field exactly and give each
        // receiver its own serial.
        rcv.serial = QByteArray::fromHex("0a1b2c3d4e5f6071829300").left(10) + char(r);
        rcv.isRef = r == 0;
        rcv.time = timeAt(s.start, index, rateHz);
        if (rcv.isRef)
            rcv.time.tow -= 0.8;  // corrections arrive late
        fill3(rcv.posGeo, p.lat, p.lon, p.height);
        fill3(rcv.posBody, 0.1 * r, 0.2 * r, -0.3);
        fill3(rcv.misalignBody, 0.0, 0.0, 0.0);
        rcv.rcvStatus = 1;
        for (int b = 0; b < 5; ++b)
            rcv.bufferStatus[b] = 10.0 * b;
        for (int k = 0; k < trackingCount; ++k) {
            const SatId id = sats[size_t(k) % sats.size()];
            Tracking trk;
            trk.gnssId = id.gnssId;
            trk.svId = id.svId;
            // The list wraps round to the next frequency once every satellite has been used. With
            // the present counts k stays below the number of satellites, so the quotient is 0.
            trk.frequency = quint8(firstFrequency + size_t(k) / sats.size());
            // Grows by 50 per epoch and stops at the field's maximum: index 1310 gives 65500, and
            // from 1311 on it stays at 65535 instead of wrapping to a small value.
            trk.locktime = quint16(std::min(65535, index * 50));
            trk.cn0 = quint8(35 + k % 15);
            trk.codeSdCode = 3;
            trk.phaseSdCode = 2;
            trk.dopplerSdCode = 4;
            trk.flags = 0x3;
            rcv.trackings.push_back(trk);
        }
        e.receivers.push_back(rcv);
    }
    // Each baseline runs between receiver r and reference receiver 0, so there is one fewer than
    // there are receivers.
    for (int r = 1; r < receiverCount; ++r) {
        Baseline b;
        b.head = quint8(r);
        b.tail = 0;
        b.isFixed = true;
        b.refGnssId = kGps;
        b.refSvId = 1;
        b.gloRefSvId = large ? 1 : 255;
        fill3(b.apriori, 1.0 * r, 0.5, 0.0);
        fill3(b.aprioriSd, 0.01, 0.01, 0.01);
        // Length of the a priori vector (r, 0.5, 0) set above; for r = 2 it is the root of 4.25,
        // about 2.06. Change both together.
        b.length = std::sqrt(1.0 * r * r + 0.25);
        b.lengthSd = 0.01;
        e.baselines.push_back(b);
    }

    const std::vector<QByteArray> names = filterNames();
    const int filterCount = large ? 8 : 2;
    // With all 40 satellites on two frequencies a list has 80 entries, which also fits the
    // one-byte count. All six residual columns then take 8400 bytes per filter and three columns
    // 4560. Eight full filters would need 67200 bytes for the residuals alone, more than a frame
    // can hold.
    const int frequencies = large ? 2 : 1;
    for (int fi = 0; fi < filterCount; ++fi) {
        Filter f;
        f.name = names[size_t(fi)];
        f.isActive = true;
        // The first filter carries every residual Parameter, the others the three
        // residuals, so the message stays within the 65535-byte payload.
        f.bitmask = large ? (AllBlocks | (fi == 0 ? quint32(AllResiduals)
                                                  : quint32(PhaseResiduals | CodeResiduals | DopplerResiduals)))
                          : (AbsolutePosition | BaselineBit | Velocity | EulerAngles | Ambiguities |
                             PhaseResiduals | CodeResiduals);
        // Shifts each filter by a further 1e-7 degrees, about a centimetre of latitude, so their
        // positions are close but distinct.
        const double wobble = 1e-7 * fi;
        // Fills all ten blocks whatever the bitmask says, as the payload writer picks the selected
        // ones. Blocks 0 and 6 get their first three values replaced below by the epoch's own
        // position and angles.
        for (int bit = 0; bit < 10; ++bit) {
            FilterBlock& b = f.blocks[size_t(bit)];
            for (int c = 0; c < 5; ++c) {
                b.values[c] = 0.1 * (bit + 1) * std::sin(t + c) + fi;
                b.sds[c] = 0.01 * (c + 1);
            }
            b.head = 1;
            b.tail = 0;
        }
        FilterBlock& pos = f.blocks[0];
        fill3(pos.values, p.lat + wobble, p.lon + wobble, p.height);
        fill3(f.blocks[6].values, p.heading, e.euler[1], e.euler[2]);
        for (int fq = 0; fq < frequencies; ++fq) {
            for (size_t i = 0; i < sats.size(); ++i) {
                // Relies on e.satellites having the same order as sats. In the small sky, index 0
                // fails on its elevation of 10 degrees and indices 3, 8, 13, 18 and 23 on the
                // modulo rule, which leaves 18 of 24.
                if (s.satellitesInUse && !usedByFilters(e.satellites[i], i))
                    continue;
                ResidualEntry r;
                r.gnssId = sats[i].gnssId;
                r.svId = sats[i].svId;
                r.frequency = quint8(firstFrequency + fq);
                for (int j = 0; j < 3; ++j) {
                    r.values[j] = 0.01 * std::sin(t + double(i) + j) + (j == 0 ? 3.25 : 0.0);
                    r.sds[j] = 0.002 * (j + 1);
                }
                // The same entry goes into all three lists; the bitmask and the list's row in
                // kListBits decide which of its columns are written.
                f.listA.push_back(r);
                f.listB.push_back(r);
                f.listC.push_back(r);
            }
        }
        e.filters.push_back(f);
    }
    return e;
}

// Barometer counterpart of makeEpoch for the same index. The filtered height follows the same
// formula as the height of the main solution, while the raw height swings twice as far.
BaroEpoch makeBaroEpoch(const SceneOptions& s, int index, double rateHz)
{
    const double t = double(index) / rateHz;
    const int receiverCount = s.size == SetupSize::Large ? 4 : 2;
    BaroEpoch e;
    stamp(e, s, index, rateHz);
    for (int r = 0; r < receiverCount; ++r)
        e.receivers.push_back({quint8(r), e.time, {0, 0}});
    for (int r = 1; r < receiverCount; ++r) {
        BaroBaseline b;
        b.head = quint8(r);
        b.tail = 0;
        b.time = e.time;
        b.height = s.startHeight + std::sin(t / 10.0);
        b.heightSd = 0.3;
        b.heightFiltered = s.startHeight + 0.5 * std::sin(t / 10.0);
        b.heightFilteredSd = 0.1;
        b.bias = 0.05 * r;
        b.biasSd = 0.01;
        e.baselines.push_back(b);
    }
    return e;
}

// Odometer counterpart of makeEpoch: the speed is constant, whichever track is chosen.
OdoEpoch makeOdoEpoch(const SceneOptions& s, int index, double rateHz)
{
    const int receiverCount = s.size == SetupSize::Large ? 4 : 2;
    OdoEpoch e;
    stamp(e, s, index, rateHz);
    for (int r = 0; r < receiverCount; ++r) {
        OdoReceiver o;
        o.rcvId = quint8(r);
        o.time = e.time;
        // Two units of distance per wheel turn: a speed of 10 gives 300 turns a minute. The right
        // wheel runs 0.1 faster, which lets the two channels be told apart.
        o.rpmLeft = s.speed * 60.0 / 2.0;
        o.rpmLeftSd = 0.5;
        o.rpmRight = s.speed * 60.0 / 2.0 + 0.1;
        o.rpmRightSd = 0.5;
        o.velocity = s.speed;
        o.velocitySd = 0.02;
        e.receivers.push_back(o);
    }
    return e;
}

namespace {
// Generates the frames of a recording in stream order and passes each to the sink, stopping with
// -1 as soon as the sink returns false. The duration is rounded to whole epochs: 60 s at 5 Hz
// gives 300 epochs, or 900 frames with barometer and odometer. A duration that rounds to no epochs
// returns 0, which is not an error.
template <typename Sink>
qint64 produce(const RecordingOptions& o, Sink sink)
{
    const int epochs = int(std::llround(o.durationS * o.rateHz));
    qint64 frames = 0;
    for (int i = 0; i < epochs; ++i) {
        if (!sink(solutionFrame(makeEpoch(o.scene, i, o.rateHz))))
            return -1;
        ++frames;
        if (o.withBaroOdo) {
            if (!sink(baroFrame(makeBaroEpoch(o.scene, i, o.rateHz))) ||
                !sink(odoFrame(makeOdoEpoch(o.scene, i, o.rateHz))))
                return -1;
            frames += 2;
        }
    }
    return frames;
}
}  // namespace

// Returns the number of frames written, or -1 on failure. QSaveFile collects the data in a
// temporary file and replaces the target on commit, so a failed run leaves an existing recording
// as it was.
qint64 writeRecording(const QString& path, const RecordingOptions& options)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // A short write counts as a failure and ends the generation early.
    const qint64 frames =
        produce(options, [&](const QByteArray& f) { return file.write(f) == qint64(f.size()); });
    if (frames < 0) {
        file.cancelWriting();
        return -1;
    }
    // The commit can still fail after every write succeeded, so the frame count is returned only
    // once it has gone through.
    return file.commit() ? frames : -1;
}

// Same bytes as writeRecording, held in memory. The sink cannot fail, so the result of produce is
// not needed.
QByteArray recording(const RecordingOptions& options)
{
    QByteArray out;
    produce(options, [&](const QByteArray& f) {
        out.append(f);
        return true;
    });
    return out;
}

}  // namespace solstream
