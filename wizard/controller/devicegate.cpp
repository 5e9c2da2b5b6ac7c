#include "devicegate.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <atomic>
#include <thread>

namespace {
DeviceGate *g_gate = nullptr;
const char *const kSilentRefusal = "ERROR: No response from device (it did not answer before)";
}  // namespace

const char *const DeviceGate::kBusyRefusal =
    "ERROR: Not sent: an earlier request to a device is still waiting for its answer";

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
    // What a new page reads on entry is part of the step that made it.
    beginActionStep();
}

void DeviceGate::beginActionStep()
{
    m_actionStep = true;
    scheduleActionEnd();
}

void DeviceGate::scheduleActionEnd()
{
    if (m_actionEndPosted)
        return;
    m_actionEndPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_actionEndPosted = false;
            // A turn inside a wait is still the same step.
            if (m_depth > 0)
                m_actionEndPending = true;
            else
                m_actionStep = false;
        },
        Qt::QueuedConnection);
}

void DeviceGate::hold()
{
    ++m_holds;
    heldBegins();
}

void DeviceGate::release()
{
    if (m_holds == 0)
        return;
    // The job's results came in this step or just before it (a wait of the
    // step may have taken its end): what they start is still the action.
    beginActionStep();
    if (--m_holds == 0)
        heldMayHaveEnded();
}

bool DeviceGate::lastRefusedBusy()
{
    const DeviceGate *gate = instance();
    return gate && gate->thread() == QThread::currentThread() && gate->refusedBusy();
}

void DeviceGate::heldBegins()
{
    if (m_heldShown)
        return;
    m_heldShown = true;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    }
    emit heldChanged(true);
}

void DeviceGate::heldMayHaveEnded()
{
    if (m_idleCheckPosted)
        return;
    m_idleCheckPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_idleCheckPosted = false;
            if (held() || !m_heldShown)
                return;
            m_heldShown = false;
            if (m_cursorSet) {
                m_cursorSet = false;
                QGuiApplication::restoreOverrideCursor();
            }
            emit heldChanged(false);
        },
        Qt::QueuedConnection);
}

bool DeviceGate::admit(const std::string &host, std::string &refusal)
{
    // Run inside the wait of another, it would interleave with it on the
    // device (a read taken before the other's write, written back after it).
    m_refusedBusy = m_depth > 0;
    if (m_refusedBusy) {
        refusal = kBusyRefusal;
        return false;
    }
    if (m_silent.contains(QString::fromStdString(host))) {
        refusal = kSilentRefusal;
        return false;
    }
    return true;
}

void DeviceGate::whenIdle(QObject *context, const std::function<void()> &work)
{
    if (m_depth == 0 && m_putOff.isEmpty()) {
        work();
        return;
    }
    m_putOff.append({QPointer<QObject>(context), work});
    if (m_depth == 0 && !m_putOffPosted) {
        m_putOffPosted = true;
        QMetaObject::invokeMethod(this, &DeviceGate::runPutOff, Qt::QueuedConnection);
    }
}

void DeviceGate::runWhenIdle(QObject *context, const std::function<void()> &work)
{
    DeviceGate *gate = instance();
    if (gate && gate->thread() == QThread::currentThread())
        gate->whenIdle(context, work);
    else
        work();
}

bool DeviceGate::busyHere()
{
    const DeviceGate *gate = instance();
    return gate && gate->thread() == QThread::currentThread() && gate->waiting();
}

void DeviceGate::runPutOff()
{
    m_putOffPosted = false;
    // A wait that began since this was posted runs it again when it ends;
    // until then the action under way is still the user's.
    if (m_depth > 0 || m_putOff.isEmpty())
        return;
    // What a timer, a socket or a job's result asked for is nobody's action.
    m_actionStep = false;
    while (m_depth == 0 && !m_putOff.isEmpty()) {
        const PutOff next = m_putOff.takeFirst();
        if (next.context)
            next.work();
    }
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
    heldBegins();
}

void DeviceGate::leave()
{
    if (--m_depth > 0)
        return;
    heldMayHaveEnded();
    if (m_actionEndPending) {
        m_actionEndPending = false;
        scheduleActionEnd();
    }
    if (!m_putOff.isEmpty() && !m_putOffPosted) {
        m_putOffPosted = true;
        QMetaObject::invokeMethod(this, &DeviceGate::runPutOff, Qt::QueuedConnection);
    }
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

bool DeviceGate::isUserInput(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

bool DeviceGate::releaseWherePressed(QObject *window, QMouseEvent *release)
{
    // The moves of a wait were not taken, so the control saw the pointer
    // last where they began; released there, a dragged handle stays put.
    if (release->localPos() == m_lastLocal)
        return QObject::eventFilter(window, release);
    QMouseEvent atLast(QEvent::MouseButtonRelease, m_lastLocal, m_lastWindowPos, m_lastScreen,
                       release->button(), release->buttons(), release->modifiers());
    m_resending = true;
    QCoreApplication::sendEvent(window, &atLast);
    m_resending = false;
    return true;
}

bool DeviceGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool atWindow = watched->isWindowType();
    // A timer outside any wait runs on its own, after what the user's input
    // started has returned: what it starts is no part of that action.
    if (type == QEvent::Timer && m_depth == 0)
        m_actionStep = false;
    // A release goes where its press went: one whose press was dropped is
    // dropped too, any other ends its press (else its control would stay
    // held).
    if (type == QEvent::MouseButtonRelease && atWindow && !m_resending) {
        auto *release = static_cast<QMouseEvent *>(event);
        const Qt::MouseButton button = release->button();
        if (m_buttonsDropped & button) {
            m_buttonsDropped &= ~Qt::MouseButtons(button);
            return true;
        }
        if (held())
            return releaseWherePressed(watched, release);
        beginActionStep();
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::KeyRelease && atWindow) {
        if (m_keysDropped.remove(static_cast<QKeyEvent *>(event)->key()))
            return true;
        if (!held())
            beginActionStep();
        return QObject::eventFilter(watched, event);
    }
    if (m_depth > 0 && type == QEvent::DeferredDelete) {
        m_postponed.append(QPointer<QObject>(watched));
        return true;
    }
    if (!held()) {
        if (atWindow && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove)) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_lastLocal = mouse->localPos();
            m_lastWindowPos = mouse->windowPos();
            m_lastScreen = mouse->screenPos();
        }
        // What a press or a key starts is the user's action.
        if (atWindow && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                         type == QEvent::KeyPress))
            beginActionStep();
        return QObject::eventFilter(watched, event);
    }
    // Whatever the user does meanwhile is not kept for later: it was meant
    // for a window that is about to change. A shortcut goes to its own
    // object before its key reaches a window; all other input reaches the
    // items through their window and is dropped there.
    if (type == QEvent::Shortcut || type == QEvent::ShortcutOverride)
        return true;
    if (atWindow && isUserInput(event)) {
        if (type == QEvent::MouseButtonPress)
            m_buttonsDropped |= static_cast<QMouseEvent *>(event)->button();
        else if (type == QEvent::KeyPress)
            m_keysDropped.insert(static_cast<QKeyEvent *>(event)->key());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
