#include "partialdownload.h"

#include <QDebug>
#include <QFileInfo>

#include <cstdio>

namespace PartialDownload {

QString partPath(const QString &path)
{
    return path + QLatin1String(kSuffix);
}

bool commit(const QString &part, const QString &path)
{
    // rename(2) replaces an older file of the same name atomically; QFile's
    // rename refuses to, and a remove first would leave a moment with neither.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    qWarning().noquote() << QStringLiteral("Cannot rename ") + part;
    return false;
}

QString abandon(const QString &part)
{
    const QFileInfo info(part);
    if (!info.isFile())
        return QString();
    if (info.size() == 0) {
        if (!QFile::remove(part))
            qWarning().noquote() << QStringLiteral("Cannot remove ") + part;
        return QString();
    }
    qWarning().noquote() << QStringLiteral("Download incomplete, kept as ") + part;
    return part;
}

File::File(const QString &path) : m_path(path), m_file(PartialDownload::partPath(path)) {}

File::~File()
{
    if (!m_done)
        abandon();
}

bool File::open()
{
    m_done = false;
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool File::write(const QByteArray &bytes)
{
    return m_file.isOpen() && m_file.write(bytes) == bytes.size();
}

bool File::commit()
{
    // close() does not say whether its last flush failed (a full disk within
    // the buffer's last bytes): flush first and look, then look again.
    const bool written = m_file.isOpen() && m_file.flush() && m_file.error() == QFileDevice::NoError;
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral("Cannot write ") + m_file.fileName() + QStringLiteral(": ") +
                                    m_file.errorString();
        abandon();
        return false;
    }
    if (!PartialDownload::commit(m_file.fileName(), m_path)) {
        abandon();
        return false;
    }
    m_done = true;
    return true;
}

QString File::abandon()
{
    m_done = true;
    m_file.close();
    return PartialDownload::abandon(m_file.fileName());
}

}  // namespace PartialDownload
