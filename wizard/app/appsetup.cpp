#include "appsetup.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml>

#include "fileio.h"
#include "network.h"
#include "recordingfollowup.h"
#include "secrettext.h"
#include "tuktokml.h"
#include "worker.h"

namespace wizardapp {

void configureApplication(QApplication& app)
{
    QFont font("Arial");
    font.setPointSize(9);
    app.setFont(font);
    app.setOrganizationName("Zelvo GmbH");
    app.setOrganizationDomain("zelvo.de");
    app.setApplicationName("Zelvo RTK-Wizard");
}

void registerTypes()
{
    // Before anything can log: every message leaves with the secrets masked.
    wizardlog::installMaskingHandler();
    SecretText::registerType();
    qmlRegisterType<FileIO>("FileIO", 1, 0, "FileIO");
    qmlRegisterType<TUKtoKML>("TUKtoKML", 1, 0, "TUKtoKML");
    qRegisterMetaType<Network::zelvo_device_t>("Network::zelvo_device_t");
    qRegisterMetaType<Network::zelvo_CANsolution_msg_t>("Network::zelvo_CANsolution_msg_t");
    qRegisterMetaType<WifiInfo>("WifiInfo");
    qRegisterMetaType<WifiConfiguration>("WifiConfiguration");
    qRegisterMetaType<EthernetInfo>("EthernetInfo");
    qRegisterMetaType<EthernetConfiguration>("EthernetConfiguration");
    qRegisterMetaType<NetworkUnread>("NetworkUnread");
    qRegisterMetaType<Network::TukStreamInfoWizard>("Network::TukStreamInfoWizard");
    qmlRegisterType<Network>("Network", 1, 0, "Network");
    // A run's solution log that came whole after its page had gone still
    // gets its KML beside it.
    RecordingFollowUp::setHandler([](const RecordingFollowUp::Run& run) {
        auto* kml = new TUKtoKML;
        QObject::connect(kml, &TUKtoKML::kmlFileCreated, kml, &QObject::deleteLater);
        kml->read_TUKSolution(run.name, run.outputType, run.rateText);
    });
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

UpdateOutcome checkForUpdates(QProcess& check, const QString& applicationDir, int timeoutMs)
{
    const QFileInfo tool(QDir(applicationDir).filePath(QString::fromLatin1(kMaintenanceTool)));
    if (!tool.isFile() || !tool.isExecutable()) {
        qDebug() << "Error checking for updates";
        return UpdateOutcome::LoadPages;
    }
    const QString program = tool.absoluteFilePath();
    check.setProgram(program);
    check.setArguments({QStringLiteral("-v"), QStringLiteral("--checkupdates")});
    check.start(QIODevice::ReadWrite);
    check.waitForFinished(timeoutMs);
    if (check.error() != QProcess::UnknownError)
        qDebug() << "Error checking for updates";
    // Whatever arrived, also from a check that did not finish in time.
    const QByteArray output = check.readAllStandardOutput();
    if (!output.contains("update"))
        return UpdateOutcome::LoadPages;

    QMessageBox box;
    box.setText(QStringLiteral("The Zelvo-Wizard Software has been modified."));
    box.setInformativeText(QStringLiteral("Do you want to update to the latest version?"));
    box.setStandardButtons(QMessageBox::Apply | QMessageBox::Abort);
    box.setDefaultButton(QMessageBox::Apply);
    const int answer = box.exec();
    if (answer == QMessageBox::Apply) {
        // The updater replaces the wizard's files, so it must outlive it.
        QProcess::startDetached(program, {QStringLiteral("--updater")});
        QApplication::closeAllWindows();
        return UpdateOutcome::Updating;
    }
    if (answer == QMessageBox::Abort)
        return UpdateOutcome::LoadPages;
    return UpdateOutcome::Quit;
}

}  // namespace wizardapp
