#include "datafoldersetup.h"

#include <QDir>
#include <QFileInfo>

#include "iptable.h"
#include "optionfile.h"

namespace DataFolder {

void ensure()
{
    const QString b = base();
    if (b.isEmpty())
        return;
    // A home without a documents folder is common on a fresh system; without
    // it nothing below could be created and every page would miss its files.
    for (const QString& dir : {b, configs(), logs(), outputData()}) {
        if (!QFileInfo::exists(dir))
            QDir().mkpath(dir);
    }
    // Existing files are never replaced, even when empty: they are the user's.
    if (!QFileInfo::exists(ipTablePath()))
        writePrivate(ipTablePath(), IpTable::defaultContent());
    if (!QFileInfo::exists(optionFilePath()))
        writePrivate(optionFilePath(), OptionFile::defaultContent().toUtf8());
}

}  // namespace DataFolder
