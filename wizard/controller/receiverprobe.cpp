/*
 * Picks a serial number and an AGC count out of a byte stream, however the messages are split
 * between arrivals. feed() joins the carried tail to the new bytes, tries both headers at each
 * offset, and carries an unfinished message over to the next call. Later values overwrite earlier
 * ones, and results last until reset().
 */
#include "receiverprobe.h"

#include <cstring>

namespace
{

const char kSerialHeader[] = "\xB5\x62\x02\xFA";
const char kMonHwHeader[] = "\xB5\x62\x0A\x09";
constexpr int kHeaderBytes = 4;
constexpr int kSerialOffset = 6;
constexpr int kSerialBytes = 11;
constexpr int kAgcOffset = 24;

bool headerAt(const QByteArray &buffer, int i, const char *header)
{
    return buffer.size() - i >= kHeaderBytes && memcmp(buffer.constData() + i, header, kHeaderBytes) == 0;
}

} // namespace

void ReceiverProbeScanner::reset()
{
    m_carry.clear();
    m_serialNumber.clear();
    m_mixed = false;
    m_agcFound = false;
    m_agc = 0;
}

void ReceiverProbeScanner::feed(const QByteArray &bytes)
{
    const QByteArray buffer = m_carry + bytes;
    const int size = buffer.size();
    // Where the first message starts that this arrival could not finish yet.
    int pending = size;
    for (int i = 0; i < size; ++i) {
        if (headerAt(buffer, i, kSerialHeader)) {
            if (size >= i + kSerialMessageBytes) {
                const QString serial =
                    QString::fromLatin1(buffer.mid(i + kSerialOffset, kSerialBytes).toHex());
                // Compared with the latest serial only; once set, the flag stays until reset().
                if (!m_serialNumber.isEmpty() && serial != m_serialNumber)
                    m_mixed = true;
                m_serialNumber = serial;
            } else
                pending = qMin(pending, i);
        } else if (headerAt(buffer, i, kMonHwHeader)) {
            if (size >= i + kMonHwMessageBytes) {
                const auto *p = reinterpret_cast<const uchar *>(buffer.constData() + i + kAgcOffset);
                // Little-endian: bytes 34 12 give 0x1234. Reading through uchar keeps bytes above
                // 0x7F from turning negative.
                m_agc = quint16(p[0] | (p[1] << 8));
                m_agcFound = true;
            } else {
                pending = qMin(pending, i);
            }
        }
    }
    // Carry an unfinished message, or the last bytes that may begin a header;
    // never more than one message's length.
    const int headerTail = qMax(0, size - (kHeaderBytes - 1));
    // Of 100 bytes with nothing pending, the last 3 stay; a message begun at 50 keeps 50.
    const int keepFrom = qMax(qMin(pending, headerTail), size - (kMonHwMessageBytes - 1));
    m_carry = buffer.mid(keepFrom);
}
