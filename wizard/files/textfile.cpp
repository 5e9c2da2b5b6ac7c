#include "textfile.h"

#include <QFile>

namespace TextFile {

bool read(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

QString utf8(const QByteArray& data)
{
    // With its size: QString::fromUtf8(QByteArray) stops at the first NUL.
    return QString::fromUtf8(data.constData(), data.size());
}

bool readLines(const QString& path, QStringList& lines)
{
    QByteArray data;
    if (!read(path, data))
        return false;
    QString text = utf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the final line end opens no line of its own
    return true;
}

}  // namespace TextFile
