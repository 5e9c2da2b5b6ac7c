#pragma once
// Start-up steps of the monitor that the program and its page tests share.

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

// The main page.
constexpr const char* kMainPage = "qrc:///main.qml";

}  // namespace monitorapp
