#pragma once
// The wizard's page-facing device controller. Every page that touches a
// device creates its own instance (QML "Network" 1.0), so one controller
// lives as long as its page. Short device operations run on the GUI thread
// through the remote-command service, long ones as Worker jobs, and a few of
// older module software through the keyword command server (port 6010).
//
// The QML surface is grouped by role below; each role's implementation lives
// in its own network_<role>.cpp.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "jobtypes.h"
#include "lteconfiguration.h"
#include "partialdownload.h"
#include "receiverprobe.h"
#include "networkconfiguration.h"
#include "recordingstream.h"
#include "tukconfiguration.h"
#include "uploadreplies.h"

class QFile;
class QProcess;
class QTcpSocket;
class QTimer;
class Worker;
class KortuSystem;

// What the system fixes and a test may choose: the keyword server's port, the
// folder the monitor program is started from, and the idle bound of a
// recording download. Defaults are the system's values.
struct NetworkOptions {
    static constexpr quint16 kKeywordPort = 6010;
    static constexpr int kDownloadIdleMs = 30000;
    static constexpr int kEndWordQuietMs = 500;
    static constexpr int kKeywordReplyMs = 20000;

    quint16 keywordPort = kKeywordPort;
    // Empty: the wizard's application directory.
    QString applicationDir;
    // A recording download that receives nothing for this long ends as failed.
    int downloadIdleMs = kDownloadIdleMs;
    // A file's end word counts as its end once nothing follows it for this long.
    int endWordQuietMs = kEndWordQuietMs;
    // A keyword-server connection that does not stand within this long, and
    // an upload reply that does not come within this long, end as failed.
    int keywordReplyMs = kKeywordReplyMs;
};

namespace secrets {
class StreamMask;
}

class Network : public QQuickItem
{
    Q_OBJECT

    // ---- addresses, status
    Q_PROPERTY(QString tuk_version MEMBER m_tuk_version NOTIFY tuk_version_number_changed)
    Q_PROPERTY(QString kortu_tcp_status MEMBER m_kortu_tcp_status NOTIFY kortu_tcp_status_changed)
    Q_PROPERTY(QString rtcm_tcp_status MEMBER m_rtcm_tcp_status NOTIFY rtcm_tcp_status_changed)
    Q_PROPERTY(bool AustartActiv MEMBER m_AustartActiv NOTIFY signalAutostartEnabled)

    // ---- start, stop, recording
    Q_PROPERTY(QString consoleOutputTUK MEMBER m_consoleOutputTUK NOTIFY consoleOutputTUK)
    Q_PROPERTY(QString datasetname MEMBER m_datasetname NOTIFY datasetNameNewApproach)
    Q_PROPERTY(bool b_success_StartTUK MEMBER m_b_success_StartTUK NOTIFY success_StartTUK)
    Q_PROPERTY(float percentage_RawExchange MEMBER m_percentage_RawExchange NOTIFY sendPercentageRawExchange)
    Q_PROPERTY(bool success_raw_trans MEMBER m_success_raw_trans NOTIFY transmission_RawData_completed)
    // Why the last download failed, a line per file that did not come whole.
    Q_PROPERTY(QString downloadProblem MEMBER m_downloadProblem NOTIFY transmission_RawData_completed)
    // The files of the last download that came whole but empty, in one line
    // ("Empty on the device: LOGcan.ubx"), or empty; no failure.
    Q_PROPERTY(QString downloadEmpty MEMBER m_downloadEmpty NOTIFY transmission_RawData_completed)
    // Why the last stop did not go through (the module did not answer,
    // refused, or the connection was lost); empty after one that did.
    Q_PROPERTY(QString stopFailure MEMBER m_stopFailure)
    // The run's solution rate as the page shows it ("5", "55", "105"): the
    // KML export after the download uses it also when the page has gone.
    Q_PROPERTY(QString runRateText MEMBER m_runRateText)

    // ---- antenna information
    Q_PROPERTY(QList<QString> KORTU_IP_Port_List MEMBER m_KORTU_IP_Port_List NOTIFY kortu_antenna_list_changed)
    Q_PROPERTY(QString SerialNumber MEMBER m_SerialNumber NOTIFY found_serial_number)
    Q_PROPERTY(QString Status MEMBER m_Status NOTIFY tcpStatusChanged)
    Q_PROPERTY(QString antennaStatus1 MEMBER m_antennaStatus1)
    Q_PROPERTY(QString antennaStatus2 MEMBER m_antennaStatus2)
    Q_PROPERTY(QString antennaStatus3 MEMBER m_antennaStatus3)
    Q_PROPERTY(QString serialNumber1 MEMBER m_serialNumber1)
    Q_PROPERTY(QString serialNumber2 MEMBER m_serialNumber2)
    Q_PROPERTY(QString serialNumber3 MEMBER m_serialNumber3)
    Q_PROPERTY(QString designator1 MEMBER m_designator1)
    Q_PROPERTY(QString designator2 MEMBER m_designator2)
    Q_PROPERTY(QString designator3 MEMBER m_designator3)
    Q_PROPERTY(QString stream1 MEMBER m_stream1)
    Q_PROPERTY(QString stream2 MEMBER m_stream2)
    Q_PROPERTY(QString stream3 MEMBER m_stream3)
    Q_PROPERTY(QString inputFormat1 MEMBER m_inputFormat1)
    Q_PROPERTY(QString inputFormat2 MEMBER m_inputFormat2)
    Q_PROPERTY(QString inputFormat3 MEMBER m_inputFormat3)
    Q_PROPERTY(QString inputType1 MEMBER m_inputType1)
    Q_PROPERTY(QString inputType2 MEMBER m_inputType2)
    Q_PROPERTY(QString inputType3 MEMBER m_inputType3)
    Q_PROPERTY(int tukId1 MEMBER m_tukId1)
    Q_PROPERTY(int tukId2 MEMBER m_tukId2)
    Q_PROPERTY(int tukId3 MEMBER m_tukId3)
    Q_PROPERTY(bool dataReceived1 MEMBER m_dataReceived1)
    Q_PROPERTY(bool dataReceived2 MEMBER m_dataReceived2)
    Q_PROPERTY(bool dataReceived3 MEMBER m_dataReceived3)
    Q_PROPERTY(bool satellitesVisible1 MEMBER m_satellitesVisible1)
    Q_PROPERTY(bool satellitesVisible2 MEMBER m_satellitesVisible2)
    Q_PROPERTY(bool satellitesVisible3 MEMBER m_satellitesVisible3)

    // ---- network (Wi-Fi, Ethernet)
    Q_PROPERTY(QList<QString> wifiList MEMBER m_wifiList NOTIFY gotScannedWiFis)
    Q_PROPERTY(QList<QString> knownwifiList MEMBER m_knownwifiList NOTIFY gotKnownWiFis)
    Q_PROPERTY(QString WiFiconnectedSSID MEMBER m_WiFiconnectedSSID)
    Q_PROPERTY(QString WiFicurrentAddress MEMBER m_WiFicurrentAddress)
    Q_PROPERTY(QString WiFicurrentNetmask MEMBER m_WiFicurrentNetmask)
    Q_PROPERTY(QString WiFiprofile MEMBER m_WiFiprofile)
    Q_PROPERTY(QString WiFisignalQuality MEMBER m_WiFisignalQuality)
    Q_PROPERTY(int WiFiConfigProfile MEMBER m_WiFiConfigProfile)
    Q_PROPERTY(QString WiFiConfigStaticSSID MEMBER m_WiFiConfigStaticSSID)
    Q_PROPERTY(QString WiFiConfigStaticPsk MEMBER m_WiFiConfigStaticPsk)
    Q_PROPERTY(QString WiFiConfigStaticAddress MEMBER m_WiFiConfigStaticAddress)
    Q_PROPERTY(QString WiFiConfigStaticNetmask MEMBER m_WiFiConfigStaticNetmask)
    Q_PROPERTY(QString ETHcurrentAddress MEMBER m_ETHcurrentAddress)
    Q_PROPERTY(QString ETHcurrentNetmask MEMBER m_ETHcurrentNetmask)
    Q_PROPERTY(QString ETHlinkLocalAddress MEMBER m_ETHlinkLocalAddress)
    Q_PROPERTY(QString ETHprofile MEMBER m_ETHprofile)
    Q_PROPERTY(int ETHConfigProfile MEMBER m_ETHConfigProfile)
    Q_PROPERTY(QString ETHConfigStaticAddress MEMBER m_ETHConfigStaticAddress)
    Q_PROPERTY(QString ETHConfigStaticNetmask MEMBER m_ETHConfigStaticNetmask)
    // Why the last Wi-Fi or Ethernet write was refused (set before the
    // interface's ...ConfigurationFailed signal; empty after a write).
    Q_PROPERTY(QString networkRefusal MEMBER m_networkRefusal)
    // The Wi-Fi and Ethernet keys whose last read failed (unknown, never
    // empty settings), and the words that name them with the device's reasons.
    Q_PROPERTY(QStringList wifiUnreadKeys MEMBER m_wifiUnreadKeys NOTIFY gotWiFiConfiguration)
    Q_PROPERTY(QString wifiReadProblem MEMBER m_wifiReadProblem NOTIFY gotWiFiConfiguration)
    Q_PROPERTY(QStringList ethUnreadKeys MEMBER m_ethUnreadKeys NOTIFY gotETHConfiguration)
    Q_PROPERTY(QString ethReadProblem MEMBER m_ethReadProblem NOTIFY gotETHConfiguration)
    Q_PROPERTY(bool AP_Enabled MEMBER m_AP_Enabled NOTIFY status_AP_enabled)
    Q_PROPERTY(QString m_consoleOutput_SSID MEMBER m_wlanConsoleSsid NOTIFY consoleOutputWLAN_SSID)

    // ---- LTE and system status
    Q_PROPERTY(bool b_4G_Execution MEMBER m_b_4G_Execution NOTIFY deactivateWLANSettings)
    Q_PROPERTY(bool b_active_4GModule MEMBER m_b_active_4GModule NOTIFY active_4GModule)
    Q_PROPERTY(int i_lte_reception MEMBER m_i_lte_reception NOTIFY send_4GReception)
    Q_PROPERTY(QList<QString> m_4G_Username_PW MEMBER m_lteUsernamePw NOTIFY send_4G_Username_PW)
    Q_PROPERTY(QString m_4G_APN MEMBER m_lteApn NOTIFY send_4G_APN)
    Q_PROPERTY(QString m_4G_DialNumber MEMBER m_lteDialNumber NOTIFY send_4G_DialNumber)
    Q_PROPERTY(QString m_4G_Pin MEMBER m_ltePin NOTIFY send_4G_Pin)
    // The LTE keys ("apn", "dial", "user", "isppw", "pin") whose last read
    // failed: their values are unknown, never empty settings.
    Q_PROPERTY(QStringList lteUnreadKeys MEMBER m_lteUnreadKeys NOTIFY lteSettingsRead)
    Q_PROPERTY(QString temp_RPi MEMBER m_temp_RPi NOTIFY send_temp_RPi)
    Q_PROPERTY(QString CAN_status MEMBER m_CAN_status NOTIFY send_CAN_status)
    Q_PROPERTY(QString CAN_overview MEMBER m_CAN_overview NOTIFY send_CAN_overview)
    Q_PROPERTY(QString throttling_List MEMBER m_throttling_List NOTIFY throttling_occured)

    // ---- CAN
    Q_PROPERTY(quint64 enabledPackets MEMBER m_enabledPackets NOTIFY get_enabledPackets)
    Q_PROPERTY(QString canAddressOffset MEMBER m_canAddressOffset NOTIFY get_canAddressOffset)
    Q_PROPERTY(uint solution_rate MEMBER m_solution_rate NOTIFY get_solutionRate)
    Q_PROPERTY(uint busSpeed MEMBER m_busSpeed NOTIFY get_busSpeed)
    Q_PROPERTY(bool terminationEnabled MEMBER m_terminationEnabled NOTIFY get_terminationEnabled)
    Q_PROPERTY(uint busMode MEMBER m_busMode NOTIFY get_busMode)
    Q_PROPERTY(bool outputEnable MEMBER m_outputEnable NOTIFY get_outputEnable)
    // False while the module's value was not read as a number (shown "n/a", never written back).
    Q_PROPERTY(bool enabledPacketsKnown MEMBER m_enabledPacketsKnown NOTIFY get_enabledPackets)
    Q_PROPERTY(bool canAddressOffsetKnown MEMBER m_canAddressOffsetKnown NOTIFY get_canAddressOffset)
    Q_PROPERTY(bool solutionRateKnown MEMBER m_solutionRateKnown NOTIFY get_solutionRate)
    Q_PROPERTY(bool busSpeedKnown MEMBER m_busSpeedKnown NOTIFY get_busSpeed)
    Q_PROPERTY(bool busModeKnown MEMBER m_busModeKnown NOTIFY get_busMode)

    // ---- correction, solution, geometry
    Q_PROPERTY(QString RTCMExamplePath1 MEMBER m_RTCMExamplePath1)
    Q_PROPERTY(QString RTCMExamplePath2 MEMBER m_RTCMExamplePath2)
    Q_PROPERTY(QString RTCMExamplePath3 MEMBER m_RTCMExamplePath3)
    Q_PROPERTY(QList<QString> KortuGnss1BodyDimXYZ MEMBER m_KortuGnss1BodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuGnss2BodyDimXYZ MEMBER m_KortuGnss2BodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuGnss3BodyDimXYZ MEMBER m_KortuGnss3BodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuImuBodyDimXYZ MEMBER m_KortuImuBodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuLpsBodyDimXYZ MEMBER m_KortuLpsBodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuCamBodyDimXYZ MEMBER m_KortuCamBodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuLidarBodyDimXYZ MEMBER m_KortuLidarBodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuOdoRearBodyDimXYZ MEMBER m_KortuOdoRearBodyDimXYZ)
    Q_PROPERTY(QList<QString> KortuOdoFrontBodyDimXYZ MEMBER m_KortuOdoFrontBodyDimXYZ)

    // ---- calibration, updates
    Q_PROPERTY(QString consoleOutputUpdate_KORTU MEMBER m_consoleOutputUpdate_KORTU NOTIFY consoleOutputUpdate_KORTU)
    Q_PROPERTY(QString consoleOutputUpdate_RTCM MEMBER m_consoleOutputUpdate_RTCM NOTIFY consoleOutputUpdate_RTCM)
    Q_PROPERTY(QString rtcmCalibFailure MEMBER m_rtcmCalibFailure NOTIFY rtcmCalibFailed)
    Q_PROPERTY(QString rtcmStopFailure MEMBER m_rtcmStopFailure NOTIFY rtcmCalibStopFailed)

    // ---- the window's one action: true while it takes no input (a device
    // wait or an action's job is out); the page frame says so in words.
    Q_PROPERTY(bool deviceBusy READ deviceBusy NOTIFY deviceBusyChanged)

public:
    enum zelvo_device_t { KORTU_DEVICE = 0, RTCM_STATION_DEVICE = 1 };
    Q_ENUM(zelvo_device_t)

    enum zelvo_CANsolution_msg_t {
        RES_CODE = 0,
        WEEK_TOW = 1,
        WEEKINIT_TOWINIT = 2,
        POS_LLH = 3,
        POS_ECEF = 4,
        BASELINE_NED = 5,
        BASELINE_NED_STD = 6,
        VEL_NED = 7,
        VEL_NED_STD = 8,
        ACC_BODY = 9,
        ACC_BODY_STD = 10,
        ATT = 11,
        ATT_STD = 12,
        ACC_RTK = 13,
        TIMING_INFO = 14,
        GNSS_RECEPTION = 15,
        NUM_SAT = 16,
        LATENCY = 17
    };
    Q_ENUM(zelvo_CANsolution_msg_t)

    // One receiver input of the positioning software, as the stream
    // information job hands it over (copied in queued signals).
    struct TukStreamInfoWizard {
        int tukId = 0;
        std::string designator;
        std::string serialNumber;
        std::string stream;
        std::string inputFormat;
        std::string inputType;
        bool dataReceived = false;
        std::string antennaStatus;
        int satellitesVisible = 0;  // published as a flag: non-zero is true
        std::string antennaPos;     // not published
    };

    static constexpr int kProbeIntervalMs = 7000;
    static constexpr int kAliveIntervalMs = 2000;

    // The form QML creates: fixed ports, the wizard's application directory.
    explicit Network(QQuickItem *parent = nullptr);
    explicit Network(const NetworkOptions &options, QQuickItem *parent = nullptr);
    ~Network() override;

    // The throttling text shown for the board's throttling flags: empty when
    // none of bits 0..2 is set.
    static QString throttlingText(unsigned flags);
    static QString throttlingUnknownText();  // flags that could not be read

    // A name from a device or a page that becomes a folder or file name below
    // "output_data": one plain name ("" allowed), usable with ".zip" added.
    static bool isPlainName(const QString &name);
    // Navigation mode of a start index (4, 5, 6: one to three antennas).
    static TukConfiguration::navigation_mode_t navigationModeForStartIndex(int index);

    // Version gates on the module's maintenance-software version text: true
    // selects the newer way.
    static bool configurationInterfaceIsNew(const QString &maintenanceVersion);
    static bool networkInterfaceIsNew(const QString &maintenanceVersion);

    // Waits on the GUI thread while processing events (slices of <= 100 ms).
    void delay(int seconds);
    void delay_ms(int milliseconds);

    // Current addresses (dotted text; empty when unset).
    QString kortuAddress() const;
    QString rtcmAddress() const;

    // ---- addresses, status
    Q_INVOKABLE void set_KORTU_ip(QString ip);
    Q_INVOKABLE void set_RTCM_ip(QString ip);
    Q_INVOKABLE void getTukVersion();
    Q_INVOKABLE void proveTCPConnRTCM();
    Q_INVOKABLE bool exportDBCFile(Network::zelvo_device_t device, QString folder);

    // ---- start, stop, recording
    Q_INVOKABLE void send_ConfigFileToKORTU(Network::zelvo_device_t device);
    Q_INVOKABLE void start_Zelvo_TUKSoftware_OnKORTU(int indexStartExecutable, bool flag_start_GUI,
                                                     bool external_config, bool newConfigAPIApproach,
                                                     bool CAN_enabled, bool save_raw, bool save_sol);
    Q_INVOKABLE int stop_Zelvo_TUKSoftware_OnKORTU(bool flag_GUI_is_active, bool flag_EnableAutostart,
                                                   bool newConfigAPIApproach, QString timestamp,
                                                   bool flag_SaveRawData, bool flag_SaveSolution, int output_type);
    // What a page that comes back to a run still going needs to take it over
    // (the module's dataset name, the path and the start index), and the
    // take-over: a later stop stops that run and fetches its recordings.
    Q_INVOKABLE QVariantMap runState() const;
    Q_INVOKABLE void resumeRun(const QVariantMap &state);
    // Writes the run's correction stream; empty when the module took it, else
    // what it refused.
    Q_INVOKABLE QString setCorrectionStream(Network::zelvo_device_t device, QString stream);

    // ---- antenna information
    Q_INVOKABLE void get_KORTU_Antenna_Info(int count_antennas, Network::zelvo_device_t device);
    Q_INVOKABLE void getAntennaInfo_KORTU(int tcp_port_list_idx);

    // ---- network (Wi-Fi, Ethernet)
    Q_INVOKABLE void getWLANstatus(Network::zelvo_device_t device);
    Q_INVOKABLE void getETHstatus(Network::zelvo_device_t device);
    // Scans as a job: gotScannedWiFis, or signal_ScanWiFisFailed.
    Q_INVOKABLE void getScannedWiFis(Network::zelvo_device_t device);
    // ScanWiFiComboBoxcurrentIndex - 1 names the network meant: an entry of
    // wifiList to add (1), an entry of knownwifiList to delete (2).
    Q_INVOKABLE void applyWiFiConfiguration(Network::zelvo_device_t device, int profile_group, QString APStaticSSID,
                                            QString APStaticPSK, QString APStaticIP, QString APStaticNetmask,
                                            int ScanWiFiComboBoxcurrentIndex, QString s_psk,
                                            int wifiAddDeletecurrentIndex);
    Q_INVOKABLE void applyEthConfiguration(Network::zelvo_device_t device, int profile_group, QString ethStaticIp,
                                           QString ethStaticNetmask);
    Q_INVOKABLE void toogle_AP_mode();

    // ---- LTE and system status
    Q_INVOKABLE void get4Gstatus(Network::zelvo_device_t device);
    Q_INVOKABLE void get4GConfiguration(Network::zelvo_device_t device);
    Q_INVOKABLE void send4GConfig(Network::zelvo_device_t device, QString APN, QString DialUP_Number,
                                  QString Username, QString Password, QString Pin);
    Q_INVOKABLE void restart4G(Network::zelvo_device_t device);
    Q_INVOKABLE void getSystemStatus(Network::zelvo_device_t device);

    // ---- CAN (always the module)
    Q_INVOKABLE void getCANBusConfiguration();
    Q_INVOKABLE void setCANBusConfiguration(int busspeed_DropdownIndex, bool termination, bool output_enabled,
                                            int busMode);
    Q_INVOKABLE void getCANSolutionConfiguration();
    Q_INVOKABLE void setCANSolutionConfig_Element(Network::zelvo_CANsolution_msg_t msg);
    Q_INVOKABLE void unsetCANSolutionConfig_Element(Network::zelvo_CANsolution_msg_t msg);
    Q_INVOKABLE void setCANSolutionRate(bool b_highest_output_rate);
    Q_INVOKABLE bool setCANAddressOffset(QString offset);

    // ---- correction, solution, geometry
    Q_INVOKABLE void getLastRTCMCorrectionStream(Network::zelvo_device_t device);
    // False, with settingsWriteRefused, when the device did not take the path.
    Q_INVOKABLE bool setRtcmPaths(Network::zelvo_device_t device, QString rtcmInputPath, QString rtcmExamplePath1,
                                  QString rtcmExamplePath2, QString rtcmExamplePath3);
    // The two writes below check every number before anything is sent; false
    // when a value was refused, the device did not answer or the write failed.
    Q_INVOKABLE bool setTukSolutionSettings(Network::zelvo_device_t device, int outputMode, bool lowLatencyChecked,
                                            QString rate, bool odoCanChecked, bool odoUsbChecked,
                                            bool upVelActiveChecked, bool headVelActiveChecked,
                                            QString customerCode);
    Q_INVOKABLE void getGeometrieSettings(Network::zelvo_device_t device);
    Q_INVOKABLE bool setGeometrieSettings(Network::zelvo_device_t device, QString valueGnss1X, QString valueGnss1Y,
                                          QString valueGnss1Z, QString valueGnss2X, QString valueGnss2Y,
                                          QString valueGnss2Z, QString valueGnss3X, QString valueGnss3Y,
                                          QString valueGnss3Z, QString valueImuX, QString valueImuY,
                                          QString valueImuZ, QString valueLpsX, QString valueLpsY,
                                          QString valueLpsZ, QString valueCamX, QString valueCamY,
                                          QString valueCamZ, QString valueLidarX, QString valueLidarY,
                                          QString valueLidarZ, QString valueOdoFrontX, QString valueOdoFrontY,
                                          QString valueOdoFrontZ, QString valueOdoRearX, QString valueOdoRearY,
                                          QString valueOdoRearZ);

    // ---- calibration, updates
    Q_INVOKABLE void startRTCMCalibonKORTU(int calib_mode, bool external_config);
    Q_INVOKABLE void stopRTCMCalibonKORTU(QString timestamp, bool flag_SaveRawData);
    // The run stamp of a new calibration: the minute ("yyyyMMdd_HHmm"), with
    // "_2", "_3", ... when a run folder of that name exists already. The
    // station knows the calibration by the minute alone.
    Q_INVOKABLE QString newCalibrationStamp();
    Q_INVOKABLE void get_Updates_for_KORTUModule(int mode, Network::zelvo_device_t device, QString path);

public:
    bool deviceBusy() const;
    // Whether the last exchange of this thread was refused unsent because
    // another one was still out (said so, never taken for a silent device).
    static bool refusedUnsent();
    // The words for such a refusal, naming what was not written.
    static QString notSentText(const QString &what);

signals:
    void deviceBusyChanged(bool busy);
    // ---- addresses, status
    void tuk_version_number_changed(QString tuk_version);
    void kortu_tcp_status_changed(QString kortu_tcp_status);
    void rtcm_tcp_status_changed(QString rtcm_tcp_status);
    void signalAutostartEnabled(bool AustartActiv);
    void tcpConnectionFailed();
    void no_file_exist();
    void no_admin_rights();

    // ---- start, stop, recording
    void configToKORTUisSended();
    void consoleOutputTUK(QString consoleOutputTUK);
    void datasetNameNewApproach(QString datasetname);
    void success_StartTUK(bool b_success_StartTUK);
    void sendPercentageRawExchange(float percentage_RawExchange);
    void transmission_RawData_completed(bool success_raw_trans);

    // ---- antenna information
    void kortu_antenna_list_changed(QList<QString> KORTU_IP_Port_List);
    void found_serial_number(QString SerialNumber);
    void tcpStatusChanged(QString Status);
    void tcpSerialNumberNotFound();
    void signal_newConfigAPIApproach();
    void signalGetConnectionInfoFinished();

    // ---- network (Wi-Fi, Ethernet)
    void gotScannedWiFis(QList<QString> wifiList);
    void gotKnownWiFis(QList<QString> knownwifiList);
    void gotWiFiConfiguration();
    void gotETHConfiguration();
    void signal_setWifiConfigurationFailed();
    void signal_ApplyWiFiConfigurationSucceeded();
    void signal_ApplyWiFiConfigurationFailed();
    void signal_setEthernetConfigurationFailed();
    void signal_ApplyEthernetConfigurationSucceeded();
    void signal_ApplyEthernetConfigurationFailed();
    void signal_oldNetworkApproach();
    void signal_ScanWiFisFailed();
    // The device answered but its software version could not be read, so
    // whether it offers its network settings is not known.
    void signal_networkReadFailed(QString reason);
    void status_AP_enabled(bool AP_Enabled);
    void consoleOutputWLAN_SSID(QString m_consoleOutput_SSID);  // declared for the pages, never emitted
    void consoleOutputWLAN_PSK(QString psk);                    // declared for the pages, never emitted

    // ---- LTE and system status
    void send_4G_Username_PW(QList<QString> m_4G_Username_PW);
    void send_4G_APN(QString m_4G_APN);
    void send_4G_DialNumber(QString m_4G_DialNumber);
    void send_4G_Pin(QString m_4G_Pin);
    void lteSettingsRead();
    void active_4GModule(bool b_active_4GModule);
    void send_4GReception(int i_lte_reception);
    void deactivateWLANSettings(bool b_4G_Execution);
    void send_temp_RPi(QString temp_RPi);
    void send_CAN_status(QString CAN_status);
    void send_CAN_overview(QString CAN_overview);
    void throttling_occured(QString throttling_List);

    // ---- CAN
    void get_enabledPackets(quint64 enabledPackets);
    void get_canAddressOffset(QString canAddressOffset);
    void get_solutionRate(uint solution_rate);
    void get_busSpeed(uint busSpeed);
    void get_terminationEnabled(bool terminationEnabled);
    void get_busMode(uint busMode);
    void get_outputEnable(bool outputEnable);
    void get_CAN_input_ConfigList();  // declared for the pages, never emitted
    // A CAN write did not go through: which key, the module's words, and
    // whether the keys written before it were put back. A read follows.
    void canWriteRefused(QString reason);

    // ---- correction, solution, geometry
    void getcorrectionSettingsHistory();
    void signalKortuBodyDimsXYZAvail();
    // A solution-settings, geometry or correction-stream write did not happen
    // (the device refused it or did not answer), with a sentence for the page.
    void settingsWriteRefused(QString reason);

    // ---- calibration, updates
    void rtcmCalibFinished();
    // The station refused the calibration, with its reason; rtcmCalibFinished follows.
    void rtcmCalibFailed(QString rtcmCalibFailure);
    // The calibration could not begin (rtcmCalibFailed says why): no job runs
    // and the monitor started for it has been ended again.
    void rtcmCalibNotStarted();
    // The end of a calibration's stop: the station's command service was
    // restarted (after the raw data, when they were fetched), or not, with
    // the reason; a stop that failed so may be asked for again.
    void rtcmCalibStopped();
    void rtcmCalibStopFailed(QString rtcmStopFailure);
    void updateKORTUFinished();
    // The device refused the update (or its file could not be sent), with the
    // reason; updateKORTUFinished follows.
    void updateKORTUFailed(QString reason);
    void consoleOutputUpdate_KORTU(QString consoleOutputUpdate_KORTU);
    void consoleOutputUpdate_RTCM(QString consoleOutputUpdate_RTCM);  // declared for the pages, never emitted
    void updateRTCMStationFinished();                                 // declared for the pages, never emitted
    void connection_established();                                    // declared for the pages, never emitted

public slots:
    // Job results (queued from the job threads). Public so that the jobs'
    // signals can be connected from the job creators and from tests.

    // ---- addresses, status
    void emitTUKVersionOutput(QString version, QString navmode);
    void emitTCPconnectionTUKFailed();
    void emitSignalTUKVersionFinished();
    void emitGotRTCMConnection(QString navmode);
    void emitTCPconnectionRTCMFailed();

    // ---- start, stop, recording
    void attachedOutputTUK(QString output);
    void gotdatasetName(QString name);
    void gotSuccessStartTUK(bool success);
    void slotSendPercentageRawExchange(double fraction);
    void slotRawExchangeFinished(bool success);
    void slotDownloadProblem(QString problem);
    void slotDownloadEmpty(QString name);

    // ---- antenna information
    void emitSignal_GetConnectionInfo(Network::TukStreamInfoWizard a, Network::TukStreamInfoWizard b,
                                      Network::TukStreamInfoWizard c);

    // ---- network (Wi-Fi, Ethernet)
    void emitSignal_GetWiFiConfiguration(WifiInfo info, WifiConfiguration configuration,
                                         NetworkUnread unread = NetworkUnread());
    void emitSignal_GetETHConfiguration(EthernetInfo info, EthernetConfiguration configuration,
                                        NetworkUnread unread = NetworkUnread());
    void emitSignal_ApplyWiFiConfiguration(bool ok);
    void emitSignal_ApplyEthernetConfiguration(bool ok);
    void emitSignal_ScannedWiFis(QStringList ssids, bool ok);

    // ---- LTE and system status
    void emitSignal4GStatusFinished(int status, int reception);
    void processed_SIM_Settings(bool ok);
    void processed_4G_Restart(bool ok);
    void emitSignal_CAN_status(QString text);
    void emitSignal_CAN_overview(QString text);
    void emitSignal_Pi_Temp(double celsius);
    void emitSignal_LTE_Recept(int reception);
    void emitSignal_Get_Throttled(int flags);

    // ---- CAN
    void emitSignal_CANBusConfiguration(uint busSpeed, bool terminationEnabled, uint busMode, bool outputEnable,
                                        bool busSpeedKnown = true, bool busModeKnown = true);
    void emitSignal_CANSolutionConfiguration(qulonglong mask, uint addressOffset, uint rateLimit,
                                             bool maskKnown = true, bool offsetKnown = true,
                                             bool rateKnown = true);

    // ---- calibration, updates
    void emitUpdateOutput(QString output);
    void quit_RTCM_Calib();
    void emitCalibrationRefused(QString reason);
    void emitSignalUpdateFinished();
    void emitUpdateFailed(QString reason);
    void emitTCPconnectionFailed();

private slots:
    // ---- addresses, status: alive timer and keyword-socket errors
    void timeout_AliveKORTU();
    void connection_error(QAbstractSocket::SocketError error);

    // ---- start, stop, recording: keyword server dialogues
    void connected_to_KORTU_for_Config();
    void readResponseConfigKORTU();
    void connected_to_KORTU_for_StartTUK();
    void readResponseStartTUK_KORTU();
    void connected_to_KORTUModule_for_RawDataExchange();
    void read_Response_KORTUModule_for_RawDataExchange();
    void timeout_RawDataExchange();
    void timeout_RawDataFileEnd();
    void timeout_ConfigReply();

    // ---- antenna information: legacy probe
    void connected_to_KORTU_for_AntennaInfo();
    void read_Response_KORTUModule_for_AntennaInfo();
    void timeout_KORTU_Antenna_provement();
    // Asks the keyword server for receiver `index`'s relay on the link now standing.
    void listenToReceiver(int index);

    // ---- network: the access-point toggle's command once its connection stands
    void connected_to_KORTU_for_WiFiStatus();

    // ---- calibration: the station's command service restarts once the raw
    // logs' download has ended (or could not start)
    void restartStationAfterDownload();
    void stationDownloadLinkFailed();

protected:
    // ---- shared helpers for every role

    // The address for `device` as dotted text; false (after the debug line
    // operation + "(): Unknown device") for any other value.
    bool deviceAddress(zelvo_device_t device, const char *operation, std::string &host) const;
    // The connection test of an operation on the GUI thread. Once a test of a
    // device failed, the others of the same step (until the event loop turns)
    // fail at once: a page's steps never wait out one bound after another.
    bool reachable(KortuSystem &system);
    // Whether `host` gave no answer earlier in this step (its exchanges fail
    // at once until the step ends).
    static bool deviceSilent(const std::string &host);
    // A read that a timer, a socket or a job's result asks for while the
    // window waits on a device: `again` runs once the wait is over and true
    // comes back (the caller returns); false when nothing waits.
    bool putOffWhileWaiting(const std::function<void()> &again);
    // Restarts the alive timer (tcpConnectionFailed 2000 ms later).
    void restartAliveTimer();
    // Starts a job as every requester does (Worker::start); `connectResults`
    // connects the job's result signals to this controller.
    static void startJob(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                         const std::function<void(Worker *)> &connectResults);
    // The same for a job whose results a user's action (or the page's entry)
    // waits on: started inside one, it holds the window until it ends.
    static void startHeldJob(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                             const std::function<void(Worker *)> &connectResults);
    // Opens a keyword-server connection to `address` (abort first unless told
    // otherwise).
    void openKeyword(QTcpSocket *socket, const QHostAddress &address, bool abortFirst = true);

private:
    void construct();
    void readAddressTable();
    // Keyword-server helpers
    void sendKeyword(QTcpSocket *socket, const QByteArray &command);
    void requestRecording();
    void nextRecording();
    void recordingProblem(const QString &why);
    void recordingNotFetched(const QString &why = QString());
    void recordingFileCut(const QString &why);
    void completeRecordingFile();
    void finishRecording(bool success);
    void reportNoDownload();
    bool sendStopWord();
    bool writeRecording(const QByteArray &bytes);
    // The link of a download or an upload ended (error or close): false
    // when that is no failure (its dialogue had completed).
    bool recordingLinkEnded();
    bool uploadLinkEnded();
    // Called as the upload's or the download's connection is opened.
    void recordingOpening();
    void uploadOpening();
    bool sendOptionFile();
    void finishUpload(bool success);

    NetworkOptions m_options;

    // ---- addresses, status
    QHostAddress m_kortuAddress;
    QHostAddress m_rtcmAddress;
    QTimer *m_aliveTimer = nullptr;
    QString m_tuk_version;
    QString m_kortu_tcp_status;
    QString m_rtcm_tcp_status;
    bool m_AustartActiv = false;

    // ---- start, stop, recording
    QTcpSocket *m_configSocket = nullptr;     // option-file upload
    QTcpSocket *m_startSocket = nullptr;      // start and stop
    QTcpSocket *m_recordingSocket = nullptr;  // recording download
    QProcess *m_monitorProcess = nullptr;
    QTimer *m_recordingIdleTimer = nullptr;
    bool m_servicePath = false;      // the module's own option file came through the service
    bool m_startTookKeywordPath = false;
    bool m_stopBusy = false;         // a stop is inside its wait
    // The run's output may repeat a secret split across two pieces: masked
    // as one stream before the console shows it.
    std::shared_ptr<secrets::StreamMask> m_runConsoleMask;
    std::shared_ptr<secrets::StreamMask> m_startLineMask;  // the same for the keyword start's lines
    bool m_startBusy = false;        // a start is inside its wait
    bool m_calibrationEndHeld = false;  // the calibration ended while its stop waited
    // Set when this controller goes away (or the program quits): the attach
    // job stops retrying then.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    // Set to end the attach job of the latest start (one per controller).
    std::shared_ptr<std::atomic<bool>> m_attachStop;
    // Set by the calibration's stop to end the station's calibrate call.
    std::shared_ptr<std::atomic<bool>> m_calibrationStop;
    int m_startIndex = 0;
    QString m_moduleDataset;         // the module's name of the run's dataset
    bool m_runTaken = false;         // this controller started the run or took it over
    QStringList m_unreachableHosts;  // failed connection tests of this step
    int m_outputType = 0;
    QList<QString> m_recordingList;  // the files as the device names them
    int m_recordingIndex = 0;
    QString m_recordingFolder;       // "output_data/" + run stamp: where the files go
    QString m_calibrationStamp;         // the latest stamp of newCalibrationStamp()
    QString m_calibrationStationStamp;  // the station's name of that calibration
    QTimer *m_recordingEndTimer = nullptr;  // confirms a held end word
    QElapsedTimer m_recordingLastData;      // since the last bytes arrived
    RecordingStream m_recordingStream;
    // The file being fetched, under its ".part" name until it came whole.
    std::unique_ptr<PartialDownload::File> m_recordingFile;
    bool m_recordingActive = false;  // from the connection's opening to the download's end
    bool m_recordingFailed = false;  // a file of this download did not come whole
    qint64 m_recordingFileBytes = 0;  // of the file being fetched
    int m_recordingFetched = 0;  // files of this download that came whole: the bar shows them
    QHostAddress m_recordingAddress;  // where the download's links go (one per file)
    quint64 m_recordingLink = 0;      // the link now wanted; a queued opening of an older one is dropped
    QTimer *m_configReplyTimer = nullptr;  // the upload's idle bound
    bool m_uploadActive = false;
    qint64 m_uploadUnsent = 0;      // bytes of the file not yet taken by the module, at the last look
    UploadReplies m_uploadReplies;  // "READY", then "SUCCESS", wherever the reads split them
    QString m_legacyStartCommand;
    QString m_consoleOutputTUK;
    QString m_datasetname;
    bool m_b_success_StartTUK = false;
    float m_percentage_RawExchange = 0.0f;
    bool m_success_raw_trans = false;
    QString m_downloadProblem;
    QString m_downloadEmpty;
    QString m_stopFailure;
    QString m_runRateText;

    // ---- antenna information
    QTcpSocket *m_antennaSocket = nullptr;
    QTimer *m_probeTimer = nullptr;
    int m_antennaCount = 0;
    bool m_probeDataSeen = false;
    bool m_agcFound = false;
    quint16 m_agcValue = 0;
    QByteArray m_serialHeader;  // B5 62 02 FA
    QByteArray m_monHwHeader;   // B5 62 0A 09
    ReceiverProbeScanner m_probeScanner;
    // Each receiver's relay is read on a link of its own: the link that
    // carried one receiver's relay is closed before the next is asked for.
    QHostAddress m_probeAddress;
    quint64 m_probeLink = 0;    // the link now wanted; a queued opening of an older one is dropped
    bool m_probeLinkUsed = false;  // the link has carried a relay
    int m_probeAwaiting = -1;      // receiver asked for whose link is being opened
    QList<QString> m_KORTU_IP_Port_List;
    QString m_SerialNumber;
    QString m_Status;
    QString m_antennaStatus1, m_antennaStatus2, m_antennaStatus3;
    QString m_serialNumber1, m_serialNumber2, m_serialNumber3;
    QString m_designator1, m_designator2, m_designator3;
    QString m_stream1, m_stream2, m_stream3;
    QString m_inputFormat1, m_inputFormat2, m_inputFormat3;
    QString m_inputType1, m_inputType2, m_inputType3;
    int m_tukId1 = 0, m_tukId2 = 0, m_tukId3 = 0;
    bool m_dataReceived1 = true, m_dataReceived2 = true, m_dataReceived3 = true;
    bool m_satellitesVisible1 = true, m_satellitesVisible2 = true, m_satellitesVisible3 = true;

    // ---- network (Wi-Fi, Ethernet): what the two interfaces share
    // Reads the state and settings behind the network version gate with `job`.
    void readNetworkStatus(zelvo_device_t device, const char *operation, void (Worker::*job)(),
                           const std::function<void(Worker *)> &connectResult);
    // Stages settings on the device (`stage` reads, changes and writes them;
    // it returns why it refused, then `refused`), then runs `applyJob`, whose
    // `applied` result goes to `reportApplied`. An unreachable device is
    // reported as a failed apply.
    void applyStagedNetwork(zelvo_device_t device, const std::function<QString(NetworkConfiguration &)> &stage,
                            void (Worker::*applyJob)(), void (Worker::*applied)(bool),
                            void (Network::*reportApplied)(bool), void (Network::*refused)());
    QTcpSocket *m_wifiStatusSocket = nullptr;  // opened by the access-point toggle
    QByteArray m_pendingApCommand;             // sent once that connection stands
    QList<QString> m_wifiList;
    QList<QString> m_knownwifiList;
    QString m_WiFiconnectedSSID;
    QString m_WiFicurrentAddress;
    QString m_WiFicurrentNetmask;
    QString m_WiFiprofile;
    QString m_WiFisignalQuality;
    int m_WiFiConfigProfile = 0;
    QString m_WiFiConfigStaticSSID;
    QString m_WiFiConfigStaticPsk;
    QString m_WiFiConfigStaticAddress;
    QString m_WiFiConfigStaticNetmask;
    QString m_ETHcurrentAddress;
    QString m_ETHcurrentNetmask;
    QString m_ETHlinkLocalAddress;
    QString m_ETHprofile;
    int m_ETHConfigProfile = 0;
    QString m_ETHConfigStaticAddress;
    QString m_ETHConfigStaticNetmask;
    QString m_networkRefusal;
    QStringList m_wifiUnreadKeys;
    QString m_wifiReadProblem;
    QStringList m_ethUnreadKeys;
    QString m_ethReadProblem;
    bool m_AP_Enabled = false;
    QString m_wlanConsoleSsid;

    // ---- LTE and system status
    bool m_b_4G_Execution = false;
    bool m_b_active_4GModule = false;
    int m_i_lte_reception = 0;
    QList<QString> m_lteUsernamePw;
    QString m_lteApn;
    QString m_lteDialNumber;
    QString m_ltePin;
    QStringList m_lteUnreadKeys;
    QString m_lteWriteRefusal;  // the device's words for the running LTE write's refusal
    // Publishes a read of the LTE settings: the values read, and each key
    // that could not be read as unknown with its reason.
    void publishLteSettings(const LteConfiguration_t &settings,
                            const std::vector<std::pair<std::string, std::string>> &unread);
    QString m_temp_RPi;
    QString m_CAN_status;
    QString m_CAN_overview;
    QString m_throttling_List;
    bool m_statusJobRunning = false;  // a system-status job of this controller runs

    // ---- CAN
    quint64 m_canSolutionMask = 0;  // mirror of the module's solution mask
    bool m_canSolutionMaskRead = false;  // the mirror holds a mask read from the module
    quint64 m_enabledPackets = 0;
    QString m_canAddressOffset;
    uint m_solution_rate = 0;
    uint m_busSpeed = 0;
    bool m_terminationEnabled = false;
    uint m_busMode = 0;
    bool m_outputEnable = false;
    bool m_enabledPacketsKnown = false;
    bool m_canAddressOffsetKnown = false;
    bool m_solutionRateKnown = false;
    bool m_busSpeedKnown = false;
    bool m_busModeKnown = false;

    // ---- correction, solution, geometry
    std::unique_ptr<GeometrySettings> m_geometrySettings;
    QString m_RTCMExamplePath1;
    QString m_RTCMExamplePath2;
    QString m_RTCMExamplePath3;
    QList<QString> m_KortuGnss1BodyDimXYZ;
    QList<QString> m_KortuGnss2BodyDimXYZ;
    QList<QString> m_KortuGnss3BodyDimXYZ;
    QList<QString> m_KortuImuBodyDimXYZ;
    QList<QString> m_KortuLpsBodyDimXYZ;
    QList<QString> m_KortuCamBodyDimXYZ;
    QList<QString> m_KortuLidarBodyDimXYZ;
    QList<QString> m_KortuOdoRearBodyDimXYZ;
    QList<QString> m_KortuOdoFrontBodyDimXYZ;

    // ---- calibration, updates
    // The monitor program "./bin/Zelvo_GUI.App", started in and from the
    // application directory; terminated with the calibration's stop.
    void startMonitorProgram();
    void stopMonitorProgram();
    void restartStationCommandService();
    // Restarts the station's command service and reports the stop's end.
    void endCalibrationStop();
    // A calibration that cannot begin: said, and nothing left running.
    void calibrationNotStarted(const QString &reason);
    QString m_rtcmStopFailure;  // why the last restart failed, empty when it went out
    QString m_consoleOutputUpdate_KORTU;
    QString m_consoleOutputUpdate_RTCM;
    QString m_rtcmCalibFailure;
    bool m_restartStationAfterDownload = false;

    // Declared last, so that it goes first when the controller does (page
    // left, wizard closed): a station download still under way ends there
    // and the station's command service is restarted all the same.
    struct StationDownloadGuard {
        Network *owner;
        ~StationDownloadGuard();
    } m_stationDownloadGuard{this};
};

Q_DECLARE_METATYPE(Network::TukStreamInfoWizard)
