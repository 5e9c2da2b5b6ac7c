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
//
// The first complete pass notes where its E0 frames were; a later pass reads
// just those (the same log gives the same frames), so the export's second
// pass neither reads nor checks the whole log again. Past `recordBytes` of
// notes, a later pass walks the rest of the log as the first one did.
//
// A file is walked, and its noted frames read again, by a few worker threads
// at once when the process has CPUs to spare; the frames are handed on in
// order on the calling thread, the same frames as one walk finds.
class KmlFrameScanner
{
public:
    static constexpr qint64 kDefaultBlockBytes = 1 << 20;
    static constexpr qint64 kDefaultRecordBytes = 2 << 20; // about 700,000 frames
    // A log of more than two stretches of this many blocks is walked by
    // several threads at once, each on its own stretch (a file only).
    static constexpr qint64 kStretchBlocks = 8;

    // `device` is an open, seekable file of `size` bytes.
    KmlFrameScanner(QIODevice &device, qint64 size, qint64 blockBytes = kDefaultBlockBytes,
                    qint64 recordBytes = kDefaultRecordBytes);

    // One pass from the start. `onSolution` gets each E0 payload of at least
    // KmlSolutionFields::kPayloadBytes bytes (shorter ones are malformed and
    // skipped) and the number of its bytes readable there (at least
    // kPayloadBytes); `onRead` gets the file position after every block read
    // (after stretches and batches of frames when threads read them).
    // Returns false when the device failed to read or seek. A throw from a
    // callback or a worker thread (no memory, no thread) leaves scan() after
    // every worker thread has ended.
    bool scan(const std::function<void(const uchar *payload, int length)> &onSolution,
              const std::function<void(qint64 position)> &onRead);

private:
    using OnSolution = std::function<void(const uchar *, int)>;
    // The walk from file position `start` to the end of the log; `noting`
    // notes its E0 frames for later passes.
    void walk(qint64 start, const OnSolution &onSolution, bool noting);
    // The noted frames of the first pass; returns the file position from
    // which the log must still be walked (the end when every frame was noted).
    qint64 replay(const OnSolution &onSolution);
    // The walk in stretches at once on worker threads, when the device is a
    // file and the log long enough; false when it did not run.
    bool walkInStretches(qint64 start, const OnSolution &onSolution, bool noting);
    // Notes a frame the walk found and hands it on.
    void take(qint64 position, qint64 end, const uchar *payload, int length, bool noting,
              const OnSolution &onSolution);
    void note(qint64 framePosition);

    QIODevice &m_device;
    qint64 m_size;
    qint64 m_blockBytes;
    qint64 m_recordBytes;
    bool m_failed = false;
    std::function<void(qint64)> m_onRead;

    // E0 frames of the first complete pass: file positions as differences to
    // the previous one, 7 bits a byte, low bits first, high bit "more".
    std::vector<uchar> m_record;
    qint64 m_lastNoted = 0;   // position of the last noted frame
    qint64 m_notedEnd = 0;    // where the walk went on after it
    bool m_recordFull = false;
    bool m_replayable = false; // a first pass ended well
    qint64 m_resumeAt = 0;     // walk on from here after the noted frames
};
