#pragma once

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

}  // namespace DataFolder
