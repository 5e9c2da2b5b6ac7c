// Network settings: Wi-Fi and Ethernet reads through jobs, the staged writes
// on the GUI thread with their apply jobs, the Wi-Fi scan and the
// access-point toggle of older module software. Texts cross as UTF-8 both
// ways, so SSIDs in any script survive a read and an apply unchanged.

#include "network.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTcpSocket>

#include <algorithm>
#include <array>

#include "datafolder.h"
#include "kortusystem.h"
#include "worker.h"

namespace
{

// A WPA pre-shared key as a pass phrase: 8 to 63 printable ASCII characters;
// an SSID: 1 to 32 bytes of UTF-8 without control characters.
constexpr int kMinKeyChars = 8;
constexpr int kMaxKeyChars = 63;
constexpr int kMaxSsidBytes = 32;

bool isWifiKey(const QString &key)
{
    if (key.size() < kMinKeyChars || key.size() > kMaxKeyChars)
        return false;
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool isSsid(const QString &ssid)
{
    const int bytes = ssid.toUtf8().size();
    if (bytes < 1 || bytes > kMaxSsidBytes)
        return false;
    for (const QChar c : ssid)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Four decimal numbers 0..255 joined by points, without leading zeros or
// anything else; the address as a number in `value`.
bool parseIPv4(const QString &text, quint32 &value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const uint n = part.toUInt();
        if (n > 255)
            return false;
        value = (value << 8) | n;
    }
    return true;
}

// An address an interface can take: neither 0.0.0.0 nor 255.255.255.255.
bool isHostAddress(const QString &text)
{
    quint32 v = 0;
    return parseIPv4(text, v) && v != 0 && v != 0xffffffffu;
}

// Ones followed by zeros, and at least one one.
bool isNetmask(const QString &text)
{
    quint32 v = 0;
    return parseIPv4(text, v) && v != 0 && (~v & (~v + 1)) == 0;
}

// What KortuSystem::version gives for a version query that failed.
const char *const kVersionUnread = "ERROR";
const QString kVersionUnreadText = QStringLiteral(
    "The device's software version could not be read, so its network settings could not be read either.");

// The reasons a write is refused, shown by the page in its box.
QString fieldRefusal(const char *field, const char *rule)
{
    return QStringLiteral("Please correct %1: %2.").arg(QLatin1String(field), QLatin1String(rule));
}
constexpr const char *kSsidRule = "1 to 32 bytes without control characters";
constexpr const char *kKeyRule = "8 to 63 printable ASCII characters";
constexpr const char *kAddressRule = "an IPv4 address other than 0.0.0.0 and 255.255.255.255";
constexpr const char *kNetmaskRule = "a netmask of ones followed by zeros, not 0.0.0.0";

// Profile names shown to the user, indexed by the device's profile number;
// any other number has no name.
constexpr std::array<const char *, 5> kWifiProfileNames{"OFF", "CLI_STATIC", "CLI_DHCP", "AP_STATIC", "UNKNOWN"};
constexpr std::array<const char *, 4> kEthernetProfileNames{"OFF", "DHCP", "STATIC", "UNKNOWN"};

template <size_t N> QString profileName(int profile, const std::array<const char *, N> &names)
{
    return profile >= 0 && size_t(profile) < N ? QString::fromLatin1(names[size_t(profile)]) : QString();
}

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The box's words for a write the device did not take: the key and the
// device's own words, and whether the keys written before it went back.
QString writeRefusal(const char *interface, const NetworkWriteResult &result)
{
    const QString reason = text(result.failure).trimmed();
    QString said = QStringLiteral("The device refused the %1 setting \"%2\": %3.")
                       .arg(QLatin1String(interface), text(result.failedKey),
                            reason.isEmpty() ? QStringLiteral("no reason given") : reason);
    // Put back is said only of settings that were changed before the refusal.
    if (result.notRestored.empty() && result.unknownBefore.empty()) {
        if (result.putBack.empty())
            return said +
                   QStringLiteral(" The device holds its earlier %1 settings.").arg(QLatin1String(interface));
        return said + QStringLiteral(" The settings written before it were put back; the device holds its "
                                     "earlier %1 settings.")
                          .arg(QLatin1String(interface));
    }
    const auto quoted = [](const std::vector<std::string> &keys) {
        QStringList out;
        for (const std::string &key : keys)
            out << QLatin1Char('"') + text(key) + QLatin1Char('"');
        return out.join(QStringLiteral(", "));
    };
    if (!result.notRestored.empty())
        said += QStringLiteral(" Putting back the settings written before it failed for %1.")
                    .arg(quoted(result.notRestored));
    // A value that was never read is not written back as a guess.
    if (!result.unknownBefore.empty())
        said += QStringLiteral(" %1 could not be put back: its earlier value was not read from the device.")
                    .arg(quoted(result.unknownBefore));
    return said + QStringLiteral(" The device holds part of the new %1 settings. Check them before applying "
                                 "any network settings.")
                      .arg(QLatin1String(interface));
}

// Names each key whose read failed with the device's words; keys failed for
// the same words are named together (an unreachable device fails them all).
QString unreadText(const char *interface, const NetworkUnread &unread, QStringList &keys)
{
    keys.clear();
    QStringList reasons;
    QList<QStringList> named;
    for (const auto &[key, reason] : unread) {
        keys << text(key);
        const QString words = text(reason).trimmed();
        const int at = reasons.indexOf(words);
        if (at >= 0) {
            named[at] << QLatin1Char('"') + text(key) + QLatin1Char('"');
            continue;
        }
        reasons << words;
        named << QStringList{QLatin1Char('"') + text(key) + QLatin1Char('"')};
    }
    QStringList said;
    for (int i = 0; i < reasons.size(); ++i)
        said << QStringLiteral("The %1 setting%2 %3 could not be read from the device: %4.")
                    .arg(QLatin1String(interface), named[i].size() > 1 ? QStringLiteral("s") : QString(),
                         named[i].join(QStringLiteral(", ")), reasons[i]);
    return said.join(QLatin1Char(' '));
}

// The write sends every key, so one whose value was not read would go out
// blank: nothing is written then.
QString unreadRefusal(const char *interface, const NetworkUnread &unread)
{
    QStringList keys;
    return unreadText(interface, unread, keys) +
           QStringLiteral(" A setting that was not read is never written back: no %1 setting has been written.")
               .arg(QLatin1String(interface));
}

} // namespace

// The address for `device` without a debug line (the apply operations stay
// silent for an unknown device).
static bool silentAddress(const Network &network, Network::zelvo_device_t device, std::string &host)
{
    if (device == Network::KORTU_DEVICE)
        host = network.kortuAddress().toStdString();
    else if (device == Network::RTCM_STATION_DEVICE)
        host = network.rtcmAddress().toStdString();
    else
        return false;
    return true;
}

void Network::getWLANstatus(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { getWLANstatus(device); }))
        return;
    readNetworkStatus(device, "getWLANstatus", &Worker::process_GetWiFiConfiguration, [this](Worker *w) {
        connect(w, &Worker::finished_GetWiFiConfiguration, this, &Network::emitSignal_GetWiFiConfiguration);
    });
}

void Network::getETHstatus(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { getETHstatus(device); }))
        return;
    readNetworkStatus(device, "getETHstatus", &Worker::process_GetETHConfiguration, [this](Worker *w) {
        connect(w, &Worker::finished_GetETHConfiguration, this, &Network::emitSignal_GetETHConfiguration);
    });
}

void Network::readNetworkStatus(zelvo_device_t device, const char *operation, void (Worker::*job)(),
                                const std::function<void(Worker *)> &connectResult)
{
    std::string host;
    if (!deviceAddress(device, operation, host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        restartAliveTimer();
        qDebug() << "TCP-connection for Network-Settings failed";
        return;
    }
    const std::string version = system.version(MAINTENANCE_TOOL);
    if (version == kVersionUnread) {
        emit signal_networkReadFailed(kVersionUnreadText);
        return;
    }
    if (!networkInterfaceIsNew(QString::fromStdString(version))) {
        emit signal_oldNetworkApproach();
        return;
    }
    startHeldJob(job, {{QStringLiteral("ip_module"), QString::fromStdString(host)}}, connectResult);
}

void Network::emitSignal_GetWiFiConfiguration(WifiInfo info, WifiConfiguration configuration,
                                               NetworkUnread unread)
{
    // Fields whose read failed arrive empty; the page shows them as unknown.
    m_wifiReadProblem = unreadText("WiFi", unread, m_wifiUnreadKeys);
    m_WiFiprofile = profileName(info.profile, kWifiProfileNames);
    m_WiFiconnectedSSID = text(info.ssid);
    m_WiFicurrentAddress = text(info.address);
    m_WiFicurrentNetmask = text(info.netmask);
    m_WiFisignalQuality = text(info.quality);
    m_WiFiConfigProfile = configuration.profile;
    m_WiFiConfigStaticSSID = text(configuration.apSsid);
    m_WiFiConfigStaticPsk = text(configuration.apPsk);
    m_WiFiConfigStaticAddress = text(configuration.staticAddress);
    m_WiFiConfigStaticNetmask = text(configuration.staticNetmask);
    m_knownwifiList.clear();
    for (const WifiClient &client : configuration.clients)
        if (!client.ssid.empty())
            m_knownwifiList << text(client.ssid);
    emit gotKnownWiFis(m_knownwifiList);
    emit gotWiFiConfiguration();
}

void Network::emitSignal_GetETHConfiguration(EthernetInfo info, EthernetConfiguration configuration,
                                              NetworkUnread unread)
{
    m_ethReadProblem = unreadText("Ethernet", unread, m_ethUnreadKeys);
    m_ETHprofile = profileName(info.profile, kEthernetProfileNames);
    m_ETHcurrentAddress = text(info.address);
    m_ETHcurrentNetmask = text(info.netmask);
    m_ETHlinkLocalAddress = text(info.linkLocalAddress);
    m_ETHConfigProfile = configuration.profile;
    m_ETHConfigStaticAddress = text(configuration.staticAddress);
    m_ETHConfigStaticNetmask = text(configuration.staticNetmask);
    emit gotETHConfiguration();
}

void Network::getScannedWiFis(zelvo_device_t device)
{
    std::string host;
    if (!deviceAddress(device, "getScannedWiFis", host)) {
        emit signal_ScanWiFisFailed();
        return;
    }
    startHeldJob(&Worker::process_ScanWiFis, {{QStringLiteral("ip_module"), QString::fromStdString(host)}},
                 [this](Worker *w) {
                     connect(w, &Worker::finished_ScanWiFis, this, &Network::emitSignal_ScannedWiFis);
                 });
}

void Network::emitSignal_ScannedWiFis(QStringList ssids, bool ok)
{
    // A failed scan keeps the list the page shows, so its entries still name
    // what they named.
    if (!ok) {
        emit signal_ScanWiFisFailed();
        return;
    }
    m_wifiList = ssids;
    emit gotScannedWiFis(m_wifiList);
}

void Network::applyWiFiConfiguration(zelvo_device_t device, int profile_group, QString APStaticSSID,
                                     QString APStaticPSK, QString APStaticIP, QString APStaticNetmask,
                                     int ScanWiFiComboBoxcurrentIndex, QString s_psk,
                                     int wifiAddDeletecurrentIndex)
{
    const auto stage = [&](NetworkConfiguration &network) -> QString {
        WifiConfiguration settings;
        NetworkUnread unread;
        if (!network.getWifiConfiguration(settings, unread))
            return unreadRefusal("WiFi", unread);
        const WifiConfiguration before = settings;
        // The page numbers the profiles as the device does: OFF, CLI_STATIC,
        // CLI_DHCP, AP_STATIC; any other choice keeps the profile read.
        if (profile_group >= WifiProfile::OFF && profile_group <= WifiProfile::AP_STATIC)
            settings.profile = WifiProfile::WifiProfile(profile_group);

        // The access point's fields must hold for the access-point profile;
        // the other profiles do not use them, so a field that does not hold
        // keeps what the device has.
        const bool accessPoint = settings.profile == WifiProfile::AP_STATIC;
        const struct {
            const QString &value;
            bool (*holds)(const QString &);
            std::string &target;
            const char *field;
            const char *rule;
        } fields[] = {
            {APStaticSSID, isSsid, settings.apSsid, "AP-static SSID", kSsidRule},
            {APStaticPSK, isWifiKey, settings.apPsk, "AP-static PSK", kKeyRule},
            {APStaticIP, isHostAddress, settings.staticAddress, "AP-static IP", kAddressRule},
            {APStaticNetmask, isNetmask, settings.staticNetmask, "AP-static Netmask", kNetmaskRule},
        };
        for (const auto &f : fields) {
            if (f.holds(f.value))
                f.target = f.value.toStdString();
            else if (accessPoint)
                return fieldRefusal(f.field, f.rule);
        }

        // Known networks. Add: the scanned network of entry index - 1 takes
        // its own slot when it is known already (a new key), else the first
        // free one. Delete: the known network of entry index - 1 of the
        // known list leaves its slot.
        const int index = ScanWiFiComboBoxcurrentIndex - 1;
        if (wifiAddDeletecurrentIndex == 1 && index >= 0 && index < m_wifiList.size()) {
            // A scan shows what the air holds; a name no device can join
            // is never stored.
            if (!isSsid(m_wifiList.at(index)))
                return QStringLiteral("The network \"%1\" cannot be added: an SSID has %2.")
                    .arg(m_wifiList.at(index), QLatin1String(kSsidRule));
            if (!isWifiKey(s_psk))
                return fieldRefusal("the key of the chosen network", kKeyRule);
            const std::string ssid = m_wifiList.at(index).toStdString();
            auto slot = std::find_if(settings.clients.begin(), settings.clients.end(),
                                     [&](const WifiClient &c) { return c.ssid == ssid; });
            if (slot == settings.clients.end())
                slot = std::find_if(settings.clients.begin(), settings.clients.end(),
                                    [](const WifiClient &c) { return c.ssid.empty(); });
            if (slot == settings.clients.end())
                return QStringLiteral("No free slot for another known network: all %1 are taken. "
                                      "Delete a known network first.")
                    .arg(WifiConfiguration::kClientSlots);
            slot->ssid = ssid;
            slot->psk = s_psk.toStdString();
        } else if (wifiAddDeletecurrentIndex == 2 && (index < 0 || index >= m_knownwifiList.size())) {
            return QStringLiteral("Choose a known network to delete");
        } else if (wifiAddDeletecurrentIndex == 2) {
            const std::string ssid = m_knownwifiList.at(index).toStdString();
            for (WifiClient &client : settings.clients) {
                if (client.ssid == ssid) {
                    client.ssid.clear();
                    client.psk.clear();
                    break;
                }
            }
        }
        NetworkWriteResult written;
        if (!network.setWifiConfiguration(settings, before, written))
            return writeRefusal("WiFi", written);
        return QString();
    };
    applyStagedNetwork(device, stage, &Worker::process_ApplyWiFiConfiguration,
                       &Worker::finished_ApplyWiFiConfiguration, &Network::emitSignal_ApplyWiFiConfiguration,
                       &Network::signal_setWifiConfigurationFailed);
}

void Network::applyEthConfiguration(zelvo_device_t device, int profile_group, QString ethStaticIp,
                                    QString ethStaticNetmask)
{
    const auto stage = [&](NetworkConfiguration &network) -> QString {
        EthernetConfiguration settings;
        NetworkUnread unread;
        if (!network.getEthernetConfiguration(settings, unread))
            return unreadRefusal("Ethernet", unread);
        const EthernetConfiguration before = settings;
        // OFF, DHCP, STATIC as the device numbers them; any other choice
        // keeps the profile read.
        if (profile_group >= EthernetProfile::OFF && profile_group <= EthernetProfile::STATIC)
            settings.profile = EthernetProfile::EthernetProfile(profile_group);
        // Only the static profile uses the static fields; for the others a
        // field that does not hold keeps what the device has.
        const bool isStatic = settings.profile == EthernetProfile::STATIC;
        if (isHostAddress(ethStaticIp))
            settings.staticAddress = ethStaticIp.toStdString();
        else if (isStatic)
            return fieldRefusal("Static IP", kAddressRule);
        if (isNetmask(ethStaticNetmask))
            settings.staticNetmask = ethStaticNetmask.toStdString();
        else if (isStatic)
            return fieldRefusal("Static Netmask", kNetmaskRule);
        NetworkWriteResult written;
        if (!network.setEthernetConfiguration(settings, before, written))
            return writeRefusal("Ethernet", written);
        return QString();
    };
    applyStagedNetwork(device, stage, &Worker::process_ApplyEthernetConfiguration,
                       &Worker::finished_ApplyEthernetConfiguration, &Network::emitSignal_ApplyEthernetConfiguration,
                       &Network::signal_setEthernetConfigurationFailed);
}

void Network::applyStagedNetwork(zelvo_device_t device, const std::function<QString(NetworkConfiguration &)> &stage,
                                 void (Worker::*applyJob)(), void (Worker::*applied)(bool),
                                 void (Network::*reportApplied)(bool), void (Network::*refused)())
{
    std::string host;
    if (!silentAddress(*this, device, host))
        return;
    KortuSystem system(host);
    // The page's busy indicator turns until it hears a result: a device that
    // does not answer is a failed apply.
    if (!system.testConnection()) {
        if (refusedUnsent()) {
            m_networkRefusal = notSentText(QStringLiteral("the device's network settings"));
            emit(this->*refused)();
            return;
        }
        (this->*reportApplied)(false);
        return;
    }
    // Older module software has no network interface to write to; software
    // whose version could not be read is not taken for older software.
    const std::string version = system.version(MAINTENANCE_TOOL);
    if (version == kVersionUnread) {
        m_networkRefusal = QStringLiteral("%1 Nothing has been written.").arg(kVersionUnreadText);
        emit(this->*refused)();
        return;
    }
    if (!networkInterfaceIsNew(QString::fromStdString(version))) {
        emit signal_oldNetworkApproach();
        return;
    }
    m_networkRefusal = stage(system.networkConfiguration);
    if (!m_networkRefusal.isEmpty()) {
        emit(this->*refused)();
        return;
    }
    startHeldJob(applyJob, {{QStringLiteral("ip_module"), QString::fromStdString(host)}},
                 [this, applied, reportApplied](Worker *w) { connect(w, applied, this, reportApplied); });
}

void Network::emitSignal_ApplyWiFiConfiguration(bool ok)
{
    if (ok)
        emit signal_ApplyWiFiConfigurationSucceeded();
    else
        emit signal_ApplyWiFiConfigurationFailed();
}

void Network::emitSignal_ApplyEthernetConfiguration(bool ok)
{
    if (ok)
        emit signal_ApplyEthernetConfigurationSucceeded();
    else
        emit signal_ApplyEthernetConfigurationFailed();
}

void Network::toogle_AP_mode()
{
    const QByteArray command = QByteArrayLiteral("CHANGE_AP_MODE:") + (m_AP_Enabled ? "1" : "0");
    DataFolder::writeLog(QStringLiteral("log_wifi_4G.txt"), "\n\n" + command + "\n");
    // The command goes out once the Wi-Fi status connection stands; the
    // state flips only when it was written. A refused connection reports
    // tcpConnectionFailed (connection_error) and leaves the state as it was.
    m_pendingApCommand = command;
    connect(m_wifiStatusSocket, &QTcpSocket::connected, this, &Network::connected_to_KORTU_for_WiFiStatus,
            Qt::UniqueConnection);
    openKeyword(m_wifiStatusSocket, m_kortuAddress);
}

void Network::connected_to_KORTU_for_WiFiStatus()
{
    const QByteArray command = m_pendingApCommand;
    m_pendingApCommand.clear();
    if (command.isEmpty())
        return;
    if (m_wifiStatusSocket->write(command) != command.size() || !m_wifiStatusSocket->flush()) {
        qDebug() << "toogle_AP_mode(): command not delivered";
        m_wifiStatusSocket->abort();
        return;
    }
    m_AP_Enabled = !m_AP_Enabled;
    emit status_AP_enabled(m_AP_Enabled);
    m_wifiStatusSocket->disconnectFromHost();
}
