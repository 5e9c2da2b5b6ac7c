#pragma once
// A fake device on a loopback address of a test's own: the fake
// remote-command service (port 5001 unless given) with the stateful device
// behind it, and what tests ask of the requests it recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "fake_device.h"
#include "fake_module.h"

namespace fake {

struct DevicePeer {
    explicit DevicePeer(const std::string& address, uint16_t port = 5001);
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    bool started() const { return m_started; }
    // Operations of the recorded requests, in order.
    std::vector<std::string> operations() const;
    // Recorded requests whose operation equals `operation`.
    std::vector<Request> requestsOf(const std::string& operation) const;
    // Waits for running exchanges, then forgets the recorded requests, the
    // scripts and every key switch.
    void reset();

    std::string address;
    FakeModule module;
    FakeDevice device;

private:
    bool m_started = false;
};

}  // namespace fake
