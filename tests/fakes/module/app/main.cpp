// fake_module: the fake remote-command service with the stateful fake device
// behind it, and the fake keyword command server beside it on the same
// address, as a program, so the wizard can be run by hand without a module.
//
//   fake_module [--address A] [--port P] [--keyword-port K] [--station]
//               (default 192.168.42.1, ports 5001 and 6010; --station: the
//               device plays a reference station)
//
// Serves until SIGINT or SIGTERM. Prints one line per request with its
// operation only: the options may carry passwords, PSKs or PINs.

#include "fake_device.h"
#include "fake_keyword_server.h"
#include "fake_module.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDefaultAddress = "192.168.42.1";
constexpr unsigned kDefaultPort = 5001;
constexpr unsigned kDefaultKeywordPort = 6010;

int usage()
{
    std::fprintf(stderr, "usage: fake_module [--address A] [--port P] [--keyword-port K] [--station]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string address = kDefaultAddress;
    unsigned long port = kDefaultPort;
    unsigned long keywordPort = kDefaultKeywordPort;
    bool station = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--address") == 0 && hasValue) {
            address = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            char* end = nullptr;
            port = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || port > 65535)
                return usage();
        } else if (std::strcmp(argv[i], "--keyword-port") == 0 && hasValue) {
            char* end = nullptr;
            keywordPort = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || keywordPort > 65535)
                return usage();
        } else if (std::strcmp(argv[i], "--station") == 0) {
            station = true;
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that every thread
    // inherits the mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    fake::FakeDevice device;
    if (station)
        device.makeStation();
    fake::FakeModule module(address, uint16_t(port));
    const fake::Handler deviceHandler = device.handler();
    unsigned long served = 0;
    // The module serialises handler calls, so the counter and stdout need no lock.
    module.setHandler([&](const fake::Request& request) {
        std::printf("#%lu %s\n", ++served, request.operation().c_str());
        std::fflush(stdout);
        return deviceHandler(request);
    });
    if (!module.start()) {
        std::fprintf(stderr, "fake_module: cannot listen on %s:%lu: %s\n", address.c_str(), port,
                     module.lastError().c_str());
        return 1;
    }
    fake::FakeKeywordServer keyword(address, uint16_t(keywordPort));
    if (!keyword.start()) {
        std::fprintf(stderr, "fake_module: cannot listen on %s:%lu: %s\n", address.c_str(), keywordPort,
                     keyword.lastError().c_str());
        module.stop();
        return 1;
    }
    std::printf("Fake module listening on %s:%u, keyword server on port %u (Ctrl+C stops it)\n",
                module.address().c_str(), module.port(), keyword.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    keyword.stop();
    module.stop();
    std::printf("Stopped after %lu requests.\n", served);
    return 0;
}
