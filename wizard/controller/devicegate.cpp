#include "devicegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>

namespace {
DeviceGate *g_gate = nullptr;
}  // namespace

void DeviceGate::installForMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_gate || !app || QThread::currentThread() != app->thread())
        return;
    g_gate = new DeviceGate;
    g_gate->setParent(app);
    app->installEventFilter(g_gate);
    KortuRequest::setThreadGate(g_gate);
    QObject::connect(app, &QObject::destroyed, [] {
        KortuRequest::setThreadGate(nullptr);
        g_gate = nullptr;
    });
}

DeviceGate *DeviceGate::instance()
{
    return g_gate;
}

void DeviceGate::markSilent(const QString &host)
{
    m_silent.insert(host);
    scheduleForget();
}

void DeviceGate::newStep()
{
    if (m_depth == 0)
        m_silent.clear();
}

bool DeviceGate::admit(const std::string &host)
{
    return !m_silent.contains(QString::fromStdString(host));
}

void DeviceGate::run(const std::function<void()> &exchange)
{
    enter();
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread helper([&] {
        exchange();
        done = true;
        // Queued: delivered once the loop runs, also if it has not started yet.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    helper.join();
    leave();
}

void DeviceGate::pause(const std::function<void()> &wait)
{
    enter();
    wait();
    leave();
}

void DeviceGate::ended(const std::string &host, bool noAnswer)
{
    if (noAnswer)
        markSilent(QString::fromStdString(host));
}

void DeviceGate::enter()
{
    ++m_depth;
}

void DeviceGate::leave()
{
    if (--m_depth > 0)
        return;
    if (m_forgetPending) {
        m_forgetPending = false;
        scheduleForget();
    }
    const QVector<QPointer<QObject>> postponed = std::move(m_postponed);
    m_postponed.clear();
    for (const QPointer<QObject> &object : postponed)
        if (object)
            object->deleteLater();
}

void DeviceGate::scheduleForget()
{
    if (m_forgetPosted)
        return;
    m_forgetPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_forgetPosted = false;
            // A turn inside a wait is still the same step.
            if (m_depth > 0)
                m_forgetPending = true;
            else
                m_silent.clear();
        },
        Qt::QueuedConnection);
}

bool DeviceGate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_depth > 0 && event->type() == QEvent::DeferredDelete) {
        m_postponed.append(QPointer<QObject>(watched));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
