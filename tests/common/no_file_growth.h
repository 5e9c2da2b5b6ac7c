#pragma once
// While one lives, no file of this process can grow beyond zero bytes (writes
// fail with EFBIG): a save fails whoever runs the test, root included, while
// reading goes on as before.

#include <sys/resource.h>

#include <csignal>

class NoFileGrowth {
public:
    NoFileGrowth()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit none = m_before;
        none.rlim_cur = 0;
        m_ok = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~NoFileGrowth() { setrlimit(RLIMIT_FSIZE, &m_before); }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_before {};
    bool m_ok = false;
};
