#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KortuSystem;

namespace EthernetProfile {
enum EthernetProfile : int { OFF = 0, DHCP = 1, STATIC = 2, UNKNOWN = 3 };
}

namespace WifiProfile {
enum WifiProfile : int { OFF = 0, CLI_STATIC = 1, CLI_DHCP = 2, AP_STATIC = 3, UNKNOWN = 4 };
}

struct WifiInfo {
    WifiProfile::WifiProfile profile = WifiProfile::UNKNOWN;
    std::string ssid;
    std::string quality;
    std::string address;
    std::string netmask;
};

struct EthernetInfo {
    EthernetProfile::EthernetProfile profile = EthernetProfile::UNKNOWN;
    std::string linkLocalAddress;
    std::string address;
    std::string netmask;
};

struct EthernetConfiguration {
    EthernetProfile::EthernetProfile profile = EthernetProfile::UNKNOWN;
    std::string staticAddress;
    std::string staticNetmask;
};

struct WifiClient {
    std::string ssid;
    std::string psk;
};

struct WifiConfiguration {
    static constexpr int kClientSlots = 10;

    WifiProfile::WifiProfile profile = WifiProfile::UNKNOWN;
    std::string apSsid;
    std::string apPsk;
    std::string staticAddress;
    std::string staticNetmask;
    std::array<WifiClient, kClientSlots> clients;
};

// How a write of several keys ended. The write stops at the first key the
// device does not take; the keys written before it are put back to the
// values the device held, so the device never keeps half of a new setting.
struct NetworkWriteResult {
    std::string failedKey;  // empty when every key was written
    std::string failure;    // the device's words for it
    // Keys written before the failed one that went back to their earlier value.
    std::vector<std::string> putBack;
    // Keys written before the failed one that could not be put back.
    std::vector<std::string> notRestored;
    // Keys written before the failed one whose earlier value was never read
    // (an unknown profile): nothing is put back for them.
    std::vector<std::string> unknownBefore;
    bool written() const { return failedKey.empty(); }
};

// The keys whose read failed, each with the device's words for the failure,
// in read order. A field whose read failed is left empty: a failure text is
// no setting.
using NetworkUnread = std::vector<std::pair<std::string, std::string>>;

struct WifiScanResult {
    std::string ssid;
    int quality = 0;  // -1 when the device's text is no whole number
};

class NetworkConfiguration {
public:
    NetworkConfiguration(KortuSystem* system, std::string host, int port);

    bool getNetworkConfig(std::string interface, std::string key, std::string& value);
    bool setNetworkConfig(std::string interface, std::string key, std::string value);

    bool getWifiInformation(WifiInfo& info);
    bool getEthernetInformation(EthernetInfo& info);
    bool getEthernetConfiguration(EthernetConfiguration& config);
    // The same reads, adding each key whose read failed to `unread`.
    bool getWifiInformation(WifiInfo& info, NetworkUnread& unread);
    bool getEthernetInformation(EthernetInfo& info, NetworkUnread& unread);
    bool getEthernetConfiguration(EthernetConfiguration& config, NetworkUnread& unread);
    bool getWifiConfiguration(WifiConfiguration& config, NetworkUnread& unread);
    bool setEthernetConfiguration(EthernetConfiguration config);
    // Writes `config`; on a failed key puts the keys written before it back
    // to their values in `before` (what was read from the device). An
    // UNKNOWN profile is a value never read: it is neither written nor put back.
    bool setEthernetConfiguration(const EthernetConfiguration& config, const EthernetConfiguration& before,
                                  NetworkWriteResult& result);
    bool getWifiConfiguration(WifiConfiguration& config);
    bool setWifiConfiguration(WifiConfiguration config);
    bool setWifiConfiguration(const WifiConfiguration& config, const WifiConfiguration& before,
                              NetworkWriteResult& result);

    // Activates the stored settings, then waits for the device to answer again.
    bool applyConfiguration();
    std::vector<WifiScanResult> scanWifi();
    // The same scan, telling a failed call (false) from a scan that found
    // no network (true with no results).
    bool scanWifi(std::vector<WifiScanResult>& results);

    std::string toString(EthernetProfile::EthernetProfile profile);
    std::string toString(WifiProfile::WifiProfile profile);
    EthernetProfile::EthernetProfile toEthernetProfile(std::string text);
    WifiProfile::WifiProfile toWifiProfile(std::string text);

private:
    bool probe();
    // A value of nullopt is unknown: never written.
    using KeyValues = std::vector<std::pair<std::string, std::optional<std::string>>>;
    KeyValues keyValues(const WifiConfiguration& config);
    KeyValues keyValues(const EthernetConfiguration& config);
    bool writeKeys(const std::string& interface, const KeyValues& wanted, const KeyValues& before,
                   NetworkWriteResult& result);
    bool setNetworkConfig(const std::string& interface, const std::string& key, const std::string& value,
                          std::string& message);
    bool readKey(const std::string& interface, const std::string& key, std::string& value, NetworkUnread& unread);

    KortuSystem* const system;
    const std::string host;
    const int port;
};
