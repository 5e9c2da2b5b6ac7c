/*
 * Puts a stateful fake device behind a fake module server as its request handler and answers
 * questions about the requests that server recorded. The module is started on construction and
 * stopped on destruction; reset() separates one test from the next on the same server.
 */
#include "device_peer.h"

#include <iostream>

namespace fake {

namespace {
constexpr int kIdleWaitMs = 5000;
}

DevicePeer::DevicePeer(const std::string& addr, uint16_t port) : address(addr), module(addr, port)
{
    module.setHandler(device.handler());
    m_started = module.start();
    if (!m_started)
        std::cerr << "fake module did not start on " << addr << ": " << module.lastError() << std::endl;
}

DevicePeer::~DevicePeer() { module.stop(); }

std::vector<std::string> DevicePeer::operations() const
{
    std::vector<std::string> ops;
    for (const auto& r : module.requests())
        ops.push_back(r.operation());
    return ops;
}

std::vector<Request> DevicePeer::requestsOf(const std::string& operation) const
{
    std::vector<Request> out;
    for (const auto& r : module.requests())
        if (r.operation() == operation)
            out.push_back(r);
    return out;
}

void DevicePeer::reset()
{
    // Waiting comes first, since an exchange still running could otherwise record its request
    // after the list was cleared.
    module.waitForIdle(kIdleWaitMs);
    module.clearRequests();
    module.clearScripts();
    device.clearKeySwitches();
}

}  // namespace fake
