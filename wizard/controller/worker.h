#pragma once
// Background job frame of the wizard: one Worker runs one job on a thread of
// its own and reports only through signals, which reach the requester queued
// on the GUI thread. Inputs arrive as named dynamic properties.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "jobtypes.h"
#include "network.h"

class QThread;

class Worker : public QObject
{
    Q_OBJECT

public:
    // A job body handed in by a higher layer (the KML conversion lives in the
    // files library, which this library must not include). It runs on the job
    // thread; the worker emits finished() after it returns, whatever happened.
    using Job = std::function<void(Worker &)>;
    // Name of the dynamic property that carries a Job.
    static constexpr const char *kJobProperty = "job";
    // A flag the requester sets when it goes away; a job that repeats device
    // calls (the attach loop) stops repeating then. Property "requester_gone".
    using GoneFlag = std::shared_ptr<std::atomic<bool>>;
    static constexpr const char *kGoneProperty = "requester_gone";
    // A flag the requester sets to end one attach job (a failed start, or a
    // new start of the same page): the job ends its attach call and stops
    // relaying. Property "attach_stop".
    static constexpr const char *kStopProperty = "attach_stop";

    Worker();

    // Registers by name the value types that jobs hand across threads, so
    // they can travel in queued signals. Safe to call more than once.
    static void registerMetaTypes();

    // The requester's part of a job: creates a thread and a worker (neither
    // with a parent), sets `inputs` as dynamic properties, moves the worker,
    // lets `connectResults` connect the result signals (before anything can be
    // emitted), wires the teardown (finished -> quit and deleteLater, thread
    // finished -> deleteLater), connects started() to `jobSlot` and starts the
    // thread with inherited priority. The caller keeps no pointer.
    static void start(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                      const std::function<void(Worker *)> &connectResults = {});

signals:
    void finished();
    void error(QString err);
    void gotLineCount(int);
    void currentlyProcLines(int);
    void gotUpdateOutput(QString);
    void gotTUKOutput(QString);
    void emitSendPercentageRawExchange(double);
    void emitFinished(bool);
    // Why a file of a download did not come whole (before emitFinished(false)).
    void emitDownloadProblem(QString);
    // A file of a download that the device ended as complete with no byte.
    void emitDownloadEmpty(QString);
    void emitDatasetName(QString);
    void emitSuccessStartTUK(bool);
    void gotTUKVersionOutput(QString, QString navmode);
    void tcpconnectionRTCMFailed();
    void finished_4G_Status(int status, int reception);
    void finished_CAN_status(QString);
    void finished_CAN_overview(QString);
    void finished_Pi_Temp(double);
    void finished_LTE_Recept(int);
    void finished_Get_Throttled(int);
    // The keys whose read failed come last, with the device's words.
    void finished_GetWiFiConfiguration(WifiInfo, WifiConfiguration, NetworkUnread = NetworkUnread());
    void finished_GetConnectionInfo(Network::TukStreamInfoWizard, Network::TukStreamInfoWizard,
                                    Network::TukStreamInfoWizard);
    void finished_GetETHConfiguration(EthernetInfo, EthernetConfiguration, NetworkUnread = NetworkUnread());
    void tcpconnectionUpdateFailed();
    void tcpconnectionTUKVersionFailed();
    void gotRTCMConnection(QString navmode);
    void emitprocessed_SIM_Settings(bool ok);
    // Before a false emitprocessed_SIM_Settings: the device's words for it.
    void refused_SIM_Settings(QString words);
    void emitprocessed_4GRestart(bool ok);
    // Bus speed, termination, bus mode, output, then whether speed and mode
    // were read as numbers.
    void finished_CANBusConfiguration(uint, bool, uint, bool, bool, bool);
    // Mask, offset, rate limit, then whether each of them was read as a number.
    void finished_CANSolutionConfiguration(qulonglong, uint, uint, bool, bool, bool);
    void finished_ApplyWiFiConfiguration(bool);
    void finished_ApplyEthernetConfiguration(bool);
    // SSIDs of a Wi-Fi scan in reply order; false when the scan failed.
    void finished_ScanWiFis(QStringList ssids, bool ok);
    // The station refused the calibration, with its reason.
    void calibrationRefused(QString reason);

public slots:
    // KML export of a recorded solution log; the conversion itself is the Job
    // in property "job", set up by the export object.
    void process_UBX_to_KML();
    // Any other job supplied through property "job".
    void runJob();

    // Device-status and settings jobs, and the update job (worker_status.cpp).
    void process_getting_4GStatus();
    void process_set_4GSim_Config();
    void restart_4G_Settings();
    void process_GetWiFiConfiguration();
    void process_GetETHConfiguration();
    void process_ApplyWiFiConfiguration();
    void process_ApplyEthernetConfiguration();
    void process_ScanWiFis();
    void process_GetCANBusConfiguration();
    void process_GetCANSolutionConfiguration();
    void process_GetSystemStatus();
    void process_GetConnectionInfo();
    void process_update_KORTU();

    // Version and station checks of the status line (worker_version.cpp).
    void get_TUKversion();
    void get_RTCMConn();

    // Positioning run (worker_run.cpp): start and attach to the software's
    // console, download a recording, calibrate a reference station.
    void thread_TUK_attaching();
    void thread_DataExchange();
    void process_RTCM_Calibration();

    // Output relays for streaming remote commands (called on the job thread).
    void updateCallback(std::string message);
    void updateCallback_RTCMCalib(std::string message);
    void updateCallback_TUK(std::string message);
};

Q_DECLARE_METATYPE(Worker::Job)
Q_DECLARE_METATYPE(Worker::GoneFlag)
