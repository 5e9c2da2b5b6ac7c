#pragma once
// "VI" framing of the vision computer's two streams (odometry solution and
// camera image). One decoder per link; it only cuts frames, the odometry maths
// and the image decoding live elsewhere.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// One odometry solution as the vision computer sends it (vision frame).
struct VisionSolution {
    quint32 seconds = 0;
    quint32 nanoseconds = 0;
    double east = 0;
    double north = 0;
    double up = 0;
    double qx = 0, qy = 0, qz = 0, qw = 1; // orientation quaternion
    quint8 status = 0;                     // 1 = good
};

class VisionFrameDecoder
{
public:
    enum class Link { Solution, Image };

    static constexpr quint8 kClass = 0x03;
    static constexpr quint8 kIdSolution = 0x00;
    static constexpr quint8 kIdImage = 0x01;
    static constexpr quint8 kIdCheck = 0x7F;
    static constexpr int kSolutionPayloadBytes = 309;
    static constexpr int kImageHeaderBytes = 12; // three U4 ahead of the encoded image
    // A declared length beyond this is corruption, not a picture: waiting for it
    // would hold the link's buffer hostage.
    static constexpr qint64 kMaxPayloadBytes = 16 * 1024 * 1024;

    using SolutionHandler = std::function<void(const VisionSolution &)>;
    using ImageHandler = std::function<void(const QByteArray &encodedImage)>;
    using LineWriter = std::function<void(const QByteArray &line)>;

    explicit VisionFrameDecoder(Link link);

    void setSolutionHandler(SolutionHandler handler) { m_onSolution = std::move(handler); }
    void setImageHandler(ImageHandler handler) { m_onImage = std::move(handler); }
    // Diagnostic lines go to standard output unless replaced.
    void setLineWriter(LineWriter writer) { m_writeLine = std::move(writer); }

    // Appends bytes of the link and handles every complete frame. Handlers run
    // inside feed(); the image bytes they get are only valid during the call,
    // and they must not feed or clear this decoder.
    void feed(const QByteArray &bytes);
    // Drops a half-received frame (the link went away).
    void clear() { m_buffer.clear(); }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    static VisionSolution parseSolution(const char *payload);

private:
    void line(const QByteArray &text) const;

    Link m_link;
    QByteArray m_buffer;
    SolutionHandler m_onSolution;
    ImageHandler m_onImage;
    LineWriter m_writeLine;
};
