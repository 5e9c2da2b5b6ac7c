#include "iptable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdint>

#include "dottedip.h"

namespace IpTable {

namespace {

const QRegularExpression& entryPattern(Key key)
{
    static const QRegularExpression kortu(QStringLiteral("IP_KORTU_module\\s+=\\w+.\\w+.\\w+.\\w+"));
    static const QRegularExpression rtcm(QStringLiteral("IP_rtcm_station\\s+=\\w+.\\w+.\\w+.\\w+"));
    return key == Key::KortuModule ? kortu : rtcm;
}

QByteArray entryPrefix(Key key)
{
    return key == Key::KortuModule ? QByteArrayLiteral("IP_KORTU_module      =")
                                   : QByteArrayLiteral("IP_rtcm_station      =");
}

// Where an entry stands in the table (byte offsets) and what it says.
struct Span {
    Key key;
    int start;
    int end;
    QByteArray address;
};

QList<Span> spans(const QByteArray& table)
{
    // Latin-1 gives one character per byte, so offsets are byte offsets and
    // no byte ends the text early.
    const QString text = QString::fromLatin1(table.constData(), table.size());
    QList<Span> found;
    int lineStart = 0;
    while (lineStart <= text.size()) {
        int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QString line = text.mid(lineStart, lineEnd - lineStart);
        for (Key key : {Key::KortuModule, Key::RtcmStation}) {
            const QRegularExpressionMatch m = entryPattern(key).match(line);
            if (!m.hasMatch())
                continue;
            const int start = lineStart + m.capturedStart(0);
            const QByteArray matched = table.mid(start, m.capturedLength(0));
            // The text after "=": the second part when split at "=" with
            // empty parts dropped.
            const QList<QByteArray> parts = matched.split('=');
            QList<QByteArray> nonEmpty;
            for (const QByteArray& p : parts) {
                if (!p.isEmpty())
                    nonEmpty << p;
            }
            if (nonEmpty.size() >= 2)
                found.append({key, start, start + int(matched.size()), nonEmpty.at(1)});
        }
        lineStart = lineEnd + 1;
    }
    return found;
}

QString held[2];

int slot(Key key) { return key == Key::KortuModule ? 0 : 1; }

}  // namespace

QByteArray defaultContent()
{
    return QByteArrayLiteral(
        "# IP-table for KORTU-Module and RTCM Base Station\n"
        "# Please adjust for customized setup\n"
        "###\n"
        "# VERY CAREFUL WITH THE IPs: no spaces after '='\n"
        "###\n"
        "IP_KORTU_module      =192.168.42.1\n"
        "IP_rtcm_station      =192.168.42.1\n"
        " \n");
}

QList<Entry> scan(const QByteArray& table)
{
    QList<Entry> entries;
    for (const Span& s : spans(table))
        entries.append({s.key, QString::fromUtf8(s.address.constData(), s.address.size())});
    return entries;
}

QList<Entry> load(const QString& path, bool* readable)
{
    QList<Entry> entries;
    QFile file(path);
    const bool opened = !path.isEmpty() && file.open(QIODevice::ReadOnly);
    if (opened)
        entries = scan(file.readAll());
    if (readable)
        *readable = opened;
    for (Key key : {Key::KortuModule, Key::RtcmStation}) {
        if (!held[slot(key)].isNull())
            entries.append({key, held[slot(key)]});
    }
    return entries;
}

bool isIPv4(const QString& address)
{
    // The whole text, nothing before or after the four numbers (not even a
    // line end), and no leading zeros: the module's tools read the file too.
    std::uint32_t value = 0;
    return dottedip::parse(address.toStdString(), value, false) && value != 0 && value != 0xFFFFFFFFu;
}

QByteArray rewrite(const QByteArray& table, const QString& kortu, const QString& rtcm)
{
    QList<Span> found = spans(table);
    std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    QByteArray out;
    out.reserve(table.size() + 64);
    int copied = 0;
    for (int i = 0; i < found.size(); ++i) {
        const Span& s = found.at(i);
        const QString& address = s.key == Key::KortuModule ? kortu : rtcm;
        // Only an address that passes isIPv4() is written; anything else (a
        // line break, a second entry) keeps the entry as it is.
        if (address.isNull() || !isIPv4(address))
            continue;
        // Two entries run together ("...=1.2.3.4IP_rtcm_station =..."): the
        // first ends where the second begins, so neither is lost.
        const int end = i + 1 < found.size() ? std::min(s.end, found.at(i + 1).start) : s.end;
        const int start = std::max(s.start, copied);
        out.append(table.constData() + copied, start - copied);
        out.append(entryPrefix(s.key));
        out.append(address.toUtf8());
        copied = std::max(end, start);
    }
    out.append(table.constData() + copied, table.size() - copied);
    return out;
}

void hold(Key key, const QString& address) { held[slot(key)] = address; }

void release(Key key) { held[slot(key)] = QString(); }

}  // namespace IpTable
