#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KortuSystem;

struct CanSolutionConfiguration_t {
    std::uint32_t solutionRateLimit = 0;
    std::uint32_t canAddressOffset = 0;
    std::uint64_t enabledPackets = 0;
    // False for a field the device answered with a text that is no number of
    // its width: it reads as 0 and a write leaves it out, so an odd value on
    // the device is never replaced by one nobody chose. A caller that sets
    // the field sets its flag.
    bool rateLimitKnown = true;
    bool addressOffsetKnown = true;
    bool enabledPacketsKnown = true;
    // The texts the device answered, by key, as a read left them: a write
    // that stops at a refused key puts the keys it wrote before back to these.
    std::map<std::string, std::string> readTexts{};
};

struct CanBusConfiguration_t {
    std::uint32_t busSpeed = 0;
    bool terminationEnabled = false;
    bool bigEndian = false;  // the device has no key for it; only little-endian can be written
    std::uint32_t busMode = 0;
    bool outputEnable = false;
    std::uint64_t idMask = 0;
    std::uint64_t idTag = 0;
    // As for the solution record: numeric fields the device answered with no number.
    bool busSpeedKnown = true;
    bool busModeKnown = true;
    bool idMaskKnown = true;
    bool idTagKnown = true;
    std::map<std::string, std::string> readTexts{};  // as for the solution record
};

// Where a write of several keys stopped: the key the device did not take,
// its words, and what became of the keys this write had written before it.
struct CanWriteStop {
    std::string key;     // empty: every key was written
    std::string reason;  // the device's words, or the client's when it did not answer
    bool answered = true;
    std::vector<std::string> putBack;     // back at the values read before the write
    std::vector<std::string> notPutBack;  // no value read before, or the device refused it too
};

// "0x" + `digits` upper-case hexadecimal digits of the value, zero-filled.
std::string n2hexstr(std::uint64_t value, int digits);

class CanConfiguration {
public:
    CanConfiguration(KortuSystem* system, std::string host, int port);

    std::string getSolutionConf(std::string key);
    bool setSolutionConf(std::string key, std::string value);

    // False when a read failed (the record is left as it was) or a value is
    // no number (the record holds the others; that field is 0 and not known).
    bool getSolutionConfiguration(CanSolutionConfiguration_t& config);
    // Writes the known fields, key by key. The first key the device does not
    // take ends the write: the keys written before it are put back to the
    // record's readTexts, and lastWriteStop() says what happened.
    bool setSolutionConfiguration(CanSolutionConfiguration_t& config);
    // False when a read failed (every field zero or false) or a value is no
    // number (the record holds the others; that field is 0 and not known).
    bool getBusConfiguration(CanBusConfiguration_t& config);
    // As setSolutionConfiguration.
    bool setBusConfiguration(CanBusConfiguration_t& config);
    const CanWriteStop& lastWriteStop() const { return stop; }

    // Whether every command of the last composite read was answered with
    // success (its values may still be no numbers).
    bool repliesOk() const { return ok; }

    bool getCanStatus(std::string& text);
    bool getCanOverview(std::string& text);

private:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;
    bool writeInOrder(const KeyValues& writes, const std::map<std::string, std::string>& before);

    [[maybe_unused]] KortuSystem* const system;
    const std::string host;
    const int port;
    bool ok = true;
    CanWriteStop stop;
};
