#pragma once
// A file being downloaded is written as "<name>.part" and takes its own name
// only when every byte was flushed and closed without error and the rename
// succeeded, so that a cut recording (a full disk, a vanished folder, a link
// that broke, a wizard that closed) never stands under the name of the whole
// one. A download that did not finish leaves its ".part" when it holds bytes
// (nothing the device sent is thrown away) and nothing when it is empty.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace PartialDownload {

constexpr const char *kSuffix = ".part";

QString partPath(const QString &path);

// Puts the finished part file `part` under `path`, replacing an older file
// of that name in one step. False (the part file stays) when it cannot.
bool commit(const QString &part, const QString &path);

// The part file of a download that did not finish: removed when empty, else
// kept. Returns the path its bytes were kept under, or an empty text.
QString abandon(const QString &part);

// One file of a download, written under its ".part" name until commit().
// Destroyed before commit() (a download cut short), it is abandoned.
class File
{
public:
    explicit File(const QString &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Creates (or truncates) the part file.
    bool open();
    bool write(const QByteArray &bytes);
    // Flushes, closes and renames; any failure abandons the file and is false.
    bool commit();
    // Closes and abandons now; returns what abandon() returns.
    QString abandon();

    // The bytes written so far.
    qint64 size() const { return m_file.size(); }
    QString path() const { return m_path; }
    QString partPath() const { return m_file.fileName(); }

private:
    QString m_path;
    QFile m_file;
    bool m_done = false;
};

}  // namespace PartialDownload
