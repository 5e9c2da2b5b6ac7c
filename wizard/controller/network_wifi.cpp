// Network settings: Wi-Fi and Ethernet reads through jobs, the staged writes
// on the GUI thread with their apply jobs, the Wi-Fi scan and the
// access-point toggle of older module software. Texts cross as UTF-8 both
// ways, so SSIDs in any script survive a read and an apply unchanged.

#include "network.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <array>

#include "datafolder.h"
#include "kortusystem.h"
#include "worker.h"

namespace
{

constexpr int kMinKeyChars = 6;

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
    readNetworkStatus(device, "getWLANstatus", &Worker::process_GetWiFiConfiguration, [this](Worker *w) {
        connect(w, &Worker::finished_GetWiFiConfiguration, this, &Network::emitSignal_GetWiFiConfiguration);
    });
}

void Network::getETHstatus(zelvo_device_t device)
{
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
    if (!networkInterfaceIsNew(QString::fromStdString(system.version(MAINTENANCE_TOOL)))) {
        emit signal_oldNetworkApproach();
        return;
    }
    startJob(job, {{QStringLiteral("ip_module"), QString::fromStdString(host)}}, connectResult);
}

void Network::emitSignal_GetWiFiConfiguration(WifiInfo info, WifiConfiguration configuration)
{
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

void Network::emitSignal_GetETHConfiguration(EthernetInfo info, EthernetConfiguration configuration)
{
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
    if (!deviceAddress(device, "getScannedWiFis", host))
        return;
    KortuSystem system(host);
    if (!system.testConnection())
        return;
    m_wifiList.clear();
    for (const WifiScanResult &result : system.networkConfiguration.scanWifi())
        m_wifiList << text(result.ssid);
    emit gotScannedWiFis(m_wifiList);
}

void Network::applyWiFiConfiguration(zelvo_device_t device, int profile_group, QString APStaticSSID,
                                     QString APStaticPSK, QString APStaticIP, QString APStaticNetmask,
                                     int ScanWiFiComboBoxcurrentIndex, QString s_psk,
                                     int wifiAddDeletecurrentIndex)
{
    const auto stage = [&](NetworkConfiguration &network) {
        WifiConfiguration settings;
        bool ok = network.getWifiConfiguration(settings);
        // The page numbers the profiles as the device does: OFF, CLI_STATIC,
        // CLI_DHCP, AP_STATIC; any other choice keeps the profile read.
        if (profile_group >= WifiProfile::OFF && profile_group <= WifiProfile::AP_STATIC)
            settings.profile = WifiProfile::WifiProfile(profile_group);

        // The access point's fields are required whatever the profile.
        if (!APStaticSSID.isEmpty())
            settings.apSsid = APStaticSSID.toStdString();
        else
            ok = false;
        if (APStaticPSK.size() >= kMinKeyChars)
            settings.apPsk = APStaticPSK.toStdString();
        else
            ok = false;
        if (!APStaticIP.isEmpty())
            settings.staticAddress = APStaticIP.toStdString();
        else
            ok = false;
        if (!APStaticNetmask.isEmpty())
            settings.staticNetmask = APStaticNetmask.toStdString();
        else
            ok = false;

        // Known networks: the scanned network the page points at is added to
        // the first free slot or removed from the first slot that holds it.
        const int scanIndex = ScanWiFiComboBoxcurrentIndex - 1;
        if (scanIndex >= 0 && scanIndex < m_wifiList.size()) {
            const std::string ssid = m_wifiList.at(scanIndex).toStdString();
            if (wifiAddDeletecurrentIndex == 1 && s_psk.size() >= kMinKeyChars) {
                for (WifiClient &client : settings.clients) {
                    if (client.ssid.empty()) {
                        client.ssid = ssid;
                        client.psk = s_psk.toStdString();
                        break;
                    }
                }
            } else if (wifiAddDeletecurrentIndex == 2) {
                for (WifiClient &client : settings.clients) {
                    if (client.ssid == ssid) {
                        client.ssid.clear();
                        client.psk.clear();
                        break;
                    }
                }
            }
        }
        return ok && network.setWifiConfiguration(settings);
    };
    applyStagedNetwork(device, stage, &Worker::process_ApplyWiFiConfiguration,
                       &Worker::finished_ApplyWiFiConfiguration, &Network::emitSignal_ApplyWiFiConfiguration,
                       &Network::signal_setWifiConfigurationFailed);
}

void Network::applyEthConfiguration(zelvo_device_t device, int profile_group, QString ethStaticIp,
                                    QString ethStaticNetmask)
{
    const auto stage = [&](NetworkConfiguration &network) {
        EthernetConfiguration settings;
        const bool ok = network.getEthernetConfiguration(settings);
        // OFF, DHCP, STATIC as the device numbers them; any other choice
        // keeps the profile read.
        if (profile_group >= EthernetProfile::OFF && profile_group <= EthernetProfile::STATIC)
            settings.profile = EthernetProfile::EthernetProfile(profile_group);
        if (ethStaticIp.isEmpty() || ethStaticNetmask.isEmpty())
            return false;
        settings.staticAddress = ethStaticIp.toStdString();
        settings.staticNetmask = ethStaticNetmask.toStdString();
        return ok && network.setEthernetConfiguration(settings);
    };
    applyStagedNetwork(device, stage, &Worker::process_ApplyEthernetConfiguration,
                       &Worker::finished_ApplyEthernetConfiguration, &Network::emitSignal_ApplyEthernetConfiguration,
                       &Network::signal_setEthernetConfigurationFailed);
}

void Network::applyStagedNetwork(zelvo_device_t device, const std::function<bool(NetworkConfiguration &)> &stage,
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
        (this->*reportApplied)(false);
        return;
    }
    if (!stage(system.networkConfiguration)) {
        emit(this->*refused)();
        return;
    }
    startJob(applyJob, {{QStringLiteral("ip_module"), QString::fromStdString(host)}},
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
    const QString logs = DataFolder::logs();
    if (!logs.isEmpty() && QDir().mkpath(logs)) {
        QFile log(logs + QStringLiteral("/log_wifi_4G.txt"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write("\n\n" + command + "\n");
    }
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
