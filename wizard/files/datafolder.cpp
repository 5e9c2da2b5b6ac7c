/*
 * Builds the wizard's data paths from the user's documents folder. base() finds the root, path()
 * appends a relative part to it, and the named helpers pass their fixed part through path().
 * Without a documents location the result is an empty string throughout, so callers have to test
 * for that.
 */
#include "datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "iptable.h"
#include "optionfile.h"
#include "textfile.h"

namespace DataFolder {

QString base()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || docs.first().isEmpty())
        return QString();
    return docs.first() + QStringLiteral("/ZelvoWizardAppData");
}

// relative must bring its own leading slash: "/logs" is appended as it stands. An empty base gives
// an empty result, because "/logs" alone would point at the file system root.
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

void ensure()
{
    const QString b = base();
    if (b.isEmpty())
        return;
    for (const QString& dir : {b, configs(), logs(), outputData()}) {
        if (!QFileInfo::exists(dir))
            QDir().mkdir(dir);  // one level: a missing documents folder stays missing
    }
    // Existing files are never replaced, even when empty: they are the user's.
    if (!QFileInfo::exists(ipTablePath()))
        TextFile::writePrivate(ipTablePath(), IpTable::defaultContent().toUtf8());
    if (!QFileInfo::exists(optionFilePath()))
        TextFile::writePrivate(optionFilePath(), OptionFile::defaultContent().toUtf8());
}

}  // namespace DataFolder
