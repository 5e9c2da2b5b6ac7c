/*
 * Builds receiver messages byte by byte, both fixtures going through frame(), which wraps a
 * payload in header, length and a matching checksum.
 */
#include "ubx_probe_bytes.h"

#include <QString>

namespace probebytes
{

namespace
{
QByteArray frame(char cls, char id, const QByteArray &payload)
{
    QByteArray m("\xB5\x62", 2);
    m.append(cls).append(id);
    m.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8));
    m.append(payload);
    quint8 a = 0, b = 0;
    // The sums start at index 2 because the checksum covers class, id, length and payload, but not
    // the two sync bytes.
    for (int i = 2; i < m.size(); ++i) {
        a = quint8(a + quint8(m[i]));
        b = quint8(b + a);
    }
    m.append(char(a)).append(char(b));
    return m;
}
} // namespace

QByteArray serialMessage(const QByteArray &serial)
{
    QByteArray payload = serial.left(11);
    payload.append(QByteArray(20 - payload.size(), '\x00'));
    return frame('\x02', '\xFA', payload);
}

QByteArray monHwMessage(quint16 agc)
{
    QByteArray payload(60, '\x11');
    // Low byte first: an agc of 0x1234 is stored as 0x34, then 0x12.
    payload[18] = char(agc & 0xFF);
    payload[19] = char(agc >> 8);
    return frame('\x0A', '\x09', payload);
}

QString serialText(const QByteArray &serial)
{
    return QString::fromLatin1(serial.left(11).toHex());
}

} // namespace probebytes
