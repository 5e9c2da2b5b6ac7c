#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include "ubxchecksum.h"
#include "ubxmessages.h"

class SolutionModel;

// Cuts one link's byte stream into UBX frames of class 0x02 and hands the
// messages to the model. A frame counts only when its checksum holds;
// otherwise the walk moves on by one byte. One instance per link: each holds
// its own partial frame, so the bytes of two links never mix.
class UbxDecoder {
public:
    static constexpr int kHeaderBytes = 6;
    static constexpr int kFrameOverheadBytes = 8;
    static constexpr int kReservedBytes = 20000;

    explicit UbxDecoder(SolutionModel* model);

    // Appends the bytes, decodes every complete frame and keeps the rest.
    // Returns the number of bytes taken (the data rate counts them).
    qint64 feed(const char* data, qint64 size);
    qint64 feed(const QByteArray& data) { return feed(data.constData(), data.size()); }

    // Drops this link's partial frame (playback rewinding, link reset).
    void reset() { buffer.clear(); }

    qint64 receivedBytes() const { return totalBytes; }
    int bufferedBytes() const { return buffer.size(); }
    // Frames handed to the model / dropped as malformed since construction.
    qint64 decodedMessages() const { return messages; }
    qint64 droppedMessages() const { return dropped; }

    // Where diagnostic lines go (standard output by default).
    void setDiagnosticSink(std::function<void(const QString&)> sink) { diagnostic = std::move(sink); }

private:
    SolutionModel* model;
    QByteArray buffer;
    qint64 totalBytes = 0;
    qint64 messages = 0;
    qint64 dropped = 0;
    ubxchecksum::StretchChecksums checksums;  // of `buffer` during one walk
    std::function<void(const QString&)> diagnostic;
};
