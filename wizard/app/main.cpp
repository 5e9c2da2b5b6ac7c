// Zelvo RTK-Wizard: leads the user page by page through preparing the module
// and the reference station.
#include <QApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QUrl>

#include "appsetup.h"

int main(int argc, char* argv[])
{
    // Widgets flavour: the update question and the pages' dialogs need it.
    QApplication app(argc, argv);
    wizardapp::configureApplication(app);
    wizardapp::registerTypes();

    // Lives until the program ends: a check that hangs is ended only then.
    QProcess updateCheck;
    if (wizardapp::checkForUpdates(updateCheck, QCoreApplication::applicationDirPath())
        != wizardapp::UpdateOutcome::LoadPages)
        return 0;

    wizardapp::chooseRenderer();
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(wizardapp::kMainPage)));
    // Without a window the event loop would run with nothing to show or close.
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
