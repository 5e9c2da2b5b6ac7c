#pragma once
// Redirects file descriptor 1 into a temporary file while it lives, for
// tests of what a client prints (and of what it must never print).

#include <string>

namespace fake {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Ends the capture (so test failures show again) and returns what was written.
    std::string finish();

private:
    int m_saved = -1;
    std::string m_path;
};

}  // namespace fake
