/*
 * Catches output at the descriptor level: the descriptor is pointed at a temporary file and later
 * pointed back, after which the file is read and removed.
 */
#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace fake {

namespace {
void flushBoth()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}
}  // namespace

StdoutCapture::StdoutCapture() : StdoutCapture(1) {}

StdoutCapture::StdoutCapture(int fd) : m_fd(fd)
{
    char name[] = "/tmp/zelvo_stdout_XXXXXX";
    const int file = mkstemp(name);
    m_path = name;
    // Text still buffered must leave through the old descriptor, or it would land in the capture.
    flushBoth();
    m_saved = dup(m_fd);
    dup2(file, m_fd);
    close(file);
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish()
{
    // A negative m_saved marks a finished capture, so the destructor adds nothing after an
    // explicit finish().
    if (m_saved < 0)
        return std::string();
    flushBoth();
    dup2(m_saved, m_fd);
    close(m_saved);
    m_saved = -1;
    std::string out;
    if (FILE* f = std::fopen(m_path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    unlink(m_path.c_str());
    return out;
}

}  // namespace fake
