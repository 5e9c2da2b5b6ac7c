#pragma once
// A device that takes every request and then fails to answer it in one of the
// three ways a page must live through, and the short idle bound the page
// tests use so that such a step ends within seconds.

#include <QString>

#include <string>

#include "fake_module.h"
#include "korturequest.h"

namespace quietdevice {

// "silent" (never a byte), "never ending" (the reply never ends) or
// "stalled mid-reply" (the reply stops after its first bytes).
inline fake::Reply reply(const QString& how, const std::string& text)
{
    fake::Reply quiet = fake::Reply::ok(text);
    if (how == "silent")
        quiet.silenceMs = -1;
    else if (how == "never ending")
        quiet.neverEnd = true;
    else
        quiet.stallAfterBytes = 60;
    return quiet;
}

constexpr long kShortBoundMs = 2000;

// A window held for a wait on the quiet device stands still for the whole
// idle bound; one that keeps turning never does, though a machine whose cores
// are all busy may leave a turn waiting for a good part of a second.
inline bool keptTurning(qint64 longestStillMs)
{
    return longestStillMs < kShortBoundMs;
}

// The client's idle bound shortened for the life of this object.
struct ShortIdleBound {
    explicit ShortIdleBound(long ms = kShortBoundMs) { KortuRequest::setIdleTimeoutMillis(ms); }
    ~ShortIdleBound() { KortuRequest::setIdleTimeoutMillis(20000); }
    ShortIdleBound(const ShortIdleBound&) = delete;
    ShortIdleBound& operator=(const ShortIdleBound&) = delete;
};

}  // namespace quietdevice
