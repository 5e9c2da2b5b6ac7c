#include "datafoldersetup.h"

#include <QDir>
#include <QFileInfo>

#include "iptable.h"
#include "optionfile.h"
#include "textfile.h"

namespace DataFolder {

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
