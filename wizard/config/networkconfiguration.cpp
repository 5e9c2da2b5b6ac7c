#include "networkconfiguration.h"

#include "configcall.h"
#include "kortusystem.h"
#include "wirenumbers.h"

namespace {

constexpr int kApplyProbes = 10;
const char* const kWifi = "WIFI";
const char* const kEthernet = "ETH";

bool isSecretKey(const std::string& key)
{
    return key == "ap.psk" || key.rfind("client.psk", 0) == 0;
}

// Cuts at every delimiter; empty parts are kept, an empty text gives one part.
// Walks the text once: a scan reply can hold tens of thousands of lines.
std::vector<std::string> split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    std::string::size_type pos;
    while ((pos = text.find(delimiter, from)) != std::string::npos) {
        parts.push_back(text.substr(from, pos - from));
        from = pos + delimiter.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

}  // namespace

NetworkConfiguration::NetworkConfiguration(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

bool NetworkConfiguration::getNetworkConfig(std::string interface, std::string key, std::string& value)
{
    KortuCall call = KortuCall("Network.config").host(host, port).param("-interface", interface).param("-get", key);
    const kortu_res_t res = isSecretKey(key) ? configcall::runSecret(call, {}, true) : configcall::run(call);
    value = res.message;
    return res.success;
}

bool NetworkConfiguration::setNetworkConfig(std::string interface, std::string key, std::string value)
{
    KortuCall call = KortuCall("Network.config")
                         .host(host, port)
                         .param("-interface", interface)
                         .param("-set", key)
                         .param("-value", value);
    return (isSecretKey(key) ? configcall::runSecret(call, {value}) : configcall::run(call)).success;
}

bool NetworkConfiguration::getWifiInformation(WifiInfo& info)
{
    std::string profile;
    bool ok = getNetworkConfig(kWifi, "current.ssid", info.ssid);
    ok = getNetworkConfig(kWifi, "current.address", info.address) && ok;
    ok = getNetworkConfig(kWifi, "current.netmask", info.netmask) && ok;
    ok = getNetworkConfig(kWifi, "current.quality", info.quality) && ok;
    ok = getNetworkConfig(kWifi, "current.profile", profile) && ok;
    info.profile = toWifiProfile(profile);
    return ok;
}

bool NetworkConfiguration::getEthernetInformation(EthernetInfo& info)
{
    std::string profile;
    bool ok = getNetworkConfig(kEthernet, "current.address", info.address);
    ok = getNetworkConfig(kEthernet, "current.netmask", info.netmask) && ok;
    ok = getNetworkConfig(kEthernet, "current.linkLocalAddress", info.linkLocalAddress) && ok;
    ok = getNetworkConfig(kEthernet, "current.profile", profile) && ok;
    info.profile = toEthernetProfile(profile);
    return ok;
}

bool NetworkConfiguration::getEthernetConfiguration(EthernetConfiguration& config)
{
    std::string profile;
    bool ok = getNetworkConfig(kEthernet, "static.address", config.staticAddress);
    ok = getNetworkConfig(kEthernet, "static.netmask", config.staticNetmask) && ok;
    ok = getNetworkConfig(kEthernet, "profile", profile) && ok;
    config.profile = toEthernetProfile(profile);
    return ok;
}

bool NetworkConfiguration::setEthernetConfiguration(EthernetConfiguration config)
{
    bool ok = setNetworkConfig(kEthernet, "static.address", config.staticAddress);
    ok = setNetworkConfig(kEthernet, "static.netmask", config.staticNetmask) && ok;
    ok = setNetworkConfig(kEthernet, "profile", toString(config.profile)) && ok;
    return ok;
}

bool NetworkConfiguration::getWifiConfiguration(WifiConfiguration& config)
{
    std::string profile;
    bool ok = getNetworkConfig(kWifi, "static.address", config.staticAddress);
    ok = getNetworkConfig(kWifi, "static.netmask", config.staticNetmask) && ok;
    ok = getNetworkConfig(kWifi, "ap.ssid", config.apSsid) && ok;
    ok = getNetworkConfig(kWifi, "ap.psk", config.apPsk) && ok;
    ok = getNetworkConfig(kWifi, "profile", profile) && ok;
    config.profile = toWifiProfile(profile);
    for (int i = 0; i < WifiConfiguration::kClientSlots; ++i) {
        const std::string n = wirenum::formatSigned(i);
        ok = getNetworkConfig(kWifi, "client.ssid" + n, config.clients[i].ssid) && ok;
        ok = getNetworkConfig(kWifi, "client.psk" + n, config.clients[i].psk) && ok;
    }
    return ok;
}

bool NetworkConfiguration::setWifiConfiguration(WifiConfiguration config)
{
    bool ok = setNetworkConfig(kWifi, "static.address", config.staticAddress);
    ok = setNetworkConfig(kWifi, "static.netmask", config.staticNetmask) && ok;
    ok = setNetworkConfig(kWifi, "ap.ssid", config.apSsid) && ok;
    ok = setNetworkConfig(kWifi, "ap.psk", config.apPsk) && ok;
    ok = setNetworkConfig(kWifi, "profile", toString(config.profile)) && ok;
    for (int i = 0; i < WifiConfiguration::kClientSlots; ++i) {
        const std::string n = wirenum::formatSigned(i);
        ok = setNetworkConfig(kWifi, "client.ssid" + n, config.clients[i].ssid) && ok;
        ok = setNetworkConfig(kWifi, "client.psk" + n, config.clients[i].psk) && ok;
    }
    return ok;
}

bool NetworkConfiguration::probe()
{
    if (system)
        return system->testConnection();
    return configcall::run(KortuCall("SYS.ping").host(host, port).param("-server", host)).connected;
}

bool NetworkConfiguration::applyConfiguration()
{
    if (!configcall::run(KortuCall("Network.config.apply").host(host, port)).success)
        return false;
    for (int i = 0; i < kApplyProbes; ++i)
        if (probe())
            return true;
    return false;
}

std::vector<WifiScanResult> NetworkConfiguration::scanWifi()
{
    std::vector<WifiScanResult> results;
    scanWifi(results);
    return results;
}

bool NetworkConfiguration::scanWifi(std::vector<WifiScanResult>& results)
{
    results.clear();
    const kortu_res_t res = configcall::run(KortuCall("Network.wifi.scan").host(host, port));
    if (!res.success)
        return false;
    for (const std::string& line : split(res.message, "\n")) {
        const std::vector<std::string> fields = split(line, ";");
        if (fields.size() != 2)
            continue;
        WifiScanResult r;
        if (!wirenum::readInt32(fields[0], r.quality))
            r.quality = -1;  // not a whole number: unknown
        r.ssid = fields[1];
        results.push_back(r);
    }
    return true;
}

std::string NetworkConfiguration::toString(EthernetProfile::EthernetProfile profile)
{
    switch (profile) {
    case EthernetProfile::OFF: return "OFF";
    case EthernetProfile::DHCP: return "DHCP";
    case EthernetProfile::STATIC: return "STATIC";
    default: return "UNKNOWN";
    }
}

std::string NetworkConfiguration::toString(WifiProfile::WifiProfile profile)
{
    switch (profile) {
    case WifiProfile::OFF: return "OFF";
    case WifiProfile::CLI_STATIC: return "CLI_STATIC";
    case WifiProfile::CLI_DHCP: return "CLI_DHCP";
    case WifiProfile::AP_STATIC: return "AP_STATIC";
    default: return "UNKNOWN";
    }
}

EthernetProfile::EthernetProfile NetworkConfiguration::toEthernetProfile(std::string text)
{
    if (text == "OFF")
        return EthernetProfile::OFF;
    if (text == "DHCP")
        return EthernetProfile::DHCP;
    if (text == "STATIC")
        return EthernetProfile::STATIC;
    return EthernetProfile::UNKNOWN;
}

WifiProfile::WifiProfile NetworkConfiguration::toWifiProfile(std::string text)
{
    if (text == "OFF")
        return WifiProfile::OFF;
    if (text == "CLI_DHCP")
        return WifiProfile::CLI_DHCP;
    if (text == "CLI_STATIC")
        return WifiProfile::CLI_STATIC;
    if (text == "AP_STATIC")
        return WifiProfile::AP_STATIC;
    return WifiProfile::UNKNOWN;
}
