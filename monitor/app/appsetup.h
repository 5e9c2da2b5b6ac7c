#pragma once
// Start-up steps of the monitor that the program and its page tests share.

#include <QString>

class QApplication;
class QQmlApplicationEngine;
class Globals;
class Network;

namespace monitorapp {

// Font "Arial" (default size and weight), organisation and application name.
void configureApplication(QApplication& app);

// QML types of the monitor: Map, RosImage, Tuk, Network (each 1.0 under its
// own name), the Tracking interface and Plot as "QCustomPlot" 2.0; plus the
// model's pointer types that the pages receive from invokables.
void registerQmlTypes();

// Context properties "network" and "globals".
void publish(QQmlApplicationEngine& engine, Network& network, Globals& globals);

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

// The main page.
constexpr const char* kMainPage = "qrc:///main.qml";

}  // namespace monitorapp
