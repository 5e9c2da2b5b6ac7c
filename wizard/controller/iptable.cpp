#include "iptable.h"

#include <QRegularExpression>

namespace IpTable {

namespace {

const QRegularExpression& readPattern(Key key)
{
    static const QRegularExpression kortu(QStringLiteral("IP_KORTU_module\\s+=\\w+.\\w+.\\w+.\\w+"));
    static const QRegularExpression rtcm(QStringLiteral("IP_rtcm_station\\s+=\\w+.\\w+.\\w+.\\w+"));
    return key == Key::KortuModule ? kortu : rtcm;
}

// The writer finds an entry by its key and takes its whole value (up to a
// blank or a comment), so an entry keeps being found whatever it holds.
const QRegularExpression& entryPattern(Key key)
{
    static const QRegularExpression kortu(QStringLiteral("IP_KORTU_module[ \\t]+=[^\\s#]*"));
    static const QRegularExpression rtcm(QStringLiteral("IP_rtcm_station[ \\t]+=[^\\s#]*"));
    return key == Key::KortuModule ? kortu : rtcm;
}

QString entryPrefix(Key key)
{
    return key == Key::KortuModule ? QStringLiteral("IP_KORTU_module      =")
                                   : QStringLiteral("IP_rtcm_station      =");
}

}  // namespace

QString defaultContent()
{
    return QStringLiteral(
        "# IP-table for KORTU-Module and RTCM Base Station\n"
        "# Please adjust for customized setup\n"
        "###\n"
        "# VERY CAREFUL WITH THE IPs: no spaces after '='\n"
        "###\n"
        "IP_KORTU_module      =192.168.42.1\n"
        "IP_rtcm_station      =192.168.42.1\n"
        " \n");
}

QList<Entry> scan(const QString& text)
{
    QList<Entry> entries;
    const auto lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& lineRef : lines) {
        const QString line = lineRef.toString();
        for (Key key : {Key::KortuModule, Key::RtcmStation}) {
            const QRegularExpressionMatch m = readPattern(key).match(line);
            if (!m.hasMatch())
                continue;
            const QStringList parts = m.captured(0).split(QLatin1Char('='), Qt::SkipEmptyParts);
            if (parts.size() >= 2)
                entries.append({key, parts.at(1)});
        }
    }
    return entries;
}

bool isIPv4(const QString& address)
{
    static const QRegularExpression quad(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = quad.match(address);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

QByteArray rewrite(const QByteArray& table, const QString& kortu, const QString& rtcm)
{
    QString text = QString::fromLatin1(table);
    if (!kortu.isNull())
        text.replace(entryPattern(Key::KortuModule), entryPrefix(Key::KortuModule) + kortu);
    if (!rtcm.isNull())
        text.replace(entryPattern(Key::RtcmStation), entryPrefix(Key::RtcmStation) + rtcm);
    return text.toLatin1();
}

}  // namespace IpTable
