#pragma once
// Builds the vision computer's "VI" frames (odometry solution, camera image,
// connection check) from plain values, for tests. Independent of the
// monitor's own decoder.

#include <QByteArray>
#include <QtGlobal>

namespace visstream
{

constexpr quint8 kClass = 0x03;
constexpr quint8 kIdSolution = 0x00;
constexpr quint8 kIdImage = 0x01;
constexpr quint8 kIdCheck = 0x7F;
constexpr int kSolutionPayloadBytes = 309;

struct Solution {
    quint32 seconds = 0;
    quint32 nanoseconds = 0;
    double east = 0; // m, vision frame
    double north = 0;
    double up = 0;
    double qx = 0, qy = 0, qz = 0, qw = 1;
    quint8 status = 1;
};

// Quaternion of a pure rotation about the vertical axis by `yawRad`.
Solution withYaw(Solution s, double yawRad);

QByteArray solutionPayload(const Solution &s);
QByteArray solutionFrame(const Solution &s);
// Image payload: three U4 (unused) and the encoded picture.
QByteArray imageFrame(const QByteArray &encodedImage);
QByteArray checkFrame(const QByteArray &payload = QByteArray());

// Frames with a declared length of the caller's choice (U2 for the solution
// and check ids, U4 for the image id) followed by `payload` as given.
QByteArray rawFrame(quint8 id, quint32 declaredLength, const QByteArray &payload, quint8 cls = kClass);

} // namespace visstream
