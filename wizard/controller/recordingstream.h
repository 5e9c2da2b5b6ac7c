#pragma once

#include <QByteArray>

// Separates one recorded file's bytes from the end word "SUCCESS" that the
// keyword server sends after them. The word may arrive split over reads, and
// the same bytes may occur inside a binary log, so the scanner holds back only
// the bytes at the end of what has arrived that could still begin the word;
// the caller decides, once the server has gone quiet, that a held whole word
// is the end.
class RecordingStream
{
public:
    static constexpr char kEndWord[] = "SUCCESS";
    static constexpr int kEndWordSize = 7;

    // Bytes of `chunk` (after what is held) that are certainly file data.
    QByteArray feed(const QByteArray &chunk);
    // Everything received so far ends with the whole end word.
    bool endsWithWord() const { return m_held.size() == kEndWordSize; }
    // The held bytes given up as data (the link ended within the file).
    QByteArray takeHeld();
    void reset() { m_held.clear(); }

private:
    QByteArray m_held;  // at most kEndWordSize bytes
};
