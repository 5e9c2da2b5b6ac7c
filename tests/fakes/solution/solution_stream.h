#pragma once
// Builds the solution stream of the positioning software (UBX class 0x02,
// messages E0, E1, E2, E3, E5) from plain values, for tests, benchmarks and
// playback files. Deliberately independent of the monitor's own model.

#include <QByteArray>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace solstream {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr quint8 kClass = 0x02;
constexpr quint8 kIdSolution = 0xE0;
constexpr quint8 kIdUpdateTime = 0xE1;
constexpr quint8 kIdBarometer = 0xE2;
constexpr quint8 kIdOdometer = 0xE3;
constexpr quint8 kIdOther = 0xE4;
constexpr quint8 kIdMessage = 0xE5;

// Parameter bits as they appear in a filter's bitmask.
enum Bit : quint32 {
    AbsolutePosition = 0x1,
    ReceiverClockError = 0x2,
    BaselineBit = 0x4,
    Velocity = 0x8,
    Acceleration = 0x10,
    AccelerationBias = 0x20,
    EulerAngles = 0x40,
    AngularRate = 0x80,
    GyroscopeBias = 0x100,
    TroposphericZenithDelay = 0x200,
    Ambiguities = 0x40000,
    PhaseMultipath = 0x80000,
    PhaseResiduals = 0x100000,
    CodeMultipath = 0x200000,
    CodeResiduals = 0x400000,
    DopplerResiduals = 0x800000,
    AllBlocks = 0x3FF,
    AllResiduals = 0xFC0000,
};

// GNSS ids of the stream.
constexpr quint8 kGps = 1, kSbas = 2, kGlonass = 4, kGalileo = 8, kBeidou = 32;

struct Time {
    quint16 week = 0xFFFF;
    double tow = kNaN;
};

struct Satellite {
    quint8 gnssId = kGps;
    quint8 svId = 1;
    double elevation = kNaN;
    double azimuth = kNaN;
};

struct Tracking {
    quint8 gnssId = kGps;
    quint8 svId = 1;
    quint8 frequency = 0;
    quint16 locktime = 0;
    quint8 cn0 = 0;
    quint8 codeSdCode = 0;     // stdDevCode = 2^(c & 15) * 0.01
    quint8 phaseSdCode = 0;    // stdDevPhase = (c & 15) * 0.004
    quint8 dopplerSdCode = 0;  // stdDevDoppler = 2^(c & 15) * 0.002
    quint8 flags = 0;          // bit0 codeValid, bit1 phaseValid, bit2 halfCycle, bit3 halfCycleSubtr
};

struct Receiver {
    quint8 rcvId = 0;
    QByteArray serial;  // up to 11 raw bytes, zero padded on the wire
    bool isRef = false;
    Time time;
    double posGeo[3] = {kNaN, kNaN, kNaN};
    double posBody[3] = {kNaN, kNaN, kNaN};
    double misalignBody[3] = {kNaN, kNaN, kNaN};
    quint8 rcvStatus = 0;
    double bufferStatus[5] = {0, 0, 0, 0, 0};
    std::vector<Tracking> trackings;
};

struct Baseline {
    quint8 head = 0;
    quint8 tail = 1;
    bool isFixed = false;
    quint8 refGnssId = 255;  // 255 = none
    quint8 refSvId = 255;
    quint8 gloRefSvId = 255;
    quint8 unlockedSvId = 255;
    double apriori[3] = {kNaN, kNaN, kNaN};
    double aprioriSd[3] = {kNaN, kNaN, kNaN};
    double length = kNaN;
    double lengthSd = kNaN;
};

// One block of a filter: up to 5 values and their SDs (k from the bit), plus
// the receiver pair that only the Baseline block carries.
struct FilterBlock {
    double values[5] = {0, 0, 0, 0, 0};
    double sds[5] = {0, 0, 0, 0, 0};
    quint8 head = 0;
    quint8 tail = 1;
};

// One entry of the residual lists. values[j]/sds[j] belong to the j-th
// Parameter of the list, in fixed order: list A {Ambiguities, Phase Multipath,
// Phase Residuals}, list B {Code Multipath, Code Residuals}, list C {Doppler
// Residuals}. Only the Parameters set in the filter's bitmask are written.
struct ResidualEntry {
    quint8 gnssId = kGps;
    quint8 svId = 1;
    quint8 frequency = 0;
    double values[3] = {0, 0, 0};
    double sds[3] = {0, 0, 0};
};

struct Filter {
    QByteArray name;  // raw bytes (UTF-8), written with a U1 length
    quint32 bitmask = 0;
    bool isActive = true;
    std::array<FilterBlock, 10> blocks;  // index = bit number 0 .. 9 (0x1 .. 0x200)
    std::vector<ResidualEntry> listA, listB, listC;
};

// One main solution message (E0).
struct SolutionEpoch {
    quint8 systemId = 0;
    quint16 status = 0;  // bit0 accept regardless of spacing; 0x600 attitude; 0x1800 RTK
    Time epoch;
    Time startTime;
    qint16 leapSeconds = 18;
    double latitude = kNaN;   // degrees
    double longitude = kNaN;  // degrees
    double height = kNaN;     // m
    double ecef[3] = {kNaN, kNaN, kNaN};
    double baseline[3] = {kNaN, kNaN, kNaN}, baselineSd[3] = {kNaN, kNaN, kNaN};
    double velocity[3] = {kNaN, kNaN, kNaN}, velocitySd[3] = {kNaN, kNaN, kNaN};
    double acceleration[3] = {kNaN, kNaN, kNaN}, accelerationSd[3] = {kNaN, kNaN, kNaN};
    double euler[3] = {kNaN, kNaN, kNaN}, eulerSd[3] = {kNaN, kNaN, kNaN};  // heading, pitch, roll
    double accuracy = kNaN, accuracySd = kNaN;
    double processingTime[5] = {kNaN, kNaN, kNaN, kNaN, kNaN};
    double processingTimeSd[5] = {kNaN, kNaN, kNaN, kNaN, kNaN};
    double reserved = kNaN;
    std::vector<Satellite> satellites;
    std::vector<Receiver> receivers;
    std::vector<Baseline> baselines;
    std::vector<Filter> filters;
};

struct BaroReceiver {
    quint8 rcvId = 0;
    Time time;
    double unused[2] = {0, 0};
};
struct BaroBaseline {
    quint8 head = 0;
    quint8 tail = 1;
    Time time;
    double height = kNaN, heightSd = kNaN;
    double heightFiltered = kNaN, heightFilteredSd = kNaN;
    double bias = kNaN, biasSd = kNaN;
    quint8 flag1 = 0, flag2 = 0;
};
// The head the barometer and odometer messages share.
struct SensorHead {
    quint8 systemId = 0;
    quint16 status = 0;
    Time time;
    Time startTime;
};
// Barometer message (E2).
struct BaroEpoch : SensorHead {
    std::vector<BaroReceiver> receivers;
    std::vector<BaroBaseline> baselines;
};

struct OdoReceiver {
    quint8 rcvId = 0;
    Time time;
    double rpmLeft = kNaN, rpmLeftSd = kNaN;
    double rpmRight = kNaN, rpmRightSd = kNaN;
    double velocity = kNaN, velocitySd = kNaN;
};
// Odometer message (E3).
struct OdoEpoch : SensorHead {
    std::vector<OdoReceiver> receivers;
};

// Framing: B5 62, class, id, U2 length, payload, two Fletcher checksum bytes.
// A payload beyond 65535 bytes cannot be framed: the result is then empty.
QByteArray frame(quint8 id, const QByteArray& payload, quint8 cls = kClass);

QByteArray solutionPayload(const SolutionEpoch& e);
QByteArray solutionFrame(const SolutionEpoch& e);
QByteArray updateTimeFrame(const std::vector<double>& lastGnssUpdateTimes);  // E1
QByteArray baroPayload(const BaroEpoch& e);
QByteArray baroFrame(const BaroEpoch& e);
QByteArray odoPayload(const OdoEpoch& e);
QByteArray odoFrame(const OdoEpoch& e);
QByteArray messageFrame(const QByteArray& payload = QByteArray());  // E5

// Generated scenes -------------------------------------------------------

enum class SetupSize {
    Small,  // 2 receivers (one reference) with 6 trackings each, 6 satellites, 2 filters
    Large,  // 4 receivers with 30 trackings each, 40 satellites, 8 filters whose
            // residual lists cover 40 satellites on 2 frequencies (the first filter
            // with all six residual Parameters, the others with the three residuals;
            // about 49 kB per epoch)
};
enum class TrackShape { Straight, Circle };

struct SceneOptions {
    SetupSize size = SetupSize::Small;
    TrackShape track = TrackShape::Straight;
    quint8 systemId = 0;
    quint16 status = 0x1800 | 0x600;  // RTK and attitude fixed; bit 0 clear
    Time start{2200, 345600.0};
    double startLatitude = 48.137154;  // degrees
    double startLongitude = 11.576124;
    double startHeight = 520.0;  // m
    double speed = 5.0;          // m/s
    double courseDeg = 45.0;     // straight track: direction of travel
    double radius = 50.0;        // circle track: m
    // As a receiver reports them: frequency indices from 1, satellites of four
    // systems, and residuals (the satellites the filters use) only for some of
    // each system: not those below 15 degrees, and not every fifth. Off: one
    // system, frequency indices from 0, every satellite in every list.
    bool satellitesInUse = false;
};

// The names of the 8 filters of the large setup (the small one uses the first two).
std::vector<QByteArray> filterNames();

// Epoch number `index` of a scene sampled at `rateHz`: time start + index/rate,
// position moved along the track.
SolutionEpoch makeEpoch(const SceneOptions& scene, int index, double rateHz);
BaroEpoch makeBaroEpoch(const SceneOptions& scene, int index, double rateHz);
OdoEpoch makeOdoEpoch(const SceneOptions& scene, int index, double rateHz);

struct RecordingOptions {
    SceneOptions scene;
    double durationS = 60.0;
    double rateHz = 20.0;
    bool withBaroOdo = false;  // also one E2 and one E3 per epoch
};

// Writes the stream of a whole recording to `path` (what "TUK_solution.bin"
// holds). Returns the number of frames written, or -1 when the file could not
// be written.
qint64 writeRecording(const QString& path, const RecordingOptions& options);

// The same stream in memory (keep it short: the large setup is ~49 kB per epoch).
QByteArray recording(const RecordingOptions& options);

}  // namespace solstream
