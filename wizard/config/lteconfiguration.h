#pragma once

#include <string>
#include <utility>
#include <vector>

class KortuSystem;

// Access settings of the mobile network, as the user entered them.
struct LteConfiguration_t {
    std::string apn;
    std::string dial;
    std::string user;
    std::string isppw;
    std::string pin;
};

class LteConfiguration {
public:
    LteConfiguration(KortuSystem* system, std::string host, int port);

    // 0 CONNECTED, 1 FAILED, 2 LTE_NOT_READY, 3 anything else or a failed call.
    int getLastStatus();
    // Reception level, -1 when unknown.
    int getReception();
    std::string getLteConf(std::string key);
    // The result counts only "apn" and "dial"; the other three are optional.
    // A field whose read failed is left empty: a failure text is no setting.
    bool getLteConfiguration(LteConfiguration_t& config);
    // The same, naming each key whose read failed with the device's words,
    // in wire order.
    bool getLteConfiguration(LteConfiguration_t& config,
                             std::vector<std::pair<std::string, std::string>>& unread);
    bool setLteConfiguration(LteConfiguration_t& config);
    // The device's words for the last write it did not take (secrets masked).
    std::string lastWriteFailure() const { return writeFailure; }
    bool restart();

private:
    [[maybe_unused]] KortuSystem* const system;
    const std::string host;
    const int port;
    bool ok = true;
    std::string writeFailure;
};
