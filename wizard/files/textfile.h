#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole-or-nothing file access for the wizard's text files.
namespace TextFile {

// Writes `data` through a save file and renames it into place; the file ends
// up with mode 0600 since option files and the address table hold
// correction-stream credentials. False when nothing was replaced.
bool writePrivate(const QString& path, const QByteArray& data);

// Reads the whole file; false when it cannot be opened.
bool read(const QString& path, QByteArray& data);

// Lines of a UTF-8 text file without their line ends (a last line without
// "\n" is kept whole); false when it cannot be opened.
bool readLines(const QString& path, QStringList& lines);

}  // namespace TextFile
