#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace fake {

StdoutCapture::StdoutCapture()
{
    char name[] = "/tmp/zelvo_stdout_XXXXXX";
    const int fd = mkstemp(name);
    m_path = name;
    std::cout.flush();
    std::fflush(stdout);
    m_saved = dup(1);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish()
{
    if (m_saved < 0)
        return std::string();
    std::cout.flush();
    std::fflush(stdout);
    dup2(m_saved, 1);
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
