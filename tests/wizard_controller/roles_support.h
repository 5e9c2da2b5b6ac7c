#pragma once
// Shared pieces of the controller-role and job tests: a stateful fake module on
// a loopback address of the test's own, capture of debug lines and of standard
// output, and a way to run one job slot on a thread of its own.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_peer.h"
#include "stdout_capture.h"

class Worker;

namespace roles
{

// The fake remote-command service (port 5001) with the stateful device behind it.
using Device = fake::DevicePeer;

// Collects the Qt log lines of every thread while it lives.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    // Any line holding `text` anywhere.
    bool mentions(const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message);
    QtMessageHandler m_previous = nullptr;
};

using fake::StdoutCapture;

// Runs `slot` of `worker` on a thread of its own and returns when the job has
// returned. The worker stays on the caller's thread, so signal spies set up on
// it before are filled directly and are safe to read afterwards.
void runJob(Worker &worker, void (Worker::*slot)());

// Names of the worker's signals that were emitted, in declaration order, each
// once, by spying on every signal of the worker while `run` executes.
QStringList emittedSignals(Worker &worker, const std::function<void()> &run);

} // namespace roles
