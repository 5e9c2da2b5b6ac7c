#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include "ubxmessages.h"

class SolutionModel;

// UBX checksums (8-bit Fletcher over class, id, length and payload) of
// stretches of one byte buffer, taken many bytes at a time. A frame is summed
// on its own; where checks fail again and again (a flood of stray headers with
// large lengths), sums kept per 64-byte block answer each check in O(1) plus
// two part-blocks, so the walk stays one pass, not one pass per header.
class UbxChecksums {
public:
    static constexpr qint64 kBlockBytes = 64;
    // Bytes of failed checks summed on their own beyond those that held.
    static constexpr qint64 kOwnSumSlackBytes = 1 << 20;

    // The buffer's bytes moved or changed: block sums start again.
    void reset() { blocks = 0; }
    // Whether the checksum of buf[begin, end) equals ckA, ckB. Between
    // resets the buffer's bytes stay put and begins do not go back.
    bool holds(const uchar* buf, qint64 begin, qint64 end, quint8 ckA, quint8 ckB);

private:
    // Block sums of buf[64 firstBlock, 64 (firstBlock + k)): sumA[k] of the
    // bytes, sumB[k] of index times byte.
    std::vector<quint32> sumA{0}, sumB{0};
    qint64 firstBlock = 0;
    qint64 blocks = 0;  // blocks summed
    qint64 heldBytes = 0;
    qint64 failedBytes = 0;
};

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
    UbxChecksums checksums;  // of `buffer` during one walk
    std::function<void(const QString&)> diagnostic;
};
