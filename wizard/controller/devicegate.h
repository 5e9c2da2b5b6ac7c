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
//
// An action holds beyond its waits: a job that a user's press or key (or a
// page's entry) starts is held until its results are delivered, and so is
// a job that those results start (the read after an apply). While anything
// is held the window takes no input either, and says so: heldChanged()
// drives the pages' "Waiting for the module" layer. A release goes where
// its press went: one whose press was dropped is dropped, one whose press
// was taken ends it where the control last saw the pointer.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <string>

#include "korturequest.h"

class QMouseEvent;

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
    // True while the window takes no input: a wait or a held job is out.
    bool held() const { return m_depth > 0 || m_holds > 0; }
    // What heldChanged() said last: held, or not yet seen to take input again.
    bool heldShown() const { return m_heldShown; }
    // Whether a job started now is part of the user's action (or the
    // page's entry) and is to be held until its results are in.
    bool inAction() const { return m_actionStep || m_holds > 0; }
    // One job held / its results delivered.
    void hold();
    void release();
    // Whether the last exchange this gate was asked for was refused unsent
    // because another one was still out (not because of a silent device).
    bool refusedBusy() const { return m_refusedBusy; }
    // The same for the calling thread (false off the main thread).
    static bool lastRefusedBusy();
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

signals:
    // True at once when the window stops taking input; false once it takes
    // it again on a turn of its own (back-to-back waits do not flicker).
    void heldChanged(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeviceGate() = default;
    void enter();
    void leave();
    void scheduleForget();
    void runPutOff();
    void heldBegins();
    void heldMayHaveEnded();
    void beginActionStep();
    void scheduleActionEnd();
    bool releaseWherePressed(QObject *window, QMouseEvent *release);
    static bool isUserInput(QEvent *event);

    struct PutOff {
        QPointer<QObject> context;
        std::function<void()> work;
    };

    int m_depth = 0;
    int m_holds = 0;          // jobs held until their results are in
    bool m_heldShown = false; // what heldChanged() said last
    bool m_idleCheckPosted = false;
    bool m_actionStep = false; // this step began with the user's input or a page
    bool m_actionEndPending = false;
    bool m_actionEndPosted = false;
    bool m_refusedBusy = false;
    QSet<int> m_keysDropped;                            // key presses dropped, not yet released
    QPointF m_lastLocal, m_lastWindowPos, m_lastScreen; // where the pointer was last taken
    bool m_resending = false;
    QVector<PutOff> m_putOff;
    bool m_putOffPosted = false;
    bool m_cursorSet = false;
    Qt::MouseButtons m_buttonsDropped;  // presses dropped, not yet released
    bool m_forgetPending = false;  // the step ended inside a wait
    bool m_forgetPosted = false;
    QSet<QString> m_silent;
    QVector<QPointer<QObject>> m_postponed;  // deleteLater() while waiting
};
