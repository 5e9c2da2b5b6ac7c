#include "recordingfollowup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include "datafolder.h"
#include "network.h"
#include "worker.h"

namespace RecordingFollowUp {

namespace {

Handler &handler()
{
    static Handler h;
    return h;
}

}  // namespace

void setHandler(Handler h)
{
    handler() = std::move(h);
}

void relayEnd(Worker *job, Network *controller, const Run &run)
{
    // Heard on the GUI thread through an object that outlives every page,
    // not through the controller, which goes with its page.
    QObject::connect(job, &Worker::emitFinished, QCoreApplication::instance(),
                     [controller = QPointer<Network>(controller), run](bool success) {
                         if (controller)
                             controller->slotRawExchangeFinished(success);
                         else
                             downloadEndedWithoutPage(run);
                     });
}

void downloadEndedWithoutPage(const Run &run)
{
    if (run.outputType != 0 || !handler() || !Network::isPlainName(run.name) || run.name.isEmpty())
        return;
    // Under its own name only when it came whole; a cut log stays ".part".
    if (!QFileInfo(DataFolder::runFolder(run.name) + QStringLiteral("/TUK_solution.bin")).isFile())
        return;
    qDebug().noquote() << QStringLiteral("The run's page has gone: its KML is made from ") + run.name;
    handler()(run);
}

}  // namespace RecordingFollowUp
