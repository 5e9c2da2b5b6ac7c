#include "kmlscan.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace
{

constexpr uchar kSync1 = 0xB5;
constexpr uchar kSync2 = 0x62;
constexpr uchar kClassSolution = 0x02;
constexpr uchar kIdMainSolution = 0xE0;
constexpr uchar kIdLastKnown = 0xE4; // E0..E4 are framed messages; E5 is not
constexpr qint64 kHeaderBytes = 6;
constexpr qint64 kFrameOverheadBytes = 8; // header and two checksum bytes

double r8(const uchar *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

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

KmlFrameScanner::KmlFrameScanner(QIODevice &device, qint64 size, qint64 blockBytes)
    : m_device(device), m_size(size), m_blockBytes(qMax<qint64>(blockBytes, 16))
{
}

bool KmlFrameScanner::refill(qint64 keep)
{
    if (m_failed)
        return false;
    const qint64 kept = m_len - keep;
    if (kept > 0 && keep > 0)
        std::memmove(m_buf.data(), m_buf.data() + keep, size_t(kept));
    if (keep > 0)
        m_summed = 0; // the bytes moved
    m_bufStart += keep;
    m_len = kept;
    m_pos -= keep;
    if (qint64(m_buf.size()) < m_len + m_blockBytes)
        m_buf.resize(size_t(m_len + m_blockBytes));
    const qint64 got = m_device.read(reinterpret_cast<char *>(m_buf.data() + m_len), m_blockBytes);
    if (got < 0) {
        m_failed = true;
        return false;
    }
    m_len += got;
    if (m_onRead)
        m_onRead(m_bufStart + m_len);
    return got > 0;
}

bool KmlFrameScanner::checksumHolds(qint64 start, qint64 payloadLength)
{
    // UBX checksum (8-bit Fletcher over class, id, length and payload) of
    // m_buf[start + 2, end), from running sums that are extended only as far
    // as asked: a log full of stray headers with large lengths costs one pass
    // over it, not one pass per header. Sums wrap modulo 2^32, a multiple of
    // 256, so their low bytes stay exact.
    const qint64 begin = start + 2;
    const qint64 end = start + kHeaderBytes + payloadLength;
    if (qint64(m_sumA.size()) < end + 1) {
        m_sumA.resize(size_t(end + 1));
        m_sumB.resize(size_t(end + 1));
    }
    for (; m_summed < end; ++m_summed) {
        const quint32 x = m_buf[size_t(m_summed)];
        m_sumA[size_t(m_summed + 1)] = m_sumA[size_t(m_summed)] + x;
        m_sumB[size_t(m_summed + 1)] = m_sumB[size_t(m_summed)] + quint32(m_summed) * x;
    }
    const quint32 a = m_sumA[size_t(end)] - m_sumA[size_t(begin)];
    const quint32 b = quint32(end) * a - (m_sumB[size_t(end)] - m_sumB[size_t(begin)]);
    return quint8(a) == m_buf[size_t(end)] && quint8(b) == m_buf[size_t(end + 1)];
}

bool KmlFrameScanner::ensure(qint64 n)
{
    while (m_len - m_pos < n) {
        if (!refill(m_pos))
            return false;
    }
    return true;
}

void KmlFrameScanner::skipTo(qint64 filePosition)
{
    if (filePosition <= m_bufStart + m_len) {
        m_pos = filePosition - m_bufStart;
        return;
    }
    // The rest of a long frame is not needed: seek over it instead of reading.
    m_bufStart = filePosition;
    m_len = 0;
    m_pos = 0;
    m_summed = 0;
    if (!m_device.seek(filePosition))
        m_failed = true;
}

bool KmlFrameScanner::scan(const std::function<void(const uchar *, int)> &onSolution,
                           const std::function<void(qint64)> &onRead)
{
    m_onRead = onRead;
    m_bufStart = 0;
    m_len = 0;
    m_pos = 0;
    m_summed = 0;
    m_failed = !m_device.seek(0);

    while (!m_failed) {
        if (m_pos >= m_len) {
            if (!refill(m_len))
                break;
            continue;
        }
        const uchar *from = m_buf.data() + m_pos;
        const void *sync = std::memchr(from, kSync1, size_t(m_len - m_pos));
        if (!sync) {
            m_pos = m_len;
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
        const qint64 frameEnd = m_bufStart + m_pos + kFrameOverheadBytes + length;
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
        const uchar *frame = m_buf.data() + m_pos; // the buffer may have moved: `h` is stale
        if (!checksumHolds(m_pos, length)) {
            ++m_pos;
            continue;
        }
        if (frame[3] == kIdMainSolution && length >= KmlSolutionFields::kPayloadBytes)
            onSolution(frame + kHeaderBytes, int(length));
        skipTo(frameEnd);
    }
    m_onRead = nullptr;
    return !m_failed;
}
