#include "partialdownload.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

QString PartialDownload::setAside(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    if (info.size() == 0) {
        if (!QFile::remove(path))
            qWarning().noquote() << QStringLiteral("Cannot remove ") + path;
        return QString();
    }
    const QString part = path + QLatin1String(kSuffix);
    // A newer attempt's bytes replace those of an older one.
    if (QFile::exists(part) && !QFile::remove(part)) {
        qWarning().noquote() << QStringLiteral("Cannot replace ") + part;
        return QString();
    }
    if (!QFile::rename(path, part)) {
        qWarning().noquote() << QStringLiteral("Cannot rename ") + path;
        return QString();
    }
    qWarning().noquote() << QStringLiteral("Download incomplete, kept as ") + part;
    return part;
}
