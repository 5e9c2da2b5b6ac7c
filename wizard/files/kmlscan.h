#pragma once
// Reading recorded solution logs ("TUK_solution.bin") for the KML export:
// the frame walk over the byte stream, the fields of the main solution
// message (E0) that the export uses, and the thinning of the markers.

#include <QtGlobal>

#include <functional>
#include <vector>

class QIODevice;

// Fields of one main solution message used by the export.
struct KmlSolutionFields {
    quint16 status = 0;
    double timeOfWeek = 0;              // s
    double latitude = 0;                // degrees
    double longitude = 0;               // degrees
    double height = 0;                  // m
    double velocity[3] = {0, 0, 0};     // North, East, Down, m/s
    double acceleration[3] = {0, 0, 0}; // body x, y, z, m/s²
    double euler[3] = {0, 0, 0};        // heading, pitch, roll, degrees

    // Payload bytes the fields need (roll ends at payload offset 241).
    static constexpr int kPayloadBytes = 241;
    // `payload` holds at least kPayloadBytes bytes.
    static KmlSolutionFields read(const uchar *payload);
};

// Which frames become path points and markers. The counters run on from the
// first pass (path) into the second (markers), so they live across passes.
class KmlSelector
{
public:
    // Rate of the run's solution in Hz, as the pages give it ("5", "55", "105").
    explicit KmlSelector(double rateHz);
    bool select(quint16 status);
    int markerInterval() const { return m_interval; }

private:
    int m_interval = 0;
    int m_a = 0; // frames with bit 1 since the last pick
    int m_b = 0; // frames with bit 3 since the last pick
};

// Walks a log block by block and hands every complete E0 frame to a callback.
// Frames are found wherever they start, whatever bytes their length field
// holds; a frame of class 0x02, ids E0..E4, whose checksum holds is stepped
// over whole, so sync bytes inside a payload are never taken as a frame. A
// header whose frame fails its checksum or runs past the end of the log is
// not a frame: the walk resumes one byte after its start.
class KmlFrameScanner
{
public:
    static constexpr qint64 kDefaultBlockBytes = 1 << 20;

    // `device` is an open, seekable file of `size` bytes.
    KmlFrameScanner(QIODevice &device, qint64 size, qint64 blockBytes = kDefaultBlockBytes);

    // One pass from the start. `onSolution` gets each E0 payload of at least
    // KmlSolutionFields::kPayloadBytes bytes (shorter ones are malformed and
    // skipped); `onRead` gets the file position after every block read.
    // Returns false when the device failed to read or seek.
    bool scan(const std::function<void(const uchar *payload, int length)> &onSolution,
              const std::function<void(qint64 position)> &onRead);

private:
    // Keeps bytes from `keep` on and appends up to one block; false at the end.
    bool refill(qint64 keep);
    // Makes [m_pos, m_pos + n) available; false when the log ends before.
    bool ensure(qint64 n);
    void skipTo(qint64 filePosition);
    // The checksum of the frame at m_buf[start] (complete in the buffer) holds.
    bool checksumHolds(qint64 start, qint64 payloadLength);

    QIODevice &m_device;
    qint64 m_size;
    qint64 m_blockBytes;
    std::vector<uchar> m_buf;
    qint64 m_bufStart = 0; // file position of m_buf[0]
    qint64 m_len = 0;      // valid bytes in m_buf
    qint64 m_pos = 0;      // cursor into m_buf
    bool m_failed = false;
    // Running checksum sums over m_buf[0, m_summed): m_sumA[k] of the bytes
    // before k, m_sumB[k] of index times byte.
    std::vector<quint32> m_sumA{0}, m_sumB{0};
    qint64 m_summed = 0;
    std::function<void(qint64)> m_onRead;
};
