/*
 * Keeps reports in arrival order; with 128 held, the next one replaces the 128th and sets the
 * overflow flag.
 */
#include "errortracker.h"

void ErrorTracker::reportError(const std::string& message)
{
    m_error = true;
    if (m_messages.size() >= kMaxMessages) {
        m_messages.pop_back();
        m_overflow = true;
    }
    m_messages.push_back(message);
}

std::string ErrorTracker::readNextMessage()
{
    if (m_messages.empty())
        return std::string();
    std::string m = std::move(m_messages.front());
    m_messages.pop_front();
    return m;
}
