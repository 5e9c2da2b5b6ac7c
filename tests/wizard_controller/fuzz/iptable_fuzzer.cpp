// libFuzzer target for the address table: each input is a table. Reading must
// be total (every entry has an address); writing new addresses and reading
// back must find the same entries, now carrying the new addresses; writing
// nothing must keep every byte, and writing twice must equal writing once.
// A difference calls abort().
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "iptable.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "iptable_fuzzer: %s\n", what);
    std::abort();
}

// An address for a key: none, a fixed one, or one made of the input's bytes.
QString address(const QByteArray &table, int which)
{
    const int n = table.size();
    const uchar c = n ? uchar(table.at(which % n)) : 0;
    switch (c % 3) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("10.0.0.7");
    default: {
        const auto b = [&](int i) { return n ? int(uchar(table.at((which * 7 + i) % n))) : 0; };
        return QStringLiteral("%1.%2.%3.%4").arg(b(1)).arg(b(2)).arg(b(3)).arg(b(4));
    }
    }
}

void checkIPv4(const QString &text)
{
    if (!IpTable::isIPv4(text))
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        fail("isIPv4 took an address without four parts");
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255 || p.size() > 3 || (p.size() > 1 && p.startsWith(QLatin1Char('0'))))
            fail("isIPv4 took a part that is no octet");
    }
    if (text == QLatin1String("0.0.0.0") || text == QLatin1String("255.255.255.255"))
        fail("isIPv4 took an address no device can have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table(reinterpret_cast<const char *>(data), int(size));
    const QList<IpTable::Entry> entries = IpTable::scan(table);
    for (const IpTable::Entry &e : entries) {
        if (e.address.isEmpty())
            fail("an entry without an address");
        checkIPv4(e.address);
    }
    checkIPv4(QString::fromUtf8(table.constData(), table.size()).trimmed());

    if (IpTable::rewrite(table, QString(), QString()) != table)
        fail("writing no address changed the table");

    const QString kortu = address(table, 0);
    const QString rtcm = address(table, 1);
    const QByteArray written = IpTable::rewrite(table, kortu, rtcm);
    const QList<IpTable::Entry> back = IpTable::scan(written);
    if (back.size() != entries.size())
        fail("writing addresses changed the number of entries");
    for (int i = 0; i < back.size(); ++i) {
        const IpTable::Entry &was = entries.at(i);
        const IpTable::Entry &now = back.at(i);
        if (now.key != was.key)
            fail("writing addresses changed the order of the entries");
        const QString &given = now.key == IpTable::Key::KortuModule ? kortu : rtcm;
        // Only an address the rule takes is written; any other keeps the entry.
        const QString wanted = IpTable::isIPv4(given) ? given : QString();
        // An entry that ran into the next word reads on into it, as before.
        if (!wanted.isNull() && !now.address.startsWith(wanted))
            fail("an entry does not read back the address written into it");
        if (wanted.isNull() && now.address != was.address)
            fail("an entry changed though no address was given for its key");
    }
    if (IpTable::rewrite(written, kortu, rtcm) != written)
        fail("writing the same addresses twice changed the table again");
    return 0;
}
