#pragma once
// Parsed forms of the solution messages. A message is parsed completely and
// checked against its payload length before the model sees any of it.
#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

#include "gpstime.h"

namespace ubx {

constexpr quint8 kSync1 = 0xB5;
constexpr quint8 kSync2 = 0x62;
constexpr quint8 kClassSolution = 0x02;
constexpr quint8 kIdSolution = 0xE0;
constexpr quint8 kIdGnssUpdateTime = 0xE1;
constexpr quint8 kIdBarometer = 0xE2;
constexpr quint8 kIdOdometer = 0xE3;
constexpr quint8 kIdOther = 0xE4;
constexpr quint8 kIdMessage = 0xE5;

// Little-endian reads at a cursor that never leave the payload: a read past
// the end fails the reader, returns 0 and does not move the cursor.
class Reader {
public:
    Reader(const char* data, int length) : data(reinterpret_cast<const uchar*>(data)), length(length) {}

    bool ok() const { return good; }
    int position() const { return pos; }
    int remaining() const { return length - pos; }

    quint8 U1() { return need(1) ? data[pos++] : 0; }
    qint8 I1() { return qint8(U1()); }
    quint8 UI1() { return U1(); }
    quint16 U2() { return need(2) ? advance(qFromLittleEndian<quint16>(data + pos), 2) : 0; }
    qint16 I2() { return qint16(U2()); }
    quint32 U4() { return need(4) ? advance(qFromLittleEndian<quint32>(data + pos), 4) : 0; }
    double R8()
    {
        if (!need(8))
            return 0.0;
        const quint64 bits = qFromLittleEndian<quint64>(data + pos);
        pos += 8;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    GpsTime T()
    {
        if (!need(10))
            return GpsTime();
        const quint16 week = U2();
        return GpsTime(week, R8());
    }
    void R8s(double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = R8();
    }
    const char* bytes(int n)
    {
        if (n < 0 || !need(n))
            return nullptr;
        const char* p = reinterpret_cast<const char*>(data + pos);
        pos += n;
        return p;
    }
    bool skip(int n) { return bytes(n) != nullptr; }

private:
    bool need(int n)
    {
        if (!good || n > length - pos) {
            good = false;
            return false;
        }
        return true;
    }
    template <typename T>
    T advance(T v, int n)
    {
        pos += n;
        return v;
    }

    const uchar* data;
    int length;
    int pos = 0;
    bool good = true;
};

struct SatelliteEntry {
    quint8 gnssId, svId;
    double elevation, azimuth;
};

struct TrackingEntry {
    quint8 gnssId, svId, frequency;
    quint16 locktime;
    quint8 cn0, codeSd, phaseSd, dopplerSd, flags;
};

struct ReceiverEntry {
    quint8 rcvId;
    char serial[11];
    quint8 isRef;
    GpsTime time;
    double posGeo[3], posBody[3], misalignBody[3];
    quint8 rcvStatus;
    double bufferStatus[5];
    int firstTracking, trackingCount;  // range in SolutionMessage::trackings
};

struct BaselineEntry {
    quint8 head, tail, isFixed, refGnssId, refSvId, gloRefSvId, unlockedSvId;
    double apriori[3], aprioriSd[3];
    double length, lengthSd;
};

struct ResidualEntry {
    quint8 gnssId, svId, frequency;
    double values[3], sds[3];  // in the list's bit order, only set bits filled
};

constexpr int kFilterBlockBits = 10;  // 0x1 ... 0x200 carry a block

struct FilterEntry {
    QString name;
    quint32 bitmask;
    bool isActive;
    double blocks[kFilterBlockBits][6];  // k values then k SDs, per bit number
    quint8 baselineHead, baselineTail;
    int firstResidual[3], residualCount[3];  // lists A, B, C in SolutionMessage::residuals
};

struct SolutionMessage {
    quint8 systemId;
    quint16 status;
    GpsTime epoch, startTime;
    qint16 leapSeconds;
    double latitude, longitude, height;
    double ecef[3];
    double baseline[6], velocity[6], acceleration[6], euler[6], accuracy[2], timing[10];
    double reserved;
    std::vector<SatelliteEntry> satellites;
    std::vector<TrackingEntry> trackings;
    std::vector<ReceiverEntry> receivers;
    std::vector<BaselineEntry> baselines;
    std::vector<FilterEntry> filters;
    std::vector<ResidualEntry> residuals;
    int filterCount = 0;  // filters[0 .. filterCount) are this message's
};

struct BaroReceiverEntry {
    quint8 rcvId;
    GpsTime time;
};
struct BaroBaselineEntry {
    quint8 head, tail;
    double values[6];  // height, filtered height, bias: each value + SD
};
// The head the barometer and odometer messages share.
struct SensorHead {
    quint8 systemId;
    quint16 status;
    GpsTime time, startTime;
};

struct BaroMessage : SensorHead {
    std::vector<BaroReceiverEntry> receivers;
    std::vector<BaroBaselineEntry> baselines;
};

struct OdoReceiverEntry {
    quint8 rcvId;
    GpsTime time;
    double values[6];  // left wheel, right wheel, velocity: each value + SD
};
struct OdoMessage : SensorHead {
    std::vector<OdoReceiverEntry> receivers;
};

// Bits of the residual lists A, B, C in their wire order.
constexpr quint32 kResidualBits[3][3] = {
    {0x40000, 0x80000, 0x100000},
    {0x200000, 0x400000, 0},
    {0x800000, 0, 0},
};
// Components of the filter blocks by bit number (0x1 ... 0x200).
constexpr int kFilterBlockComponents[kFilterBlockBits] = {3, 1, 3, 3, 3, 3, 3, 3, 3, 1};

// Parse a whole payload; false when any list or length overruns it or the
// system id is outside the signed 8-bit range. Messages are reused to keep
// their capacity.
bool parseSolution(const char* payload, int length, SolutionMessage& m);
bool parseBaro(const char* payload, int length, BaroMessage& m);
bool parseOdo(const char* payload, int length, OdoMessage& m);

}  // namespace ubx
