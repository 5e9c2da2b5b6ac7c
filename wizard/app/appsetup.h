#pragma once
// Start-up steps of the wizard that the program and its tests share.

#include <QString>

class QApplication;
class QProcess;

namespace wizardapp {

// Font "Arial" 9 pt, organisation and application name.
void configureApplication(QApplication& app);

// QML types FileIO and TUKtoKML, the value types that jobs hand across
// threads (by name), then the controller Network; each QML type 1.0 under a
// module of its own name, and the pages' masking singleton SecretText. Also
// hands the controller the KML export that follows a run's download when its
// page has gone, and masks every secret in qDebug/qWarning output from here
// on (the message handler).
void registerTypes();

// The installer's maintenance program, beside the wizard's executable.
constexpr const char* kMaintenanceTool = "maintenancetool";
constexpr int kUpdateCheckTimeoutMs = 4000;

enum class UpdateOutcome {
    LoadPages,  // no update offered, or the user declined it
    Updating,   // the updater was started; end without pages
    Quit        // the question was closed in another way; end without pages
};

// Asks `maintenancetool -v --checkupdates` in `applicationDir` whether a newer
// wizard exists and, when its output says "update", offers it. Only the tool
// in `applicationDir` is ever run: the program search path is not consulted.
// `check` runs the check and must outlive it (a hung check is ended when the
// process object goes).
UpdateOutcome checkForUpdates(QProcess& check, const QString& applicationDir,
                              int timeoutMs = kUpdateCheckTimeoutMs);

// The scene graph renderer, chosen before the first window exists. Where
// OpenGL is only a software rasteriser (llvmpipe, softpipe, swrast), Qt
// Quick's software renderer draws the same pages for a fraction of the CPU.
// A renderer the user asked for stands: QT_QUICK_BACKEND or QMLSCENE_DEVICE
// set, even to an empty value (Qt Quick's OpenGL renderer).
struct RendererChoice {
    QString glRenderer;       // GL_RENDERER of a probe context; empty when none could be made
    bool userChoice = false;  // the user's variable decided; nothing was probed
    bool software = false;    // the software renderer was chosen here
};
RendererChoice chooseRenderer();
bool isSoftwareRasteriser(const QString& glRenderer);

// The main window with the page loader.
constexpr const char* kMainPage = "qrc:/main.qml";

}  // namespace wizardapp
