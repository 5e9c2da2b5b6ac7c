#pragma once
// Measures how quickly the window takes a user's clicks while it lives: a
// thread of its own queues a press and a release at one point of the window
// every few milliseconds, as the window system queues a user's clicks, and
// the window's event filter notes how long each press waited to be taken.
// Header-only, for the page tests that measure it.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

class ClickProbe : public QObject {
public:
    ClickProbe(QQuickWindow* window, QPointF at, int everyMs = 150) : m_window(window), m_at(at)
    {
        m_window->installEventFilter(this);
        m_thread = std::thread([this, everyMs] {
            while (!m_stop) {
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_posted.push_back(Clock::now());
                }
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        m_window, new QMouseEvent(type, m_at, m_at, Qt::LeftButton,
                                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                  Qt::NoModifier));
                for (int waited = 0; waited < everyMs && !m_stop; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ClickProbe() override
    {
        stop();
        m_window->removeEventFilter(this);
    }
    ClickProbe(const ClickProbe&) = delete;
    ClickProbe& operator=(const ClickProbe&) = delete;

    // No further clicks; those queued are still measured as they are taken.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The longest wait of a press until the window took it, in ms; a press
    // not yet taken counts with its wait so far.
    qint64 longestMs() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        qint64 longest = m_longest;
        if (!m_posted.empty())
            longest = qMax(longest, millis(Clock::now() - m_posted.front()));
        return longest;
    }
    int taken() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_taken;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->localPos() == m_at) {
            std::lock_guard<std::mutex> g(m_mutex);
            if (!m_posted.empty()) {
                m_longest = qMax(m_longest, millis(Clock::now() - m_posted.front()));
                m_posted.pop_front();
                ++m_taken;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using Clock = std::chrono::steady_clock;
    static qint64 millis(Clock::duration d)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }

    QQuickWindow* m_window;
    QPointF m_at;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::deque<Clock::time_point> m_posted;
    qint64 m_longest = 0;
    int m_taken = 0;
};
