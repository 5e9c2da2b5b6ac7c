#pragma once
// Byte fixtures of a receiver's relayed stream for the legacy antenna probe.

#include <QByteArray>

namespace probebytes
{

// Serial-number message (B5 62 02 FA): `serial` (11 bytes) as the first
// payload bytes, padded to a 20-byte payload, then two checksum bytes.
QByteArray serialMessage(const QByteArray &serial);
// UBX-MON-HW (B5 62 0A 09) with a 60-byte payload carrying `agc` at offset 18.
QByteArray monHwMessage(quint16 agc);
// The 22-character text the probe reports for `serial`.
QString serialText(const QByteArray &serial);

} // namespace probebytes
