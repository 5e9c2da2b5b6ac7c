#include "ubxdecoder.h"

#include <QDebug>

#include <cstdio>

#include "solutionmodel.h"
#include "ubxmessages.h"

namespace {
void writeLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

UbxDecoder::UbxDecoder(SolutionModel* model) : model(model), diagnostic(writeLine)
{
    buffer.reserve(kReservedBytes);
}

qint64 UbxDecoder::feed(const char* data, qint64 size)
{
    if (size <= 0)
        return 0;
    buffer.append(data, int(size));
    totalBytes += size;

    const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    const qint64 length = buffer.size();
    qint64 n = 0;
    bool skipped = false;
    checksums.reset();
    while (n + kFrameOverheadBytes <= length) {
        const uchar* f = bytes + n;
        if (f[0] != ubx::kSync1 || f[1] != ubx::kSync2 || f[2] != ubx::kClassSolution) {
            ++n;
            skipped = true;
            continue;
        }
        const quint8 id = f[3];
        if (id == ubx::kIdMessage) {
            qDebug() << "Message received!!!";
            ++n;
            skipped = true;
            continue;
        }
        if (id < ubx::kIdSolution || id > ubx::kIdOther) {
            ++n;
            skipped = true;
            continue;
        }
        const qint64 payloadLength = qFromLittleEndian<quint16>(f + 4);
        if (n + payloadLength + kFrameOverheadBytes > length)
            break;  // the rest of the frame comes with a later read
        // A damaged or stray header must not hide the frames behind it, and
        // garbage must not be shown: only a frame whose checksum holds counts.
        const qint64 end = n + kHeaderBytes + payloadLength;
        if (!checksums.holds(bytes, n + 2, end, bytes[end], bytes[end + 1])) {
            ++n;
            skipped = true;
            continue;
        }
        ++messages;
        if (!model->decodeUbxMessage(id, reinterpret_cast<const char*>(f + kHeaderBytes), int(payloadLength))) {
            // Counts or lengths that overrun the payload: dropped whole.
            ++dropped;
            skipped = true;
        }
        n += payloadLength + kFrameOverheadBytes;
    }
    if (skipped && diagnostic)
        diagnostic(QStringLiteral("UBX decoding: skipped bytes (TUK solution)."));
    buffer.remove(0, int(n));
    return size;
}
