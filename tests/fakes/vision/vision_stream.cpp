/*
 * Serialises plain values into little-endian frames: two sync characters, class, id, length,
 * payload. The solution, image and check builders prepare a payload and hand it with its true size
 * to rawFrame(), which writes whatever length it is given.
 */
#include "vision_stream.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace visstream
{
namespace
{

void putU2(QByteArray &b, quint16 v)
{
    uchar raw[2];
    qToLittleEndian(v, raw);
    b.append(reinterpret_cast<const char *>(raw), 2);
}
void putU4(QByteArray &b, quint32 v)
{
    uchar raw[4];
    qToLittleEndian(v, raw);
    b.append(reinterpret_cast<const char *>(raw), 4);
}
void putR8(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    uchar raw[8];
    qToLittleEndian(bits, raw);
    b.append(reinterpret_cast<const char *>(raw), 8);
}

} // namespace

Solution withYaw(Solution s, double yawRad)
{
    s.qx = 0;
    s.qy = 0;
    // A quaternion carries half the angle: a yaw of pi gives qz = 1 and qw close to 0, and a yaw
    // of 0 the identity.
    s.qz = std::sin(yawRad / 2);
    s.qw = std::cos(yawRad / 2);
    return s;
}

QByteArray solutionPayload(const Solution &s)
{
    QByteArray p;
    putU4(p, 0);
    putU4(p, s.seconds);
    putU4(p, s.nanoseconds);
    // These 240 zero bytes bring the payload to kSolutionPayloadBytes: 12 + 240 + 56 for seven
    // doubles + 1 status byte = 309.
    for (int i = 0; i < 30; ++i)
        putR8(p, 0.0);
    putR8(p, s.east);
    putR8(p, s.north);
    putR8(p, s.up);
    putR8(p, s.qx);
    putR8(p, s.qy);
    putR8(p, s.qz);
    putR8(p, s.qw);
    p.append(char(s.status));
    return p;
}

QByteArray rawFrame(quint8 id, quint32 declaredLength, const QByteArray &payload, quint8 cls)
{
    QByteArray f;
    f.append('V');
    f.append('I');
    f.append(char(cls));
    f.append(char(id));
    // The image id takes a four-byte length; the others keep the low 16 bits, so 65537 is written
    // as 1.
    if (id == kIdImage)
        putU4(f, declaredLength);
    else
        putU2(f, quint16(declaredLength));
    f.append(payload);
    return f;
}

QByteArray solutionFrame(const Solution &s)
{
    const QByteArray p = solutionPayload(s);
    return rawFrame(kIdSolution, quint32(p.size()), p);
}

QByteArray imageFrame(const QByteArray &encodedImage)
{
    QByteArray p;
    putU4(p, 0);
    putU4(p, 0);
    putU4(p, 0);
    p.append(encodedImage);
    return rawFrame(kIdImage, quint32(p.size()), p);
}

QByteArray checkFrame(const QByteArray &payload)
{
    return rawFrame(kIdCheck, quint32(payload.size()), payload);
}

} // namespace visstream
