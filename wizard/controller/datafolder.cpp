#include "datafolder.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secrets.h"

namespace DataFolder {

QString base()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || docs.first().isEmpty())
        return QString();
    return docs.first() + QStringLiteral("/ZelvoWizardAppData");
}

QString path(const QString& relative)
{
    const QString b = base();
    return b.isEmpty() ? QString() : b + relative;
}

QString configs() { return path(QStringLiteral("/configs")); }
QString logs() { return path(QStringLiteral("/logs")); }
QString outputData() { return path(QStringLiteral("/output_data")); }
QString bin() { return path(QStringLiteral("/bin")); }
QString ipTablePath() { return path(QStringLiteral("/configs/ip_table.conf")); }
QString optionFilePath() { return path(QStringLiteral("/configs/ZELVO.conf")); }
QString runFolder(const QString& stamp) { return path(QStringLiteral("/output_data/") + stamp); }

QString freeRunStamp(const QString& stamp)
{
    QString candidate = stamp;
    for (int n = 2; QFileInfo::exists(runFolder(candidate)); ++n)
        candidate = stamp + QLatin1Char('_') + QString::number(n);
    return candidate;
}

bool writePrivate(const QString& path, const QByteArray& data)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The save file is still unnamed (or a private temporary): restricting it
    // now means the name never shows a wider mode, and the rename keeps it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    // commit() misses a failure of the last buffered bytes (a full disk) and
    // would put a cut file in place: flush first and look.
    if (file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeLog(const QString& name, const QByteArray& text, LogWrite how)
{
    const QString folder = logs();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QByteArray file = QFile::encodeName(folder + QLatin1Char('/') + name);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == LogWrite::Replace ? O_TRUNC : O_APPEND);
    const int fd = ::open(file.constData(), flags, 0600);
    if (fd < 0)
        return false;
    // An older log of this name may still be readable by others.
    bool ok = ::fchmod(fd, 0600) == 0;
    const std::string masked = secrets::mask(text.toStdString());
    for (std::size_t done = 0; ok && done < masked.size();) {
        const ssize_t n = ::write(fd, masked.data() + done, masked.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace DataFolder
