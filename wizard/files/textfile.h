#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading the wizard's text files (writing: DataFolder::writePrivate).
namespace TextFile {

// Reads the whole file; false when it cannot be opened.
bool read(const QString& path, QByteArray& data);

// The bytes as UTF-8 text, all of them: a NUL is a character like any other
// and ends nothing (invalid bytes become replacement characters).
QString utf8(const QByteArray& data);

// Lines of a UTF-8 text file without their line ends (a last line without
// "\n" is kept whole); false when it cannot be opened.
bool readLines(const QString& path, QStringList& lines);

}  // namespace TextFile
