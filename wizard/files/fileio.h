#pragma once

#include <QDateTime>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "moduleprobe.h"

class QProcess;
class QTextDecoder;
class QTimer;

// The pages' file object: data folder, address table, the positioning
// software's option file (writers and the readers that pre-fill the pages),
// the local positioning run and the monitor start. One instance per page; it
// draws nothing, and the programs it started end with it.
class FileIO : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString kortu_ip_address MEMBER kortu_ip_address NOTIFY get_kortu_ip_address)
    Q_PROPERTY(QString rtcm_ip_address MEMBER rtcm_ip_address NOTIFY get_rtcm_ip_address)
    Q_PROPERTY(int start_executable MEMBER start_executable NOTIFY which_exe_should_started)
    Q_PROPERTY(QString consoleOutputTUK MEMBER m_consoleOutputTUK NOTIFY consoleOutputTUK)
    Q_PROPERTY(bool b_postprocessingAvailable MEMBER b_postprocessingAvailable NOTIFY postProcessingAvailable)
    Q_PROPERTY(QString wizard_version MEMBER wizard_version NOTIFY wizard_version_number_changed)
    Q_PROPERTY(QStringList RTCMExamplePaths MEMBER RTCMExamplePaths NOTIFY lastRTCMInputsChanged)
    Q_PROPERTY(QStringList SM1AttBaselineXY MEMBER SM1AttBaselineXY NOTIFY lastSM1XYAttBaseline)
    Q_PROPERTY(QStringList SM2AttBaselineXY MEMBER SM2AttBaselineXY NOTIFY lastSM2XYAttBaseline)
    Q_PROPERTY(QStringList SM3AttBaselineXY MEMBER SM3AttBaselineXY NOTIFY lastSM3XYAttBaseline)
    Q_PROPERTY(QStringList sl_IMU_body MEMBER sl_IMU_body NOTIFY get_lever_IMU_body)
    Q_PROPERTY(QStringList sl_LPS_body MEMBER sl_LPS_body NOTIFY get_lever_LPS_body)
    Q_PROPERTY(QStringList sl_CAM_body MEMBER sl_CAM_body NOTIFY get_lever_CAM_body)
    Q_PROPERTY(QStringList sl_LIDAR_body MEMBER sl_LIDAR_body NOTIFY get_lever_LIDAR_body)
    Q_PROPERTY(QStringList sl_ODO1_body MEMBER sl_ODO1_body NOTIFY get_lever_ODO1_body)
    Q_PROPERTY(QStringList sl_ODO2_body MEMBER sl_ODO2_body NOTIFY get_lever_ODO2_body)
    Q_PROPERTY(QString sCustomerCode MEMBER sCustomerCode NOTIFY lastCustomerCode)
    Q_PROPERTY(bool sUpVelocityLimitation MEMBER sUpVelocityLimitation NOTIFY lastUpVelocityLimitation)
    Q_PROPERTY(bool sHeadingVelMatch MEMBER sHeadingVelMatch NOTIFY lastHeadingVelMatch)
    Q_PROPERTY(int sOutputOptions MEMBER sOutputOptions NOTIFY lastOutputOptions)
    Q_PROPERTY(int sSolUpdate MEMBER sSolUpdate NOTIFY lastSolUpdate)
    Q_PROPERTY(bool sFlagLowLat MEMBER sFlagLowLat NOTIFY lastFlagLowLat)
    // Whether the local positioning software still runs; the post-processing
    // page exports its solution log only once it has ended.
    Q_PROPERTY(bool b_tukSoftwareRunning READ b_tukSoftwareRunning NOTIFY tukSoftwareRunningChanged)

public:
    explicit FileIO(QQuickItem* parent = nullptr);
    ~FileIO() override;

    // Seams for the programs' collaborators; the defaults are the real ones.
    void setModuleProbe(ModuleProbe probe);
    void setClock(std::function<QDateTime()> clock);
    // Folder holding "bin/Zelvo_GUI.App" and "bin/version.ver" (default: the
    // wizard's own application directory).
    void setApplicationDir(const QString& dir);

    // A local positioning software that ignores the request to terminate is
    // killed after this bound, so that nothing waits on it for ever.
    static constexpr int kTerminateBoundMs = 5000;

    bool b_tukSoftwareRunning() const;

    Q_INVOKABLE bool proofRTCMRegEx(QString rtcmInputStream);
    Q_INVOKABLE QString convertUrlToNativeFilePath(QUrl urlStylePath);

public slots:
    // Address table.
    void get_ip_address();
    void write_ip_address(QString ip_kortu, QString ip_rtcm);

    // Option-file writers: the run stamp, or "0" when refused or not written.
    QString save_TUK_configurations_for_KORTU(
        int att_dimensionality, QStringList input_stream_rovers, QString input_stream_refstation,
        int output_type_definition, QStringList serial_adresses_selected, QStringList RTCMExamplePaths_Global,
        double valueAX, double valueAY, double valueAZ, double valueBX, double valueBY, double valueBZ,
        double valueCX, double valueCY, double valueCZ, double ref_north_apriori, double ref_east_apriori,
        double ref_down_apriori, double ref_length_apriori, double f_ref_north_apriori_sigma,
        double f_ref_east_apriori_sigma, double f_ref_down_apriori_sigma, double f_ref_length_apriori_sigma,
        bool b_ref_north_apriori_active, bool b_ref_east_apriori_active, bool b_ref_down_apriori_active,
        bool b_ref_length_apriori_active, bool b_upvel_active, bool b_headvel_active, bool activated_FastFix,
        bool checkBoxSaveSol, bool checkBoxSaveRaw, bool check_CAN, bool checkBoxLowLatency,
        QString s_customer_code, QString s_update_rate, double imuX, double imuY, double imuZ, double lpsX,
        double lpsY, double lpsZ, double camX, double camY, double camZ, double lidarX, double lidarY,
        double lidarZ, double odoFX, double odoFY, double odoFZ, double odoRX, double odoRY, double odoRZ);

    QString save_TUK_configurations_for_PostProc(
        int att_dimensionality, QStringList input_streams, QStringList RTCMExamplePaths_Global,
        int output_type_definition, double valueAX, double valueAY, double valueAZ, double valueBX,
        double valueBY, double valueBZ, double valueCX, double valueCY, double valueCZ, double ref_north_apriori,
        double ref_east_apriori, double ref_down_apriori, double ref_length_apriori,
        double f_ref_north_apriori_sigma, double f_ref_east_apriori_sigma, double f_ref_down_apriori_sigma,
        double f_ref_length_apriori_sigma, bool b_ref_north_apriori_active, bool b_ref_east_apriori_active,
        bool b_ref_down_apriori_active, bool b_ref_length_apriori_active, bool b_upvel_active,
        bool b_headvel_active, bool check_Odo_USB, bool checkBoxSaveSol, bool check_CAN, QString s_customer_code,
        QString s_update_rate, double imuX, double imuY, double imuZ, double lpsX, double lpsY, double lpsZ,
        double camX, double camY, double camZ, double lidarX, double lidarY, double lidarZ, double odoFX,
        double odoFY, double odoFZ, double odoRX, double odoRY, double odoRZ);

    QString save_TUK_configurations_for_calibrating_RTCM(bool checkBoxSaveRaw, QString s_customer_code,
                                                         QString input_stream_refstation,
                                                         QStringList RTCMExamplePaths_Global);

    // Readers that pre-fill the pages.
    void get_lever_arms();
    void read_lastRTCMconfigurations();
    void readLastZelvoConf();
    void read_lastAttBaselineConfiguration();

    // Local positioning run, monitor and utilities.
    void start_Zelvo_TUK_Software();
    void kill_Zelvo_TUK_Software();
    void getPostprocessingStatus();
    void get_wizard_version_number();

signals:
    void get_kortu_ip_address(QString kortu_ip_address);
    void get_rtcm_ip_address(QString rtcm_ip_address);
    void no_file_exist();
    void no_admin_rights();
    // The address table could not keep the addresses of a save; they stand
    // until the wizard ends (IpTable::hold), and the wizard goes on.
    void ip_table_not_saved(QString path);
    void which_exe_should_started(int start_executable);
    void signalWrongDatasetSettings();

    void get_lever_IMU_body(QStringList sl_IMU_body);
    void get_lever_LPS_body(QStringList sl_LPS_body);
    void get_lever_CAM_body(QStringList sl_CAM_body);
    void get_lever_LIDAR_body(QStringList sl_LIDAR_body);
    void get_lever_ODO1_body(QStringList sl_ODO1_body);
    void get_lever_ODO2_body(QStringList sl_ODO2_body);
    void lastRTCMInputsChanged(QStringList RTCMExamplePaths);
    void lastSM1XYAttBaseline(QStringList SM1AttBaselineXY);
    void lastSM2XYAttBaseline(QStringList SM2AttBaselineXY);
    void lastSM3XYAttBaseline(QStringList SM3AttBaselineXY);
    void lastCustomerCode(QString sCustomerCode);
    void lastUpVelocityLimitation(bool sUpVelocityLimitation);
    void lastHeadingVelMatch(bool sHeadingVelMatch);
    void lastOutputOptions(int sOutputOptions);
    void lastSolUpdate(int sSolUpdate);
    void lastFlagLowLat(bool sFlagLowLat);
    void signalCanLastActiv();
    void signalUsbLastActiv();

    void consoleOutputTUK(QString consoleOutputTUK);
    void postProcessingAvailable(bool b_postprocessingAvailable);
    void wizard_version_number_changed(QString wizard_version);
    void tukSoftwareRunningChanged(bool b_tukSoftwareRunning);
    // The local positioning software did not start (missing, or not a
    // program that runs here); `reason` names it. Nothing runs then.
    void tukSoftwareNotStarted(QString reason);

private slots:
    void readOutput();

private:
    QString runStampNow() const;
    void setStartExecutable(int antennas);
    // Writes a run's option file and announces the executable for `antennas`;
    // `runFolder`, when given, is created before the write. Returns `stamp`, or
    // "0" when the file could not be written.
    QString writeRunOptions(const QString& stamp, const QString& content, int antennas,
                            const QString& runFolder = QString());
    QString applicationDir() const;

    QProcess* m_tukProcess = nullptr;
    QProcess* m_monitorProcess = nullptr;
    QTimer* m_terminateBound = nullptr;
    // Keeps a UTF-8 sequence that a chunk boundary cut in two.
    std::unique_ptr<QTextDecoder> m_consoleDecoder;
    ModuleProbe m_probe;
    std::function<QDateTime()> m_clock;
    QString m_applicationDir;

    QString kortu_ip_address;
    QString rtcm_ip_address;
    int start_executable = 0;
    QString m_consoleOutputTUK;
    bool b_postprocessingAvailable = false;
    QString wizard_version;
    QStringList RTCMExamplePaths, SM1AttBaselineXY, SM2AttBaselineXY, SM3AttBaselineXY;
    QStringList sl_IMU_body, sl_LPS_body, sl_CAM_body, sl_LIDAR_body, sl_ODO1_body, sl_ODO2_body;
    QString sCustomerCode;
    bool sUpVelocityLimitation = false;
    bool sHeadingVelMatch = false;
    int sOutputOptions = 0;
    int sSolUpdate = 0;
    bool sFlagLowLat = false;
};
