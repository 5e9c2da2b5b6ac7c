#include "textfile.h"

#include <QFile>
#include <QSaveFile>

namespace TextFile {

bool writePrivate(const QString& path, const QByteArray& data)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restrict the temporary file before any byte lands in it; the rename
    // keeps the mode, whatever the old file had.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool read(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

bool readLines(const QString& path, QStringList& lines)
{
    QByteArray data;
    if (!read(path, data))
        return false;
    // UTF-8 whatever the locale; invalid bytes become replacement characters.
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the final line end opens no line of its own
    return true;
}

}  // namespace TextFile
