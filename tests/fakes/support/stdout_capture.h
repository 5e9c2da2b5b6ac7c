#pragma once
// Redirects file descriptor 1 (or 2) into a temporary file while it lives, for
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

protected:
    explicit StdoutCapture(int fd);

private:
    int m_fd = 1;
    int m_saved = -1;
    std::string m_path;
};

// The same for standard error (the service's error text, Qt's default log).
class StderrCapture : public StdoutCapture {
public:
    StderrCapture() : StdoutCapture(2) {}
};

}  // namespace fake
