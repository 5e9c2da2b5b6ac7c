// Zelvo GUI: the monitor of the positioning module's solution stream.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include "appsetup.h"
#include "globals.h"
#include "network.h"

int main(int argc, char* argv[])
{
    // Widgets application: the plot view renders through an off-screen widget.
    QApplication app(argc, argv);
    monitorapp::configureApplication(app);
    monitorapp::chooseRenderer();

    // Both live until the event loop ends; constructing Network opens the links.
    Globals globals;
    Network network;

    monitorapp::registerQmlTypes();

    QQmlApplicationEngine engine;
    monitorapp::publish(engine, network, globals);
    engine.load(QUrl(QString::fromLatin1(monitorapp::kMainPage)));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
