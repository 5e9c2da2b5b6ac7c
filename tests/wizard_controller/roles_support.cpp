#include "roles_support.h"

#include <QMetaMethod>
#include <QMutex>
#include <QSignalSpy>

#include <thread>

#include "worker.h"

namespace roles
{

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
