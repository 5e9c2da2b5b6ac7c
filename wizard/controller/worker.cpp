/*
 * Launches jobs on threads of their own and turns their text output into signals. start() prepares
 * the worker and wires its teardown, then the thread's started() signal invokes the chosen slot
 * there. That slot must emit finished(), since this alone ends the thread's event loop and frees
 * both objects.
 */
#include "worker.h"

#include <QDebug>
#include <QThread>

#include <exception>

Worker::Worker() : QObject(nullptr) {}

void Worker::registerMetaTypes()
{
    qRegisterMetaType<WifiInfo>("WifiInfo");
    qRegisterMetaType<WifiConfiguration>("WifiConfiguration");
    qRegisterMetaType<EthernetInfo>("EthernetInfo");
    qRegisterMetaType<EthernetConfiguration>("EthernetConfiguration");
    qRegisterMetaType<NetworkUnread>("NetworkUnread");
    qRegisterMetaType<Network::TukStreamInfoWizard>("Network::TukStreamInfoWizard");
    qRegisterMetaType<Network::zelvo_device_t>("Network::zelvo_device_t");
    qRegisterMetaType<Network::zelvo_CANsolution_msg_t>("Network::zelvo_CANsolution_msg_t");
    qRegisterMetaType<Worker::Job>("Worker::Job");
    qRegisterMetaType<Worker::GoneFlag>("Worker::GoneFlag");
}

void Worker::start(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                   const std::function<void(Worker *)> &connectResults)
{
    auto *thread = new QThread();
    auto *worker = new Worker();
    // Set before the move and the thread start, so the job finds its inputs complete and no
    // property is written from another thread.
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        worker->setProperty(it.key().toUtf8().constData(), it.value());
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, jobSlot);
    if (connectResults)
        connectResults(worker);
    // quit() is thread-safe; calling it directly lets the job thread end
    // without a round trip through the GUI thread's event loop.
    connect(worker, &Worker::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The deletion is posted to the worker's own thread; Qt still carries it out as that thread
    // ends, even though quit() was called first.
    connect(worker, &Worker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void Worker::process_UBX_to_KML()
{
    runJob();
}

void Worker::runJob()
{
    const QVariant job = property(kJobProperty);
    // The second test rejects an empty std::function, which would throw when called.
    if (job.canConvert<Job>() && job.value<Job>()) {
        // An exception must not leave the slot: Qt's event loop does not handle it, and finished()
        // would be skipped.
        try {
            job.value<Job>()(*this);
        } catch (const std::exception &e) {
            emit error(QString::fromUtf8(e.what()));
        } catch (...) {
            emit error(QStringLiteral("Job failed"));
        }
    } else {
        qDebug() << "Worker started without a job";
        emit error(QStringLiteral("No job given"));
    }
    // Follows any error(), so the requester hears the reason before the teardown begins.
    emit finished();
}

void Worker::updateCallback(std::string message)
{
    emit gotUpdateOutput(QString::fromStdString(message));
}

void Worker::updateCallback_RTCMCalib(std::string message)
{
    updateCallback(std::move(message));
}

void Worker::updateCallback_TUK(std::string message)
{
    emit gotTUKOutput(QString::fromStdString(message));
}
