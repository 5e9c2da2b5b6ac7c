#pragma once
// The window's thread never waits on a device: every exchange a controller
// starts on it runs on a helper thread while the window goes on answering,
// and a device that gave no answer is not asked again in the same step (the
// rest of the step fails at once, as after a failed connection test).
//
// A step is what runs from one turn of the window's event loop to the next.
// The waits inside a step turn the loop as well, so the step's end is known
// by the wait depth: the list of silent devices is forgotten only on a turn
// that is no wait's. Objects handed to deleteLater() while an exchange is out
// go only after the last wait has ended, so a page or a controller left
// during a wait is still there when the call that waited returns.
//
// One action at a time: while a wait is out the window repaints and can be
// closed, but takes no press, key or wheel turn (a busy cursor shows why),
// and no second exchange starts inside the first. Work that a timer, a socket
// or a job's result brings meanwhile is put off until the waits are over
// (whenIdle), and an exchange asked for inside a wait is refused unsent.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <string>

#include "korturequest.h"

class DeviceGate : public QObject, public KortuExchangeGate
{
    Q_OBJECT

public:
    // Sets the gate for the application's main thread, once; later calls
    // and calls on other threads do nothing.
    static void installForMainThread();
    // The main thread's gate (nullptr before installForMainThread()).
    static DeviceGate *instance();

    // True while an exchange (or a controller's pause) is being waited for.
    bool waiting() const { return m_depth > 0; }
    // Whether `host` gave no answer in the current step.
    bool silent(const QString &host) const { return m_silent.contains(host); }
    // Records `host` as silent for the rest of the step.
    void markSilent(const QString &host);
    // A new controller (a new page) starts a step of its own: what an
    // earlier step found silent is forgotten, unless a wait is out.
    void newStep();

    // Runs `wait` (which turns the event loop itself, like a pause) as a wait
    // of this gate.
    void pause(const std::function<void()> &wait);

    // Runs `work` now when no wait is out, otherwise once the last one has
    // ended (in the order asked for); dropped when `context` is gone by then.
    void whenIdle(QObject *context, const std::function<void()> &work);
    // The same for the calling thread's gate; without one (a job's thread,
    // a program without a window) `work` runs at once.
    static void runWhenIdle(QObject *context, const std::function<void()> &work);
    // True on the main thread while one of its waits is out.
    static bool busyHere();

    // What an exchange refused inside another one carries as its message.
    static const char *const kBusyRefusal;

    bool admit(const std::string &host, std::string &refusal) override;
    void run(const std::function<void()> &exchange) override;
    void ended(const std::string &host, bool noAnswer) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeviceGate() = default;
    void enter();
    void leave();
    void scheduleForget();
    void runPutOff();
    static bool isUserInput(QEvent *event);

    struct PutOff {
        QPointer<QObject> context;
        std::function<void()> work;
    };

    int m_depth = 0;
    QVector<PutOff> m_putOff;
    bool m_putOffPosted = false;
    bool m_cursorSet = false;
    Qt::MouseButtons m_buttonsDropped;  // presses dropped, not yet released
    bool m_forgetPending = false;  // the step ended inside a wait
    bool m_forgetPosted = false;
    QSet<QString> m_silent;
    QVector<QPointer<QObject>> m_postponed;  // deleteLater() while waiting
};
