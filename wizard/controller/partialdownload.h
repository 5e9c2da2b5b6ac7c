#pragma once
// A download that failed leaves nothing under the name of the file it was
// fetching, so that an incomplete recording never passes for the whole one:
// an empty file goes, a file that holds bytes is kept beside it as
// "<name>.part" (nothing the device sent is thrown away).

#include <QString>

namespace PartialDownload {

constexpr const char *kSuffix = ".part";

// Sets the file at `path` aside as described; returns the path its bytes were
// kept under, or an empty text when nothing was kept.
QString setAside(const QString &path);

}  // namespace PartialDownload
