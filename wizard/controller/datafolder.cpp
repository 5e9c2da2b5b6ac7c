#include "datafolder.h"

#include <QStandardPaths>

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

}  // namespace DataFolder
