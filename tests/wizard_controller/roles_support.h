#pragma once
// Shared pieces of the controller-role and job tests: a stateful fake module on
// a loopback address of the test's own, capture of debug lines and of standard
// output, and a way to run one job slot on a thread of its own.

#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_device.h"
#include "fake_module.h"

class Worker;

namespace roles
{

// The fake remote-command service (port 5001) with the stateful device behind it.
struct Device {
    explicit Device(const std::string &address);
    ~Device();

    bool started() const { return m_started; }
    // Operations of the recorded requests, in order.
    std::vector<std::string> operations() const;
    std::vector<fake::Request> requestsOf(const std::string &operation) const;
    // Waits for running exchanges, forgets the recorded requests, scripts and switches.
    void reset();

    std::string address;
    fake::FakeModule module;
    fake::FakeDevice device;

private:
    bool m_started = false;
};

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

// Redirects file descriptor 1 into a temporary file while it lives.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string finish();

private:
    int m_saved = -1;
    std::string m_path;
};

// Runs `slot` of `worker` on a thread of its own and returns when the job has
// returned. The worker stays on the caller's thread, so signal spies set up on
// it before are filled directly and are safe to read afterwards.
void runJob(Worker &worker, void (Worker::*slot)());

// Names of the worker's signals that were emitted, in declaration order, each
// once, by spying on every signal of the worker while `run` executes.
QStringList emittedSignals(Worker &worker, const std::function<void()> &run);

} // namespace roles
