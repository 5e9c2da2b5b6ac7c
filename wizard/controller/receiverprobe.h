#pragma once
// Scanner of the raw byte stream that the keyword server relays from one
// GNSS receiver during the legacy antenna probe: it looks for the receiver's
// serial-number message (B5 62 02 FA; the first 11 payload bytes are the
// serial number) and for UBX-MON-HW (B5 62 0A 09; the AGC count at payload
// offset 18). A message whose bytes are split across arrivals is still found:
// the scanner keeps the last bytes of an arrival, at most one message's
// length, for the next one.

#include <QByteArray>
#include <QString>

class ReceiverProbeScanner
{
public:
    // Bytes a message needs from its header on before it is used.
    static constexpr int kSerialMessageBytes = 19;
    static constexpr int kMonHwMessageBytes = 65;

    // Forgets the carried bytes and what was found: a new receiver's stream.
    void reset();
    // Scans the carried bytes followed by `bytes`.
    void feed(const QByteArray &bytes);

    bool hasSerialNumber() const { return !m_serialNumber.isEmpty(); }
    // 22 lower-case hexadecimal characters.
    QString serialNumber() const { return m_serialNumber; }
    // Serial-number messages with different serial numbers came: the bytes
    // are not one receiver's.
    bool mixed() const { return m_mixed; }
    bool hasAgc() const { return m_agcFound; }
    quint16 agc() const { return m_agc; }
    bool complete() const { return hasSerialNumber() && hasAgc(); }
    int carriedBytes() const { return m_carry.size(); }

private:
    QByteArray m_carry;
    QString m_serialNumber;
    bool m_mixed = false;
    bool m_agcFound = false;
    quint16 m_agc = 0;
};
