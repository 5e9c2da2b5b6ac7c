/*
 * Opens an IPv4 TCP listening socket and runs a blocking accept loop over it. openListener()
 * supplies the descriptor that acceptConnections() polls together with a wake descriptor, so
 * another thread can end the loop while no client connects. Closing a returned listening socket is
 * left to the caller, after the loop has ended.
 */
#include "fake_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fake {

namespace {

constexpr int kListenBacklog = 16;

}  // namespace

int openListener(const std::string& address, uint16_t& port, std::string& error)
{
    auto fail = [&error](const std::string& what, int fd) {
        error = what + ": " + std::strerror(errno);
        if (fd >= 0) {
            // close() may overwrite errno, so the failing call's value is put back.
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
        return -1;
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket", -1);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        // inet_pton() sets no errno for malformed text such as a host name, and fail() reads
        // errno.
        errno = EINVAL;
        return fail("address " + address, fd);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return fail("bind " + address + ":" + std::to_string(port), fd);
    if (::listen(fd, kListenBacklog) != 0)
        return fail("listen", fd);
    // With port 0 the kernel chose the port, so it is read back.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

void acceptConnections(int listenFd, int wakeFd, const std::atomic<bool>& stopping,
                       const std::function<void(int fd)>& onAccept)
{
    while (!stopping) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        // The wake descriptor is not read, so it stays readable for others polling it.
        if (stopping || (p[1].revents & POLLIN))
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        onAccept(fd);
    }
}

}  // namespace fake
