#include "kmlscan.h"

#include "kmlthreads.h"
#include "ubxchecksum.h"

#include <QFileDevice>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace
{

constexpr uchar kSync1 = 0xB5;
constexpr uchar kSync2 = 0x62;
constexpr uchar kClassSolution = 0x02;
constexpr uchar kIdMainSolution = 0xE0;
constexpr uchar kIdLastKnown = 0xE4; // E0..E4 are framed messages; E5 is not
constexpr qint64 kHeaderBytes = 6;
constexpr qint64 kFrameOverheadBytes = 8; // header and two checksum bytes
// Bytes a noted frame is read for: its header and the fields.
constexpr qint64 kNotedFrameBytes = kHeaderBytes + KmlSolutionFields::kPayloadBytes;
// Noted frames closer than this are read in one go rather than seeked to.
constexpr qint64 kReadThroughBytes = 8 * 1024;
// Most bytes read at once: what the walk checks is then still in the cache
// the read just wrote it to.
constexpr qint64 kReadBytes = 128 * 1024;

double r8(const uchar *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One walk over the log from a position, with its own buffer and checksums,
// so that walks over different stretches of one log can run at once.
class FrameWalk
{
public:
    // Reads up to `n` bytes at file position `at`: the count, 0 at the end, -1 on failure.
    using Reader = std::function<qint64(uchar *to, qint64 at, qint64 n)>;

    FrameWalk(Reader read, qint64 size, qint64 blockBytes)
        : m_read(std::move(read)), m_size(size), m_want(qMin(blockBytes, kReadBytes))
    {
    }

    // Walks from `start` until the scan reaches `stop` (a frame that begins
    // before it is taken whole) or the end of the log. `onFrame(position,
    // end, frame)` gets every frame whose checksum holds, its bytes at
    // `frame`; `onRead` the file position after every read. Returns where
    // the walk would go on.
    template <typename OnFrame>
    qint64 run(qint64 start, qint64 stop, OnFrame &&onFrame, const std::function<void(qint64)> &onRead)
    {
        m_onRead = &onRead;
        restartAt(start);
        while (!m_failed && m_bufStart + m_pos < stop) {
            if (m_pos >= m_len) {
                if (!refill(m_len))
                    break;
                continue;
            }
            const qint64 limit = qMin(m_len, stop - m_bufStart);
            const uchar *from = m_buf.data() + m_pos;
            const void *sync = std::memchr(from, kSync1, size_t(limit - m_pos));
            if (!sync) {
                m_pos = limit;
                continue;
            }
            m_pos += static_cast<const uchar *>(sync) - from;
            if (!ensure(kHeaderBytes))
                break; // fewer bytes left than a frame header

            const uchar *h = m_buf.data() + m_pos;
            if (h[1] != kSync2 || h[2] != kClassSolution || h[3] < kIdMainSolution || h[3] > kIdLastKnown) {
                ++m_pos;
                continue;
            }
            const qint64 length = qFromLittleEndian<quint16>(h + 4);
            const qint64 framePosition = m_bufStart + m_pos;
            const qint64 frameEnd = framePosition + kFrameOverheadBytes + length;
            if (frameEnd > m_size) {
                ++m_pos; // cut off by the end of the log: not a frame we can read
                continue;
            }
            // Only a frame whose checksum holds is a frame: a stray or damaged
            // header must not hide the frames behind it.
            if (!ensure(kFrameOverheadBytes + length)) {
                ++m_pos; // the log shrank under us
                continue;
            }
            const qint64 end = m_pos + kHeaderBytes + length;
            if (!m_checksums.holds(m_buf.data(), m_pos + 2, end, m_buf[size_t(end)],
                                   m_buf[size_t(end + 1)])) {
                ++m_pos;
                continue;
            }
            onFrame(framePosition, frameEnd, m_buf.data() + m_pos); // the buffer may have moved: `h` is stale
            skipTo(frameEnd);
        }
        m_onRead = nullptr;
        return m_bufStart + m_pos;
    }

    bool failed() const { return m_failed; }
    qint64 readEnd() const { return m_bufStart + m_len; }
    // A read found the end of the file: before the walk's stop, the log
    // ended (or was cut) inside its stretch.
    bool reachedEnd() const { return m_reachedEnd; }

private:
    // Keeps bytes from `keep` on and appends up to one block; false at the end.
    bool refill(qint64 keep)
    {
        if (m_failed)
            return false;
        const qint64 kept = m_len - keep;
        if (kept > 0 && keep > 0)
            std::memmove(m_buf.data(), m_buf.data() + keep, size_t(kept));
        if (keep > 0)
            m_checksums.reset(); // the bytes moved
        m_bufStart += keep;
        m_len = kept;
        m_pos -= keep;
        if (qint64(m_buf.size()) < m_len + m_want)
            m_buf.resize(size_t(m_len + m_want));
        const qint64 got = m_read(m_buf.data() + m_len, m_bufStart + m_len, m_want);
        if (got < 0) {
            m_failed = true;
            return false;
        }
        m_len += got;
        if (*m_onRead)
            (*m_onRead)(m_bufStart + m_len);
        if (got == 0)
            m_reachedEnd = true;
        return got > 0;
    }

    // Makes [m_pos, m_pos + n) available; false when the log ends before.
    bool ensure(qint64 n)
    {
        while (m_len - m_pos < n) {
            if (!refill(m_pos))
                return false;
        }
        return true;
    }

    // Starts an empty buffer at `filePosition`.
    void restartAt(qint64 filePosition)
    {
        m_bufStart = filePosition;
        m_len = 0;
        m_pos = 0;
        m_checksums.reset();
    }

    void skipTo(qint64 filePosition)
    {
        if (filePosition <= m_bufStart + m_len)
            m_pos = filePosition - m_bufStart;
        else
            restartAt(filePosition); // the rest of a long frame is not needed: read on behind it
    }

    Reader m_read;
    qint64 m_size;
    qint64 m_want;
    const std::function<void(qint64)> *m_onRead = nullptr;
    std::vector<uchar> m_buf;
    qint64 m_bufStart = 0; // file position of m_buf[0]
    qint64 m_len = 0;      // valid bytes in m_buf
    qint64 m_pos = 0;      // cursor into m_buf
    bool m_failed = false;
    bool m_reachedEnd = false;
    ubxchecksum::StretchChecksums m_checksums; // of m_buf
};

// Reads a file by position, without its device's buffer or file position;
// any thread may use it.
FrameWalk::Reader fileReader(int fd)
{
    // Logs pass 4 GiB: a 32-bit off_t would read wrong offsets (the build
    // sets _FILE_OFFSET_BITS=64 for every target).
    static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit: build with _FILE_OFFSET_BITS=64");
    return [fd](uchar *to, qint64 at, qint64 n) -> qint64 {
        for (;;) {
            const ssize_t r = ::pread(fd, to, size_t(n), off_t(at));
            if (r >= 0 || errno != EINTR)
                return r < 0 ? -1 : qint64(r);
        }
    };
}

FrameWalk::Reader deviceReader(QIODevice &device)
{
    return [&device](uchar *to, qint64 at, qint64 n) -> qint64 {
        if (device.pos() != at && !device.seek(at))
            return -1;
        return device.read(reinterpret_cast<char *>(to), n);
    };
}

// Noted frames read again: the first bytes of their payloads, one after the
// other, up to the one where the log no longer matches the notes.
struct NotedFrames {
    std::vector<uchar> payloads;
    qint64 changedAt = -1; // the frame where the log changed or a read failed, or -1
    bool failed = false;
    qint64 readEnd = -1; // file position after the last read, or -1
};

// Reads the noted frames at `positions` (ascending); frames close together
// are read in one go.
void readNoted(const FrameWalk::Reader &read, qint64 size, qint64 blockBytes,
               const std::vector<qint64> &positions, NotedFrames &out)
{
    std::vector<uchar> buf;
    qint64 bufStart = 0;
    qint64 len = 0;
    out.payloads.reserve(positions.size() * size_t(KmlSolutionFields::kPayloadBytes));
    for (size_t i = 0; i < positions.size(); ++i) {
        const qint64 p = positions[i];
        if (p < bufStart || p + kNotedFrameBytes > bufStart + len) {
            qint64 spanEnd = p + kNotedFrameBytes;
            for (size_t j = i + 1; j < positions.size(); ++j) {
                if (positions[j] - spanEnd > kReadThroughBytes ||
                    positions[j] + kNotedFrameBytes - p > blockBytes)
                    break;
                spanEnd = positions[j] + kNotedFrameBytes;
            }
            const qint64 n = spanEnd - p;
            if (qint64(buf.size()) < n)
                buf.resize(size_t(n));
            bufStart = p;
            len = 0;
            while (len < n) {
                const qint64 got = read(buf.data() + len, p + len, n - len);
                if (got < 0) {
                    out.failed = true;
                    out.changedAt = p;
                    return;
                }
                if (got == 0)
                    break;
                len += got;
            }
            out.readEnd = p + len;
        }
        const uchar *h = buf.data() + (p - bufStart);
        const qint64 readable = bufStart + len - p;
        const qint64 length = readable >= kHeaderBytes ? qFromLittleEndian<quint16>(h + 4) : 0;
        if (readable < kNotedFrameBytes || h[0] != kSync1 || h[1] != kSync2 || h[2] != kClassSolution ||
            h[3] != kIdMainSolution || length < KmlSolutionFields::kPayloadBytes ||
            p + kFrameOverheadBytes + length > size) {
            out.changedAt = p; // the log changed since the first pass: walk it from here
            return;
        }
        const uchar *payload = h + kHeaderBytes;
        out.payloads.insert(out.payloads.end(), payload, payload + KmlSolutionFields::kPayloadBytes);
    }
}

// What the walk over one stretch of the log found, for the thread that
// hands the frames on in order.
struct Stretch {
    struct Frame {
        qint64 position;
        qint64 end;
        qint64 kept; // offset of its payload's first bytes in `payloads`, or -1 (no E0 frame)
    };
    std::vector<Frame> frames;
    std::vector<uchar> payloads;
    qint64 end = 0;     // where the walk would go on
    qint64 readEnd = 0; // file position after its last read
    bool failed = false;
    bool reachedEnd = false; // the file ended before the walk reached its stop
};

} // namespace

KmlSolutionFields KmlSolutionFields::read(const uchar *payload)
{
    KmlSolutionFields f;
    f.status = qFromLittleEndian<quint16>(payload + 1);
    f.timeOfWeek = r8(payload + 5);
    f.latitude = r8(payload + 25);
    f.longitude = r8(payload + 33);
    f.height = r8(payload + 41);
    for (int i = 0; i < 3; ++i) {
        f.velocity[i] = r8(payload + 121 + 8 * i);
        f.acceleration[i] = r8(payload + 169 + 8 * i);
        f.euler[i] = r8(payload + 217 + 8 * i);
    }
    return f;
}

KmlSelector::KmlSelector(double rateHz)
{
    if (rateHz >= 100)
        m_interval = 20;
    else if (rateHz >= 50)
        m_interval = 10;
}

bool KmlSelector::select(quint16 status)
{
    if (status & 0x2)
        ++m_a;
    if (status & 0x8)
        ++m_b;
    if (m_a > m_interval) {
        m_a = 0;
        if (m_b >= 2)
            m_b = 0;
        return true;
    }
    if (m_b > 1) {
        m_b = 0;
        return true;
    }
    // Any RTK solution flagged "accept regardless of spacing".
    return (status & 0x1800) && (status & 0x1);
}

KmlFrameScanner::KmlFrameScanner(QIODevice &device, qint64 size, qint64 blockBytes, qint64 recordBytes)
    : m_device(device), m_size(size), m_blockBytes(qMax<qint64>(blockBytes, 16)), m_recordBytes(recordBytes)
{
}

void KmlFrameScanner::note(qint64 framePosition)
{
    if (m_recordFull)
        return;
    if (qint64(m_record.size()) + 10 > m_recordBytes) {
        m_recordFull = true;
        return;
    }
    quint64 step = quint64(framePosition - m_lastNoted);
    while (step >= 0x80) {
        m_record.push_back(uchar(step | 0x80));
        step >>= 7;
    }
    m_record.push_back(uchar(step));
    m_lastNoted = framePosition;
}

void KmlFrameScanner::take(qint64 position, qint64 end, const uchar *payload, int length, bool noting,
                           const OnSolution &onSolution)
{
    if (noting && !m_recordFull) {
        note(position);
        if (!m_recordFull)
            m_notedEnd = end;
    }
    onSolution(payload, length);
}

void KmlFrameScanner::walk(qint64 start, const OnSolution &onSolution, bool noting)
{
    if (walkInStretches(start, onSolution, noting))
        return;
    FrameWalk walk(deviceReader(m_device), m_size, m_blockBytes);
    walk.run(
        start, std::numeric_limits<qint64>::max(),
        [&](qint64 position, qint64 end, const uchar *frame) {
            const qint64 length = end - position - kFrameOverheadBytes;
            if (frame[3] == kIdMainSolution && length >= KmlSolutionFields::kPayloadBytes)
                take(position, end, frame + kHeaderBytes, int(length), noting, onSolution);
        },
        m_onRead);
    if (walk.failed())
        m_failed = true;
}

// Stretches of the log are walked by worker threads at once, each from its
// own start as if the log began there, and the frames are handed on here in
// order. A walk's course depends only on where it stands, so once the walk
// of the whole log stands where a stretch's walk also stood (anywhere but
// strictly inside a frame that walk took), both take the same frames from
// there on. Where the stretch's walk went another way (a frame found inside
// a payload), that stretch is walked again here.
bool KmlFrameScanner::walkInStretches(qint64 start, const OnSolution &onSolution, bool noting)
{
    auto *file = qobject_cast<QFileDevice *>(&m_device);
    const int fd = file ? file->handle() : -1;
    const qint64 stretchBytes = m_blockBytes * kStretchBlocks;
    const int workers = kmlthreads::workerThreads();
    if (fd < 0 || workers == 0 || m_size - start < 2 * stretchBytes)
        return false;
    const qint64 count = (m_size - start + stretchBytes - 1) / stretchBytes;
    const auto stretchStop = [&](qint64 i) {
        return i + 1 == count ? std::numeric_limits<qint64>::max() : start + (i + 1) * stretchBytes;
    };
    const std::function<void(qint64)> noRead;
    const auto onFrame = [&](qint64 position, qint64 end, const uchar *frame) {
        const qint64 length = end - position - kFrameOverheadBytes;
        if (frame[3] == kIdMainSolution && length >= KmlSolutionFields::kPayloadBytes)
            take(position, end, frame + kHeaderBytes, int(length), noting, onSolution);
    };
    qint64 at = start; // where the walk of the whole log stands
    qint64 reported = 0;
    kmlthreads::inOrder<Stretch>(
        count, workers,
        [&](qint64 i, Stretch &s) {
            FrameWalk walk(fileReader(fd), m_size, m_blockBytes);
            s.end = walk.run(
                start + i * stretchBytes, stretchStop(i),
                [&](qint64 position, qint64 end, const uchar *frame) {
                    const qint64 length = end - position - kFrameOverheadBytes;
                    qint64 kept = -1;
                    if (frame[3] == kIdMainSolution && length >= KmlSolutionFields::kPayloadBytes) {
                        kept = qint64(s.payloads.size());
                        const uchar *payload = frame + kHeaderBytes;
                        s.payloads.insert(s.payloads.end(), payload,
                                          payload + KmlSolutionFields::kPayloadBytes);
                    }
                    s.frames.push_back({position, end, kept});
                },
                noRead);
            s.readEnd = walk.readEnd();
            s.failed = walk.failed();
            s.reachedEnd = walk.reachedEnd();
        },
        [&](qint64 i, Stretch &s) {
            if (s.failed) {
                m_failed = true;
                return false;
            }
            qint64 readEnd = s.readEnd;
            bool logEnded = s.reachedEnd;
            // Before the stretch's start: the walk ended at the end of the log.
            if (at >= start + i * stretchBytes && at < s.end) {
                auto frame =
                    std::lower_bound(s.frames.begin(), s.frames.end(), at,
                                     [](const Stretch::Frame &f, qint64 p) { return f.position < p; });
                if (frame != s.frames.begin() && std::prev(frame)->end > at) {
                    FrameWalk walk(deviceReader(m_device), m_size, m_blockBytes);
                    at = walk.run(at, stretchStop(i), onFrame, noRead);
                    readEnd = walk.readEnd();
                    logEnded = walk.reachedEnd();
                    if (walk.failed()) {
                        m_failed = true;
                        return false;
                    }
                } else {
                    for (; frame != s.frames.end(); ++frame) {
                        if (frame->kept >= 0)
                            take(frame->position, frame->end, s.payloads.data() + frame->kept,
                                 KmlSolutionFields::kPayloadBytes, noting, onSolution);
                    }
                    at = s.end;
                }
            }
            const qint64 position = i + 1 == count || logEnded ? readEnd : stretchStop(i);
            if (m_onRead && position > reported) {
                reported = position;
                m_onRead(position);
            }
            // The log was cut inside this stretch while the walk went on: the
            // later stretches were read before the cut, and a frame across
            // the cut is gone, so taking their frames would leave a gap.
            return !logEnded;
        });
    return true;
}

qint64 KmlFrameScanner::replay(const OnSolution &onSolution)
{
    // The notes in batches: where each begins in the record, and the frame
    // position its differences start from.
    constexpr qint64 kBatch = 256;
    std::vector<std::pair<size_t, qint64>> batches;
    {
        qint64 notes = 0;
        qint64 position = 0;
        quint64 step = 0;
        int shift = 0;
        for (size_t cursor = 0; cursor < m_record.size(); ++cursor) {
            if (shift == 0 && notes % kBatch == 0)
                batches.emplace_back(cursor, position);
            const uchar byte = m_record[cursor];
            step |= quint64(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                position += qint64(step);
                step = 0;
                shift = 0;
                ++notes;
            }
        }
    }
    const auto positionsOf = [&](qint64 i) {
        std::vector<qint64> positions;
        size_t cursor = batches[size_t(i)].first;
        qint64 position = batches[size_t(i)].second;
        while (qint64(positions.size()) < kBatch && cursor < m_record.size()) {
            quint64 step = 0;
            for (int shift = 0;; shift += 7) {
                const uchar byte = m_record[cursor++];
                step |= quint64(byte & 0x7f) << shift;
                if (!(byte & 0x80))
                    break;
            }
            position += qint64(step);
            positions.push_back(position);
        }
        return positions;
    };
    qint64 resume = m_resumeAt;
    const auto handOn = [&](qint64, NotedFrames &frames) {
        const size_t bytes = size_t(KmlSolutionFields::kPayloadBytes);
        for (size_t at = 0; at < frames.payloads.size(); at += bytes)
            onSolution(frames.payloads.data() + at, KmlSolutionFields::kPayloadBytes);
        if (frames.failed)
            m_failed = true;
        if (m_onRead && !m_failed && frames.readEnd >= 0)
            m_onRead(frames.readEnd);
        if (frames.changedAt < 0)
            return true;
        resume = frames.changedAt;
        return false;
    };
    // Many notes of a file are read again by worker threads, each batch on its own.
    auto *file = qobject_cast<QFileDevice *>(&m_device);
    const int fd = file ? file->handle() : -1;
    const int workers = kmlthreads::workerThreads();
    const qint64 count = qint64(batches.size());
    if (fd >= 0 && workers > 0 && count >= 2) {
        kmlthreads::inOrder<NotedFrames>(
            count, workers,
            [&](qint64 i, NotedFrames &frames) {
                readNoted(fileReader(fd), m_size, m_blockBytes, positionsOf(i), frames);
            },
            handOn);
        return resume;
    }
    const FrameWalk::Reader read = deviceReader(m_device);
    for (qint64 i = 0; i < count; ++i) {
        NotedFrames frames;
        readNoted(read, m_size, m_blockBytes, positionsOf(i), frames);
        if (!handOn(i, frames))
            break;
    }
    return resume;
}

bool KmlFrameScanner::scan(const OnSolution &onSolution, const std::function<void(qint64)> &onRead)
{
    m_onRead = onRead;
    // Let go of the caller's callback on every way out: `onSolution` may throw.
    struct Forget {
        std::function<void(qint64)> &onRead;
        ~Forget() { onRead = nullptr; }
    } forget{m_onRead};
    m_failed = false;
    const bool noting = !m_replayable;
    qint64 from = 0;
    if (noting) {
        m_record.clear();
        m_lastNoted = 0;
        m_notedEnd = 0;
        m_recordFull = false;
    } else {
        from = replay(onSolution);
    }
    if (!m_failed)
        walk(from, onSolution, noting);
    if (noting && !m_failed) {
        m_replayable = true;
        m_resumeAt = m_recordFull ? m_notedEnd : m_size;
    }
    return !m_failed;
}
