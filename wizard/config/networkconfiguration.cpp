/*
 * Reads and writes the Wi-Fi and Ethernet settings of one device, applies them and scans for
 * networks. The composite reads go through readKey, which separates values from failure texts. The
 * composite writes turn the wanted and the earlier record into two lists with the same key order
 * and give both to writeKeys, which undoes a write that stops halfway. Writing a key does not
 * activate it: applyConfiguration does that with its own command and then waits for the device to
 * answer again.
 */
#include "networkconfiguration.h"

#include "configcall.h"
#include "secrets.h"
#include "kortusystem.h"
#include "wirenumbers.h"

namespace {

constexpr int kApplyProbes = 10;
const char* const kWifi = "WIFI";
const char* const kEthernet = "ETH";

bool isSecretKey(const std::string& key)
{
    // The second test matches a prefix, so it covers the numbered slots such as "client.psk0".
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
        // The delimiter must not be empty: the position would then never advance and the loop
        // would not end.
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
    const bool secret = isSecretKey(key);
    const kortu_res_t res = secret ? configcall::runQuiet(call) : configcall::run(call);
    // Only a successful reply is the key itself, so a failure text is not registered as a secret.
    if (secret && res.success)
        secrets::add(res.message);
    // Set on failure too, to the device's words; readKey relies on that to report them.
    value = res.message;
    return res.success;
}

bool NetworkConfiguration::setNetworkConfig(std::string interface, std::string key, std::string value)
{
    std::string message;
    return setNetworkConfig(interface, key, value, message);
}

bool NetworkConfiguration::setNetworkConfig(const std::string& interface, const std::string& key,
                                            const std::string& value, std::string& message)
{
    KortuCall call = KortuCall("Network.config")
                         .host(host, port)
                         .param("-interface", interface)
                         .param("-set", key)
                         .param("-value", value);
    if (!isSecretKey(key)) {
        const kortu_res_t res = configcall::run(call);
        message = res.message;
        return res.success;
    }
    const kortu_res_t res = configcall::run(call);
    // The device's words are shown to the user: never with the key in them.
    message = secrets::mask(res.message);
    return res.success;
}

// A failed read leaves its field empty and names the key with the device's
// words: a failure text shown or written back as a value would pass for one.
bool NetworkConfiguration::readKey(const std::string& interface, const std::string& key, std::string& value,
                                   NetworkUnread& unread)
{
    if (getNetworkConfig(interface, key, value))
        return true;
    // The value holds the failure text at this point, so it is copied into the list before it is
    // cleared.
    unread.emplace_back(key, value);
    value.clear();
    return false;
}

bool NetworkConfiguration::getWifiInformation(WifiInfo& info)
{
    NetworkUnread unread;
    return getWifiInformation(info, unread);
}

bool NetworkConfiguration::getWifiInformation(WifiInfo& info, NetworkUnread& unread)
{
    std::string profile;
    // Entries are appended to unread and the list is not cleared here, so a caller that reuses one
    // list collects the failures of several reads.
    bool ok = readKey(kWifi, "current.ssid", info.ssid, unread);
    // The call stands to the left of && so that it runs even after an earlier failure; with ok
    // first, one failed key would leave the remaining ones unread and missing from the list.
    ok = readKey(kWifi, "current.address", info.address, unread) && ok;
    ok = readKey(kWifi, "current.netmask", info.netmask, unread) && ok;
    ok = readKey(kWifi, "current.quality", info.quality, unread) && ok;
    ok = readKey(kWifi, "current.profile", profile, unread) && ok;
    // A failed read leaves the text empty, which converts to UNKNOWN.
    info.profile = toWifiProfile(profile);
    return ok;
}

bool NetworkConfiguration::getEthernetInformation(EthernetInfo& info)
{
    NetworkUnread unread;
    return getEthernetInformation(info, unread);
}

bool NetworkConfiguration::getEthernetInformation(EthernetInfo& info, NetworkUnread& unread)
{
    std::string profile;
    bool ok = readKey(kEthernet, "current.address", info.address, unread);
    ok = readKey(kEthernet, "current.netmask", info.netmask, unread) && ok;
    ok = readKey(kEthernet, "current.linkLocalAddress", info.linkLocalAddress, unread) && ok;
    ok = readKey(kEthernet, "current.profile", profile, unread) && ok;
    // As for Wi-Fi, an unread profile ends up as UNKNOWN.
    info.profile = toEthernetProfile(profile);
    return ok;
}

bool NetworkConfiguration::getEthernetConfiguration(EthernetConfiguration& config)
{
    NetworkUnread unread;
    return getEthernetConfiguration(config, unread);
}

bool NetworkConfiguration::getEthernetConfiguration(EthernetConfiguration& config, NetworkUnread& unread)
{
    std::string profile;
    bool ok = readKey(kEthernet, "static.address", config.staticAddress, unread);
    ok = readKey(kEthernet, "static.netmask", config.staticNetmask, unread) && ok;
    ok = readKey(kEthernet, "profile", profile, unread) && ok;
    // UNKNOWN, whether from a failed read or an unfamiliar word, later keeps the profile out of a
    // write; see keyValues.
    config.profile = toEthernetProfile(profile);
    return ok;
}

bool NetworkConfiguration::setEthernetConfiguration(EthernetConfiguration config)
{
    NetworkWriteResult result;
    // The same record serves as wanted and as before, so writeKeys sees no difference and puts
    // nothing back: keys taken ahead of a refused one keep their new value. The form with `before`
    // is the one that can undo.
    return setEthernetConfiguration(config, config, result);
}

bool NetworkConfiguration::setEthernetConfiguration(const EthernetConfiguration& config,
                                                    const EthernetConfiguration& before, NetworkWriteResult& result)
{
    // Both lists have to come from the same keyValues overload, because writeKeys pairs them by
    // position and not by name.
    return writeKeys(kEthernet, keyValues(config), keyValues(before), result);
}

NetworkConfiguration::KeyValues NetworkConfiguration::keyValues(const EthernetConfiguration& config)
{
    // An unknown profile becomes an absent value, so the word "UNKNOWN" is not sent to the device.
    // The two address texts are always present, even when empty.
    std::optional<std::string> profile;
    if (config.profile != EthernetProfile::UNKNOWN)
        profile = toString(config.profile);
    return {{"static.address", config.staticAddress}, {"static.netmask", config.staticNetmask}, {"profile", profile}};
}

bool NetworkConfiguration::getWifiConfiguration(WifiConfiguration& config)
{
    NetworkUnread unread;
    return getWifiConfiguration(config, unread);
}

bool NetworkConfiguration::getWifiConfiguration(WifiConfiguration& config, NetworkUnread& unread)
{
    std::string profile;
    bool ok = readKey(kWifi, "static.address", config.staticAddress, unread);
    ok = readKey(kWifi, "static.netmask", config.staticNetmask, unread) && ok;
    ok = readKey(kWifi, "ap.ssid", config.apSsid, unread) && ok;
    ok = readKey(kWifi, "ap.psk", config.apPsk, unread) && ok;
    ok = readKey(kWifi, "profile", profile, unread) && ok;
    config.profile = toWifiProfile(profile);
    // The slots are numbered from 0, giving "client.ssid0" and "client.psk0" first. As above, a
    // failed slot does not stop the later ones.
    for (int i = 0; i < WifiConfiguration::kClientSlots; ++i) {
        const std::string n = wirenum::formatSigned(i);
        ok = readKey(kWifi, "client.ssid" + n, config.clients[i].ssid, unread) && ok;
        ok = readKey(kWifi, "client.psk" + n, config.clients[i].psk, unread) && ok;
    }
    return ok;
}

bool NetworkConfiguration::setWifiConfiguration(WifiConfiguration config)
{
    NetworkWriteResult result;
    // As for Ethernet: with one record in both roles, a stopped write is not undone.
    return setWifiConfiguration(config, config, result);
}

bool NetworkConfiguration::setWifiConfiguration(const WifiConfiguration& config, const WifiConfiguration& before,
                                                NetworkWriteResult& result)
{
    return writeKeys(kWifi, keyValues(config), keyValues(before), result);
}

NetworkConfiguration::KeyValues NetworkConfiguration::keyValues(const WifiConfiguration& config)
{
    std::optional<std::string> profile;
    if (config.profile != WifiProfile::UNKNOWN)
        profile = toString(config.profile);
    // This order is the order of sending, and reversed the order of putting back. The client slots
    // follow in pairs of name and key, so a refused slot also takes back the profile if that was
    // changed.
    KeyValues keys{{"static.address", config.staticAddress},
                   {"static.netmask", config.staticNetmask},
                   {"ap.ssid", config.apSsid},
                   {"ap.psk", config.apPsk},
                   {"profile", profile}};
    for (int i = 0; i < WifiConfiguration::kClientSlots; ++i) {
        const std::string n = wirenum::formatSigned(i);
        keys.emplace_back("client.ssid" + n, config.clients[i].ssid);
        keys.emplace_back("client.psk" + n, config.clients[i].psk);
    }
    return keys;
}

// The keys go out in order and the write stops at the first one the device
// does not take: "Network.config.apply" names no interface, so keys left
// half-written would be activated by the next apply of any interface. The
// keys written before it go back to what the device held, newest first;
// a key whose new value is the old one needs no putting back. A value not
// known (never read) is not written, and never put back.
bool NetworkConfiguration::writeKeys(const std::string& interface, const KeyValues& wanted, const KeyValues& before,
                                     NetworkWriteResult& result)
{
    // Cleared first, so that a result object used before does not carry an old failure into
    // written() below.
    result = NetworkWriteResult();
    // Counts positions, skipped keys included. When the loop breaks it is the index of the refused
    // key, so everything below it was either sent or skipped.
    size_t written = 0;
    for (; written < wanted.size(); ++written) {
        if (!wanted[written].second)
            continue;
        std::string message;
        if (!setNetworkConfig(interface, wanted[written].first, *wanted[written].second, message)) {
            result.failedKey = wanted[written].first;
            result.failure = message;
            break;
        }
    }
    if (result.written())
        return true;
    // The test comes before the decrement, so the unsigned index runs from written - 1 down to 0
    // and the body is not entered when the first key was refused. Example: the address changed,
    // the netmask did not, and the profile at index 2 is refused. Index 1 is skipped as equal,
    // index 0 is sent again with its old text, and putBack holds just "static.address".
    for (size_t i = written; i-- > 0;) {
        if (!wanted[i].second || (i < before.size() && wanted[i].second == before[i].second))
            continue;
        // The device has taken the new value, but what it held before is not known, so the key is
        // only reported.
        if (i >= before.size() || !before[i].second) {
            result.unknownBefore.insert(result.unknownBefore.begin(), wanted[i].first);
            continue;
        }
        std::string message;
        // A put back that fails is noted and the loop goes on with the older keys. Inserting at
        // the front keeps the lists in sending order.
        if (setNetworkConfig(interface, before[i].first, *before[i].second, message))
            result.putBack.insert(result.putBack.begin(), before[i].first);
        else
            result.notRestored.insert(result.notRestored.begin(), before[i].first);
    }
    return false;
}

bool NetworkConfiguration::probe()
{
    // Either way any answer counts, even a refusal: the question is whether the device can be
    // reached, not whether the command succeeded.
    if (system)
        return system->testConnection();
    return configcall::run(KortuCall("SYS.ping").host(host, port).param("-server", host)).connected;
}

bool NetworkConfiguration::applyConfiguration()
{
    // A refused apply returns at once, without probing.
    if (!configcall::run(KortuCall("Network.config.apply").host(host, port)).success)
        return false;
    // Up to ten probes follow each other with no pause of their own, and the first answer ends the
    // loop. They go to the configured address, so a device that has moved to another one is not
    // found. The caller gets the same false for this as for a refused apply.
    for (int i = 0; i < kApplyProbes; ++i)
        if (probe())
            return true;
    return false;
}

std::vector<WifiScanResult> NetworkConfiguration::scanWifi()
{
    std::vector<WifiScanResult> results;
    // The outcome is dropped here: an empty list can mean no networks or a failed scan. The other
    // overload tells them apart.
    scanWifi(results);
    return results;
}

bool NetworkConfiguration::scanWifi(std::vector<WifiScanResult>& results)
{
    // Cleared before the command is sent, so a failed scan leaves no results of an earlier one.
    results.clear();
    const kortu_res_t res = configcall::run(KortuCall("Network.wifi.scan").host(host, port));
    if (!res.success)
        return false;
    for (std::string line : split(res.message, "\n")) {
        // Lines end at "\n" or "\r\n": a carriage return is never part of a name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = split(line, ";");
        // The empty part behind a final newline has one field and is dropped here, as is a line
        // with more than one semicolon. "70;" has two fields and is kept with an empty name.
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

// "UNKNOWN" also stands for values outside the enumeration. Reading it back gives UNKNOWN again,
// since it matches none of the names in toEthernetProfile.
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

// The comparison is exact: "dhcp" and an empty text both give UNKNOWN.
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

// The names must match those in toString. A profile added in only one of the two would read as
// UNKNOWN, or be sent as that word.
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
