#include "roles_support.h"

#include <QMetaMethod>
#include <QMutex>
#include <QSignalSpy>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "worker.h"

namespace roles
{

Device::Device(const std::string &addr) : address(addr), module(addr, 5001)
{
    module.setHandler(device.handler());
    m_started = module.start();
    if (!m_started)
        std::cerr << "fake module did not start on " << addr << ": " << module.lastError() << std::endl;
}

Device::~Device()
{
    module.stop();
}

std::vector<std::string> Device::operations() const
{
    std::vector<std::string> ops;
    for (const auto &r : module.requests())
        ops.push_back(r.operation());
    return ops;
}

std::vector<fake::Request> Device::requestsOf(const std::string &operation) const
{
    std::vector<fake::Request> out;
    for (const auto &r : module.requests())
        if (r.operation() == operation)
            out.push_back(r);
    return out;
}

void Device::reset()
{
    module.waitForIdle(5000);
    module.clearRequests();
    module.clearScripts();
    device.clearKeySwitches();
}

namespace
{
QMutex g_logMutex;
QStringList g_lines;
} // namespace

DebugLines::DebugLines()
{
    clear();
    m_previous = qInstallMessageHandler(&DebugLines::handler);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
}

void DebugLines::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_lines << message;
}

QStringList DebugLines::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

bool DebugLines::mentions(const QString &text) const
{
    for (const QString &l : lines())
        if (l.contains(text))
            return true;
    return false;
}

void DebugLines::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_lines.clear();
}

StdoutCapture::StdoutCapture()
{
    char name[] = "/tmp/zelvo_ctl_stdout_XXXXXX";
    const int fd = mkstemp(name);
    m_path = name;
    std::cout.flush();
    std::fflush(stdout);
    m_saved = dup(1);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

std::string StdoutCapture::finish()
{
    if (m_saved < 0)
        return std::string();
    std::cout.flush();
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    m_saved = -1;
    std::string out;
    if (FILE *f = std::fopen(m_path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    unlink(m_path.c_str());
    return out;
}

void runJob(Worker &worker, void (Worker::*slot)())
{
    std::thread job([&] { (worker.*slot)(); });
    job.join();
}

QStringList emittedSignals(Worker &worker, const std::function<void()> &run)
{
    const QMetaObject *meta = worker.metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != QMetaMethod::Signal)
            continue;
        spies.push_back(std::make_unique<QSignalSpy>(&worker, m));
        names << QString::fromLatin1(m.name());
    }
    run();
    QStringList emitted;
    for (size_t i = 0; i < spies.size(); ++i)
        if (!spies[i]->isEmpty() && !emitted.contains(names[int(i)]))
            emitted << names[int(i)];
    return emitted;
}

} // namespace roles
