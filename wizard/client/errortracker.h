#pragma once

#include <cstddef>
#include <deque>
#include <string>

// Collects failures of streams and resource collections, which report instead of
// throwing. Holds at most 128 messages: when full, the newest held message gives
// way to the latest one, so the oldest reports (usually the cause) survive.
class ErrorTracker {
public:
    static constexpr std::size_t kMaxMessages = 128;

    void reportError(const std::string& message);
    bool hasError() const { return m_error; }
    bool hasOverflow() const { return m_overflow; }
    bool hasMessage() const { return !m_messages.empty(); }
    std::string readNextMessage();
    // The oldest held message without removing it; empty when there is none.
    std::string peekNextMessage() const { return m_messages.empty() ? std::string() : m_messages.front(); }

private:
    bool m_error = false;
    bool m_overflow = false;
    std::deque<std::string> m_messages;
};
