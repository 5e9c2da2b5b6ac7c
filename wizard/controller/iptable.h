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

QString defaultContent();

// Every entry in file order. The patterns are not anchored, so a commented
// entry counts too; the monitor and the controller read the table alike.
QList<Entry> scan(const QString& text);

// Strict dotted-quad IPv4 ("192.168.42.1"), nothing else.
bool isIPv4(const QString& address);

// The table with every entry of a key carrying a new address; a null address
// leaves that key's entries as they are. Works on the raw bytes (Latin-1 round
// trip) so that comments in any encoding are kept byte for byte.
QByteArray rewrite(const QByteArray& table, const QString& kortu, const QString& rtcm);

}  // namespace IpTable
