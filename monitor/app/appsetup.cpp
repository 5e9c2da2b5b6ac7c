#include "appsetup.h"

#include <QApplication>
#include <QFont>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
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

bool isSoftwareRasteriser(const QString& glRenderer)
{
    // Mesa's swrast names itself "Software Rasterizer".
    const QString r = glRenderer.toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("swrast")) || r.contains(QLatin1String("software rasterizer"));
}

namespace {

// GL_RENDERER of a context like the one Qt Quick would make; empty without one.
QString probeGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return QString();
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

}  // namespace

RendererChoice chooseRenderer()
{
    RendererChoice choice;
    // Set at all, even empty (Qt's own OpenGL renderer), the user's variable decides.
    choice.userChoice = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE");
    if (choice.userChoice)
        return choice;
    choice.glRenderer = probeGlRenderer();
    // Without any context Qt Quick's own choice stands.
    if (isSoftwareRasteriser(choice.glRenderer)) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        choice.software = true;
    }
    return choice;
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
