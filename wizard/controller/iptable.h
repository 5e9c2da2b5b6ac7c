#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The address table "configs/ip_table.conf": the module's and the reference
// station's address, one "key<blanks>=address" line each.
namespace IpTable {

enum class Key { KortuModule, RtcmStation };

struct Entry {
    Key key;
    QString address;
};

QByteArray defaultContent();

// Every entry in file order. One rule for the reader and the writer: per line
// ("\n"), the first match of each key's pattern "<key>\s+=\w+.\w+.\w+.\w+",
// searched anywhere in the line (so a commented entry counts too); the
// address is the match's text after "=". The table is taken byte for byte: a
// NUL or bytes that are no UTF-8 hide nothing behind them.
QList<Entry> scan(const QByteArray& table);

// The table's entries followed by the addresses held for this session (see
// hold()). The file is only read, so a table that cannot be written still
// names the devices. `readable` (when given) tells whether the file could be
// read at all.
QList<Entry> load(const QString& path, bool* readable = nullptr);

// An address a device can have, by the same rule as the address fields of
// the Settings dialog (InputCheck.isDeviceAddress): four decimal numbers 0 to
// 255 joined by ".", without leading zeros, as the whole text (no blank, no
// line end), and neither 0.0.0.0 nor 255.255.255.255.
bool isIPv4(const QString& address);

// The table with the entries that scan() finds for a key carrying its new
// address, re-aligned as "<key>      =address"; every other byte stays as it
// is. A null address, or one that isIPv4() refuses, leaves that key's
// entries as they are.
QByteArray rewrite(const QByteArray& table, const QString& kortu, const QString& rtcm);

// An address the user confirmed but the table could not keep: it stands,
// after whatever the table says, until the wizard ends or the table keeps
// the key again (release). GUI thread only.
void hold(Key key, const QString& address);
void release(Key key);

}  // namespace IpTable
