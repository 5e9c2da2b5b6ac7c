#include "appsetup.h"

#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml>

#include "map.h"
#include "network.h"
#include "plot.h"
#include "rosImage.h"
#include "zelvo.h"

namespace monitorapp {

void configureApplication(QApplication& app)
{
    // Resolved through fontconfig to a metric-compatible face on Linux.
    QApplication::setFont(QFont(QStringLiteral("Arial")));
    app.setOrganizationName(QStringLiteral("Zelvo GmbH"));
    app.setApplicationName(QStringLiteral("Zelvo GUI"));
}

void registerQmlTypes()
{
    qmlRegisterType<Map>("Map", 1, 0, "Map");
    qmlRegisterType<RosImage>("RosImage", 1, 0, "RosImage");
    qmlRegisterType<Tuk>("Tuk", 1, 0, "Tuk");
    qmlRegisterType<Network>("Network", 1, 0, "Network");
    qmlRegisterInterface<Tracking>("Tracking", 1);
    qmlRegisterType<Plot>("QCustomPlot", 2, 0, "Plot");

    // Invokables hand these to the pages.
    qRegisterMetaType<Tuk*>();
    qRegisterMetaType<Receiver*>();
    qRegisterMetaType<Satellite*>();
    qRegisterMetaType<Channel*>();
    qRegisterMetaType<Tracking*>();
    qRegisterMetaType<Baseline*>();
    qRegisterMetaType<Filter*>();
    qRegisterMetaType<PlotBuffer*>();
    qRegisterMetaType<PositionBuffer*>();
}

void publish(QQmlApplicationEngine& engine, Network& network, Globals& globals)
{
    engine.rootContext()->setContextProperty(QStringLiteral("network"), &network);
    engine.rootContext()->setContextProperty(QStringLiteral("globals"), &globals);
}

}  // namespace monitorapp
