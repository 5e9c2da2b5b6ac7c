/*
 * Cuts the byte stream of one vision link into frames and hands solutions or images to callbacks.
 * feed() appends to a buffer, scans for the 'V' 'I' marker and decodes each complete frame of the
 * kinds its link accepts; an incomplete one stays in the buffer for the next call. Bytes that
 * start no acceptable frame are skipped and reported once per call through the line sink.
 */
#include "visionframe.h"

#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace
{

quint16 u2(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}
quint32 u4(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}
double r8(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(p));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeStdoutLine(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

VisionFrameDecoder::VisionFrameDecoder(Link link) : m_link(link), m_writeLine(writeStdoutLine) {}

void VisionFrameDecoder::line(const QByteArray &text) const
{
    if (m_writeLine)
        m_writeLine(text);
}

// Reads at fixed offsets, the last at byte 308, without checking: the caller must have made sure
// the payload is long enough. Bytes 12 to 251 are passed over.
VisionSolution VisionFrameDecoder::parseSolution(const char *p)
{
    VisionSolution s;
    s.seconds = u4(p + 4);
    s.nanoseconds = u4(p + 8);
    s.east = r8(p + 252);
    s.north = r8(p + 260);
    s.up = r8(p + 268);
    s.qx = r8(p + 276);
    s.qy = r8(p + 284);
    s.qz = r8(p + 292);
    s.qw = r8(p + 300);
    s.status = quint8(p[308]);
    return s;
}

void VisionFrameDecoder::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    const char *data = m_buffer.constData();
    const qint64 size = m_buffer.size();
    const bool solutionLink = m_link == Link::Solution;
    qint64 n = 0;
    bool skipped = false;

    while (n < size) {
        if (data[n] != 'V') {
            // Garbage: jump to the next possible sync byte instead of crawling.
            const void *next = std::memchr(data + n, 'V', size_t(size - n));
            skipped = true;
            if (!next) {
                n = size;
                break;
            }
            n = static_cast<const char *>(next) - data;
        }
        if (size - n < 4)
            break;
        const quint8 cls = quint8(data[n + 2]);
        const quint8 id = quint8(data[n + 3]);
        // Connection checks are accepted on both links, but a solution on the image link, or an
        // image on the solution link, counts as garbage.
        const bool known = data[n + 1] == 'I' && cls == kClass &&
                           (id == kIdCheck || (solutionLink ? id == kIdSolution : id == kIdImage));
        if (!known) {
            ++n;
            skipped = true;
            continue;
        }

        const qint64 headerBytes = id == kIdImage ? 8 : 6;
        if (size - n < headerBytes)
            break;
        const qint64 length = id == kIdImage ? qint64(u4(data + n + 4)) : qint64(u2(data + n + 4));
        if (id == kIdImage)
            line("lengthPayload: " + QByteArray::number(length));

        // A length that cannot hold the fixed fields, or an absurd one, is not a
        // frame: resynchronise on the next byte.
        const bool tooShort = (id == kIdSolution && length < kSolutionPayloadBytes) ||
                              (id == kIdImage && length < kImageHeaderBytes);
        // Without the upper limit a corrupt image length could keep the loop waiting for bytes
        // that never come, holding back the frames behind it.
        if (tooShort || length > kMaxPayloadBytes) {
            ++n;
            skipped = true;
            continue;
        }
        const qint64 frameBytes = headerBytes + length;
        if (size - n < frameBytes)
            break;

        const char *payload = data + n + headerBytes;
        if (id == kIdSolution) {
            line("Decode Rovio solution.");
            if (m_onSolution)
                m_onSolution(parseSolution(payload));
        } else if (id == kIdImage) {
            line("Decode Rovio image.");
            // The image is a view into m_buffer, not a copy: it is valid only during the callback,
            // and a receiver that keeps it must make a deep copy. Calling feed() from a callback
            // would change the buffer under this loop.
            if (m_onImage)
                m_onImage(
                    QByteArray::fromRawData(payload + kImageHeaderBytes, int(length - kImageHeaderBytes)));
        } else {
            line(solutionLink ? "Check connection (Rovio solution)." : "Check connection (Rovio image).");
        }
        n += frameBytes;
    }

    if (skipped)
        line(solutionLink ? "UBX decoding: skipped bytes (Rovio Solution)."
                          : "UBX decoding: skipped bytes (Rovio Image).");
    // Removed only here, because data points into the buffer throughout the loop.
    m_buffer.remove(0, int(n));
}
