// Device-status and settings jobs and the update job. Each builds its own
// KortuSystem for "ip_module", tests the connection, runs its client calls,
// reports through signals and ends with finished() on every path. Jobs whose
// requester waits for a result (LTE status, write and restart, the network
// applies) report a failure when the device does not answer.

#include "devicewait.h"
#include "kortusystem.h"
#include "network.h"
#include "worker.h"

#include <QLoggingCategory>
#include <QString>

#include <limits>
#include <thread>

namespace
{

Q_LOGGING_CATEGORY(lcJobs, "zelvo.wizard.jobs")

std::string utf8Property(const QObject &o, const char *name)
{
    return o.property(name).toString().toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// What LteConfiguration reports for a state or a reception it could not read.
constexpr int kLteStatusUndetermined = 3;
constexpr int kReceptionUnknown = -1;
// Throttling flags that could not be read (the flags themselves are never negative).
constexpr int kThrottlingUnknown = -1;

// The connection test of a device job; writes `failureLine` when the device
// does not answer.
bool reachable(KortuSystem &system, const char *failureLine)
{
    if (system.testConnection())
        return true;
    qCDebug(lcJobs).noquote() << failureLine;
    return false;
}

} // namespace

bool DeviceReturnWait::run(const std::function<bool()> &answered) const
{
    const Clock::time_point deadline = now() + budget;
    while (now() < deadline) {
        if (answered())
            return true;
        if (sleep)
            sleep(pause);
        else
            std::this_thread::sleep_for(pause);
    }
    return false;
}

void Worker::process_getting_4GStatus()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    // A device that does not answer is an LTE state that cannot be determined,
    // with an unknown reception: the page hears that rather than nothing.
    int status = kLteStatusUndetermined;
    int reception = kReceptionUnknown;
    if (reachable(system, "TCP-connection for 4G-Status failed")) {
        status = system.lteConfiguration.getLastStatus();
        reception = system.lteConfiguration.getReception();
    }
    emit finished_4G_Status(status, reception);
    emit finished();
}

void Worker::process_set_4GSim_Config()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    LteConfiguration_t settings;
    settings.apn = utf8Property(*this, "apn");
    settings.dial = utf8Property(*this, "dialUP_Number");
    settings.user = utf8Property(*this, "username");
    settings.isppw = utf8Property(*this, "password");
    settings.pin = utf8Property(*this, "pin");
    // The page locks its controls until this result arrives, so an
    // unreachable device reports a failed write.
    const bool reached = reachable(system, "TCP-connection for SIM-Configuration failed");
    const bool written = reached && system.lteConfiguration.setLteConfiguration(settings);
    if (reached && !written)
        emit refused_SIM_Settings(QString::fromStdString(system.lteConfiguration.lastWriteFailure()));
    emit emitprocessed_SIM_Settings(written);
    emit finished();
}

void Worker::restart_4G_Settings()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    const bool restarted =
        reachable(system, "TCP-connection for 4G-Restart failed") && system.lteConfiguration.restart();
    emit emitprocessed_4GRestart(restarted);
    emit finished();
}

void Worker::process_GetWiFiConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for WiFi-Configuration failed")) {
        WifiInfo info;
        WifiConfiguration configuration;
        NetworkUnread unread;
        system.networkConfiguration.getWifiInformation(info, unread);
        system.networkConfiguration.getWifiConfiguration(configuration, unread);
        emit finished_GetWiFiConfiguration(info, configuration, unread);
    }
    emit finished();
}

void Worker::process_GetETHConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for Ethernet-Configuration failed")) {
        EthernetInfo info;
        EthernetConfiguration configuration;
        NetworkUnread unread;
        system.networkConfiguration.getEthernetInformation(info, unread);
        system.networkConfiguration.getEthernetConfiguration(configuration, unread);
        emit finished_GetETHConfiguration(info, configuration, unread);
    }
    emit finished();
}

// The page's busy indicator turns until the apply result arrives, so a device
// that went away since the settings were staged reports a failed apply.
void Worker::process_ApplyWiFiConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    emit finished_ApplyWiFiConfiguration(
        reachable(system, "TCP-connection for applying WiFi-Configuration failed") &&
        system.networkConfiguration.applyConfiguration());
    emit finished();
}

void Worker::process_ApplyEthernetConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    emit finished_ApplyEthernetConfiguration(
        reachable(system, "TCP-connection for applying Ethernet-Configuration failed") &&
        system.networkConfiguration.applyConfiguration());
    emit finished();
}

// A scan may take the device many seconds (up to the transfer bound when it
// stays silent), so it runs here rather than on the GUI thread; the page's
// busy indicator turns until this result, and a failed scan says so.
void Worker::process_ScanWiFis()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    QStringList ssids;
    std::vector<WifiScanResult> results;
    const bool scanned = reachable(system, "TCP-connection for the WiFi scan failed") &&
                         system.networkConfiguration.scanWifi(results);
    for (const WifiScanResult &result : results)
        ssids << fromUtf8(result.ssid);
    emit finished_ScanWiFis(ssids, scanned);
    emit finished();
}

void Worker::process_GetCANBusConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for CAN failed")) {
        CanBusConfiguration_t bus;
        system.canConfiguration.getBusConfiguration(bus);
        // A value not read (no answer, or no number) is handed on as unknown.
        const bool answered = system.canConfiguration.repliesOk();
        emit finished_CANBusConfiguration(bus.busSpeed, bus.terminationEnabled, bus.busMode,
                                          bus.outputEnable, answered && bus.busSpeedKnown,
                                          answered && bus.busModeKnown);
    }
    emit finished();
}

void Worker::process_GetCANSolutionConfiguration()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for CAN failed")) {
        CanSolutionConfiguration_t solution;
        system.canConfiguration.getSolutionConfiguration(solution);
        const bool answered = system.canConfiguration.repliesOk();
        emit finished_CANSolutionConfiguration(solution.enabledPackets, solution.canAddressOffset,
                                               solution.solutionRateLimit,
                                               answered && solution.enabledPacketsKnown,
                                               answered && solution.addressOffsetKnown,
                                               answered && solution.rateLimitKnown);
    }
    emit finished();
}

void Worker::process_GetSystemStatus()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for CAN failed")) {
        std::string status;
        std::string overview;
        system.canConfiguration.getCanStatus(status);
        system.canConfiguration.getCanOverview(overview);
        emit finished_CAN_status(fromUtf8(status));
        emit finished_CAN_overview(fromUtf8(overview));
        // A value that could not be read is handed on as unknown (NaN, -1),
        // never as a start value that would pass for a reading.
        double celsius = 0.0;
        if (!system.sysCommands.getPiJunctionTempCelsius(celsius))
            celsius = std::numeric_limits<double>::quiet_NaN();
        emit finished_Pi_Temp(celsius);
        emit finished_LTE_Recept(system.lteConfiguration.getReception());
        int throttled = 0;
        if (!system.sysCommands.getThrottled(throttled))
            throttled = kThrottlingUnknown;
        emit finished_Get_Throttled(throttled);
    }
    emit finished();
}

void Worker::process_GetConnectionInfo()
{
    KortuSystem system(utf8Property(*this, "ip_module"));
    if (reachable(system, "TCP-connection for process_GetConnectionInfo() failed")) {
        const int count = property("countAntennas").toInt();
        Network::TukStreamInfoWizard receivers[3];
        for (int k = 1; k <= 3 && k <= count; ++k) {
            TukStreamInfo stream;
            try {
                stream = system.tukConfiguration.getConnectionInfoTukId(k);
            } catch (...) {
                qCDebug(lcJobs).noquote() << "Not supported function: getConnectionInfoTukId()";
            }
            Network::TukStreamInfoWizard &r = receivers[k - 1];
            stream.tukId.read(r.tukId);
            r.designator = stream.designator.getString();
            r.serialNumber = stream.serialNumber.getString();
            r.stream = stream.stream.getString();
            r.inputFormat = stream.format.getString();
            r.inputType = stream.type.getString();
            r.dataReceived = stream.dataReceived.getString() == "true";
            r.antennaStatus = stream.antennaStatus.getString();
            stream.satellitesVisible.read(r.satellitesVisible);
            r.antennaPos = stream.antennaPos.getString();
        }
        emit finished_GetConnectionInfo(receivers[0], receivers[1], receivers[2]);
    }
    emit finished();
}

void Worker::process_update_KORTU()
{
    const std::string address = utf8Property(*this, "ip_module");
    const int module = property("module").toInt();
    const int branch = property("branch").toInt();
    const std::string path = utf8Property(*this, "path");
    KortuSystem system(address);
    if (!reachable(system, "TCP connection failed")) {
        emit gotUpdateOutput(module == 0
                                 ? QStringLiteral("\n** KORTU module not reachable over TCP/IP **\n")
                                 : QStringLiteral("\n** RTCM Basestation not reachable over TCP/IP **\n"));
        emit finished();
        return;
    }
    const auto relay = [this](std::string chunk) { updateCallback(std::move(chunk)); };
    kortu_res_t updated;
    if (branch == 0 || branch == 1) {
        const kortu_res_t subscribed = system.sysCommands.subscribeUpdateChannel(
            branch == 0 ? SysCommands::QX_AUTOMOTIVE_STABLE : SysCommands::QX_AUTOMOTIVE_UNSTABLE);
        if (!subscribed.success)
            qCDebug(lcJobs).noquote() << fromUtf8(subscribed.message);
        updated = system.sysCommands.update(relay);
    } else {
        qCDebug(lcJobs).noquote() << "Sideload-Update-->No change of update branch necessary";
        if (branch >= 2)
            updated = system.sysCommands.updateSideload(path, relay);
        else
            updated = system.sysCommands.update(relay);
    }
    // A refused update (the device's failure, or an update file that could
    // not be sent) restarts nothing: the requester hears the reason through
    // error() and there is no device to wait for.
    if (!updated.success) {
        const QString reason = updated.message.empty() ? QStringLiteral("the device gave no reason")
                                                       : fromUtf8(updated.message);
        qCDebug(lcJobs).noquote() << "Update failed:" << reason;
        emit error(reason);
        emit finished();
        return;
    }
    // The device restarts its services after an update; its version text on
    // the console tells the user it is back.
    DeviceReturnWait wait;
    wait.run([&] { return system.testConnection() && system.version(relay).success; });
    emit finished();
}
