#pragma once

#include <QByteArray>
#include <QString>

// The per-user data folder of the wizard: its paths (the files library creates
// the folder and its default files, datafoldersetup.h). Paths are built anew
// from the documents location on every call: tests and users may change HOME
// between pages, and nothing may point at a stale folder.
namespace DataFolder {

// First documents location + "/ZelvoWizardAppData"; empty when the platform
// names no documents location (then every file operation fails cleanly
// instead of writing below "/").
QString base();
QString configs();
QString logs();
QString outputData();
QString bin();
QString ipTablePath();
QString optionFilePath();
// "output_data/" + stamp under the data folder.
QString runFolder(const QString& stamp);
// Absolute path of `relative` (starting with "/") under the data folder, or
// empty when there is no data folder.
QString path(const QString& relative);

// `stamp` when no run folder of that name exists, else the first of
// stamp + "_2", "_3", ... that is free: a run never writes into an earlier
// run's folder, even in the same minute.
QString freeRunStamp(const QString& stamp);

// Writes `data` whole or not at all. The file may hold credentials (option
// files, their copies, the address table), so it has mode 0600 before it
// appears under `path`, whatever an older file there had. False when
// nothing was replaced.
bool writePrivate(const QString& path, const QByteArray& data);

enum class LogWrite { Append, Replace };
// Writes `text` to the log file `name` under logs/, every known secret
// masked (secrets.h), readable by the owner alone. False when it failed.
bool writeLog(const QString& name, const QByteArray& text, LogWrite how = LogWrite::Append);

}  // namespace DataFolder
