#pragma once

#include <cstdint>
#include <string>

class KortuSystem;

struct CanSolutionConfiguration_t {
    std::uint32_t solutionRateLimit = 0;
    std::uint32_t canAddressOffset = 0;
    std::uint64_t enabledPackets = 0;
};

struct CanBusConfiguration_t {
    std::uint32_t busSpeed = 0;
    bool terminationEnabled = false;
    bool bigEndian = false;  // the device has no key for it; only little-endian can be written
    std::uint32_t busMode = 0;
    bool outputEnable = false;
    std::uint64_t idMask = 0;
    std::uint64_t idTag = 0;
};

// "0x" + `digits` upper-case hexadecimal digits of the value, zero-filled.
std::string n2hexstr(std::uint64_t value, int digits);

class CanConfiguration {
public:
    CanConfiguration(KortuSystem* system, std::string host, int port);

    std::string getSolutionConf(std::string key);
    bool setSolutionConf(std::string key, std::string value);

    // On failure the record is left as it was.
    bool getSolutionConfiguration(CanSolutionConfiguration_t& config);
    bool setSolutionConfiguration(CanSolutionConfiguration_t& config);
    // On failure every field is zero or false.
    bool getBusConfiguration(CanBusConfiguration_t& config);
    bool setBusConfiguration(CanBusConfiguration_t& config);

    bool getCanStatus(std::string& text);
    bool getCanOverview(std::string& text);

private:
    [[maybe_unused]] KortuSystem* const system;
    const std::string host;
    const int port;
    bool ok = true;
};
