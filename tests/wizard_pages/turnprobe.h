#pragma once
// Measures how quickly the window's event loop turns while it lives: a thread
// of its own posts an event every few milliseconds, as the window system
// queues repaints and a user's input, and notes how long each waited to be
// taken on the window's thread. While the window waits on a device it takes
// no input, but it must keep turning (repaints, timers, a close).
// Header-only, for the page tests that measure it.

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

class TurnProbe : public QObject {
public:
    explicit TurnProbe(int everyMs = 150)
    {
        m_thread = std::thread([this, everyMs] {
            while (!m_stop) {
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_posted.push_back(Clock::now());
                }
                QCoreApplication::postEvent(this, new QEvent(kTurnEvent));
                for (int waited = 0; waited < everyMs && !m_stop; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~TurnProbe() override
    {
        stop();
        QCoreApplication::removePostedEvents(this);
    }
    TurnProbe(const TurnProbe&) = delete;
    TurnProbe& operator=(const TurnProbe&) = delete;

    // No further events; those queued are still measured as they are taken.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The longest wait of an event until the loop took it, in ms; one not
    // yet taken counts with its wait so far.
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
    bool event(QEvent* event) override
    {
        if (event->type() != kTurnEvent)
            return QObject::event(event);
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_posted.empty()) {
            m_longest = qMax(m_longest, millis(Clock::now() - m_posted.front()));
            m_posted.pop_front();
            ++m_taken;
        }
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr QEvent::Type kTurnEvent = QEvent::Type(QEvent::User + 71);
    static qint64 millis(Clock::duration d)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::deque<Clock::time_point> m_posted;
    qint64 m_longest = 0;
    int m_taken = 0;
};
