/*
 * Turns the payload of one solution, barometer or odometer message into plain structs. Each parse
 * function lays a Reader over the payload, reads the shared head and then walks the lists in wire
 * order. Most fields are read without checks of their own: a failed Reader stays failed and
 * returns zeros, so the final r.ok() reveals an overrun. The message is filled in place, so after
 * a false return it may mix new and old fields and must not be used.
 */
#include "ubxmessages.h"

namespace ubx {

namespace {

// Tuk keeps the id in a qint8 where negative means invalid: 128 would turn into -128.
constexpr quint8 kMaxSystemId = 127;

// An R8 at p, for lists whose bytes were checked whole before.
double r8At(const uchar* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A list count n needs at least n * minEntry bytes; checking up front keeps a
// bogus count from growing the vectors.
bool countFits(const Reader& r, int n, int minEntryBytes) { return r.ok() && n * minEntryBytes <= r.remaining(); }

// Every message opens with system id, status, its time and the start time; a
// system id outside the signed 8-bit range rejects the message at once.
bool readHead(Reader& r, quint8& systemId, quint16& status, GpsTime& time, GpsTime& startTime)
{
    // On an empty payload this reads 0, which passes the range check; the failure surfaces later
    // through r.ok().
    systemId = r.U1();
    if (systemId > kMaxSystemId)
        return false;
    status = r.U2();
    time = r.T();
    startTime = r.T();
    return true;
}

bool parseFilter(Reader& r, SolutionMessage& m, FilterEntry& f)
{
    const int nameLength = r.U1();
    const char* name = r.bytes(nameLength);
    if (!name)
        return false;
    const int usable = int(qstrnlen(name, uint(nameLength)));  // cut at the first NUL
    f.name = QString::fromUtf8(name, usable);
    f.bitmask = r.U4();
    f.isActive = r.U1() != 0;
    // The entry may be left from an earlier message, so its ranges are emptied before the early
    // return for an inactive filter. The blocks are not reset: only those whose bit is set in an
    // active filter hold values of this message.
    for (int i = 0; i < 3; ++i) {
        f.firstResidual[i] = int(m.residuals.size());
        f.residualCount[i] = 0;
    }
    f.baselineHead = f.baselineTail = 255;
    if (!r.ok())
        return false;
    if (!f.isActive)
        return true;

    for (int bit = 0; bit < kFilterBlockBits; ++bit) {
        if (!(f.bitmask & (1u << bit)))
            continue;
        if (bit == 2) {  // Baseline carries its receiver pair first
            f.baselineHead = r.U1();
            f.baselineTail = r.U1();
        }
        r.R8s(f.blocks[bit], 2 * kFilterBlockComponents[bit]);
    }
    for (int list = 0; list < 3; ++list) {
        int valuesPerEntry = 0;
        // The zeros that pad kResidualBits are not bits. With 0x40000 and 0x100000 set, list A has
        // two values per entry, 3 + 16 * 2 = 35 bytes, packed so that values[1] belongs to
        // 0x100000.
        for (quint32 bit : kResidualBits[list])
            if (bit && (f.bitmask & bit))
                ++valuesPerEntry;
        const int n = r.U1();
        const int entryBytes = 3 + 16 * valuesPerEntry;
        if (!countFits(r, n, entryBytes))
            return false;
        // An index, not a pointer, because later lists may reallocate the shared vector.
        f.firstResidual[list] = int(m.residuals.size());
        f.residualCount[list] = n;
        // The whole list is there (countFits): its entries are read in place.
        const auto* p = reinterpret_cast<const uchar*>(r.bytes(n * entryBytes));
        const size_t first = m.residuals.size();
        m.residuals.resize(first + size_t(n));
        for (int e = 0; e < n; ++e, p += entryBytes) {
            ResidualEntry& res = m.residuals[first + size_t(e)];
            res.gnssId = p[0];
            res.svId = p[1];
            res.frequency = p[2];
            for (int j = 0; j < valuesPerEntry; ++j) {
                res.values[j] = r8At(p + 3 + 16 * j);
                res.sds[j] = r8At(p + 11 + 16 * j);
            }
        }
    }
    return r.ok();
}

}  // namespace

bool parseSolution(const char* payload, int length, SolutionMessage& m)
{
    Reader r(payload, length);
    if (!readHead(r, m.systemId, m.status, m.epoch, m.startTime))
        return false;
    m.leapSeconds = r.I2();
    m.latitude = r.R8();
    m.longitude = r.R8();
    m.height = r.R8();
    r.R8s(m.ecef, 3);
    r.R8s(m.baseline, 6);
    r.R8s(m.velocity, 6);
    r.R8s(m.acceleration, 6);
    r.R8s(m.euler, 6);
    r.R8s(m.accuracy, 2);
    r.R8s(m.timing, 10);
    m.reserved = r.R8();

    // Clearing keeps the capacity; the filters stay allocated and are hidden by a zero count until
    // all are parsed.
    m.satellites.clear();
    m.trackings.clear();
    m.receivers.clear();
    m.baselines.clear();
    m.residuals.clear();
    m.filterCount = 0;

    int n = r.U1();
    if (!countFits(r, n, 18))
        return false;
    for (int i = 0; i < n; ++i) {
        SatelliteEntry s;
        s.gnssId = r.U1();
        s.svId = r.U1();
        s.elevation = r.R8();
        s.azimuth = r.R8();
        m.satellites.push_back(s);
    }

    n = r.U1();
    // 137 bytes is a receiver without trackings: 1 + 11 + 1 + 10 + 72 + 1 + 40 + 1.
    if (!countFits(r, n, 137))
        return false;
    for (int i = 0; i < n; ++i) {
        ReceiverEntry e;
        e.rcvId = r.U1();
        const char* serial = r.bytes(11);
        // The check above covers only the minimum size; trackings of earlier receivers may have
        // used up these bytes.
        if (!serial)
            return false;
        std::memcpy(e.serial, serial, 11);
        e.isRef = r.U1();
        e.time = r.T();
        r.R8s(e.posGeo, 3);
        r.R8s(e.posBody, 3);
        r.R8s(e.misalignBody, 3);
        e.rcvStatus = r.U1();
        r.R8s(e.bufferStatus, 5);
        const int trackings = r.U1();
        if (!countFits(r, trackings, 10))
            return false;
        e.firstTracking = int(m.trackings.size());
        e.trackingCount = trackings;
        for (int t = 0; t < trackings; ++t) {
            TrackingEntry k;
            k.gnssId = r.U1();
            k.svId = r.U1();
            k.frequency = r.U1();
            k.locktime = r.U2();
            k.cn0 = r.U1();
            k.codeSd = r.U1();
            k.phaseSd = r.U1();
            k.dopplerSd = r.U1();
            k.flags = r.U1();
            m.trackings.push_back(k);
        }
        m.receivers.push_back(e);
    }

    n = r.U1();
    if (!countFits(r, n, 71))
        return false;
    for (int i = 0; i < n; ++i) {
        BaselineEntry b;
        b.head = r.U1();
        b.tail = r.U1();
        b.isFixed = r.U1();
        b.refGnssId = r.U1();
        b.refSvId = r.U1();
        b.gloRefSvId = r.U1();
        b.unlockedSvId = r.U1();
        r.R8s(b.apriori, 3);
        r.R8s(b.aprioriSd, 3);
        b.length = r.R8();
        b.lengthSd = r.R8();
        m.baselines.push_back(b);
    }

    n = r.U1();
    // The smallest filter is an inactive one with an empty name: 1 + 4 + 1 bytes.
    if (!countFits(r, n, 6))
        return false;
    if (int(m.filters.size()) < n)
        m.filters.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (!parseFilter(r, m, m.filters[size_t(i)]))
            return false;
    }
    m.filterCount = n;
    // Trailing bytes are not an error, only reads past the end are.
    return r.ok();
}

bool parseBaro(const char* payload, int length, BaroMessage& m)
{
    Reader r(payload, length);
    if (!readHead(r, m.systemId, m.status, m.time, m.startTime))
        return false;
    m.receivers.clear();
    m.baselines.clear();
    int n = r.U1();
    if (!countFits(r, n, 27))
        return false;
    for (int i = 0; i < n; ++i) {
        BaroReceiverEntry e;
        e.rcvId = r.U1();
        e.time = r.T();
        r.skip(16);
        m.receivers.push_back(e);
    }
    n = r.U1();
    // The skipped stretches count too: 2 + 10 + 48 + 2 = 62 bytes.
    if (!countFits(r, n, 62))
        return false;
    for (int i = 0; i < n; ++i) {
        BaroBaselineEntry b;
        b.head = r.U1();
        b.tail = r.U1();
        r.skip(10);
        r.R8s(b.values, 6);
        r.skip(2);
        m.baselines.push_back(b);
    }
    return r.ok();
}

bool parseOdo(const char* payload, int length, OdoMessage& m)
{
    Reader r(payload, length);
    if (!readHead(r, m.systemId, m.status, m.time, m.startTime))
        return false;
    m.receivers.clear();
    const int n = r.U1();
    // 1 + 10 + 48 = 59 bytes, all of fixed size, so once the count fits, the loop cannot overrun.
    if (!countFits(r, n, 59))
        return false;
    for (int i = 0; i < n; ++i) {
        OdoReceiverEntry e;
        e.rcvId = r.U1();
        e.time = r.T();
        r.R8s(e.values, 6);
        m.receivers.push_back(e);
    }
    return r.ok();
}

}  // namespace ubx
