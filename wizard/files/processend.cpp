#include "processend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

namespace {

// One program on its way out. A child of the application object: were it
// left to ~QProcess at exit, the program would be killed at once.
class Ending : public QObject {
public:
    Ending(QProcess* process, int boundMs)
        : QObject(QCoreApplication::instance()), m_process(process), m_boundMs(boundMs)
    {
        m_clock.start();
        process->setParent(this);
        connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &QObject::deleteLater);
        QTimer::singleShot(boundMs, this, [this] {
            if (m_process->state() != QProcess::NotRunning)
                m_process->kill();
        });
        process->terminate();
    }

    ~Ending() override
    {
        if (m_process->state() == QProcess::NotRunning)
            return;
        m_process->waitForFinished(int(qMax<qint64>(0, m_boundMs - m_clock.elapsed())));
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }

private:
    QProcess* m_process;
    int m_boundMs;
    QElapsedTimer m_clock;
};

}  // namespace

void endProcess(QProcess* process, int boundMs)
{
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    if (QCoreApplication::instance()) {
        new Ending(process, boundMs);
        return;
    }
    // No event loop to come back to: the same order, waited for here.
    process->terminate();
    if (!process->waitForFinished(boundMs)) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete process;
}
