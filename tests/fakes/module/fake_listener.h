// The accepting side that the fakes share: a TCP listening socket on a
// loopback address and the loop that hands each accepted connection to the
// fake that owns it. The fake serves the connection on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace fake {

// A listening socket on address:port (port 0: any free one), close-on-exec,
// with SO_REUSEADDR so that a fake can listen again at once where an earlier
// one (or itself) listened. Returns the descriptor and sets `port` to the
// bound port; -1 with `error` set when the address is unusable or taken.
int openListener(const std::string& address, uint16_t& port, std::string& error);

// Accepts connections on `listenFd` until `wakeFd` becomes readable or
// `stopping` is set. Each accepted connection is non-blocking, close-on-exec
// and has TCP_NODELAY (a fake's small replies must not wait for more), and is
// handed to `onAccept`, which owns it from then on.
void acceptConnections(int listenFd, int wakeFd, const std::atomic<bool>& stopping,
                       const std::function<void(int fd)>& onAccept);

}  // namespace fake
