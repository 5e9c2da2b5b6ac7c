// Reference-station calibration with its stop (download of the raw logs and
// restart of the station's command service) and software updates of module
// and station, each run as a job whose output reaches the page's console.

#include "network.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include "datafolder.h"
#include "kortusystem.h"
#include "secrettext.h"
#include "worker.h"

namespace
{

struct CalibrationMode {
    int epochs;
    double errorLevel;
    bool fixedMode;
};

const char *const kStationRawFiles[] = {"/LOGrover0.ubx", "/LOGrover1.ubx", "/LOGrover2.ubx", "/LOGvrs.osr"};

} // namespace

void Network::startRTCMCalibonKORTU(int calib_mode, bool external_config)
{
    m_rtcmCalibFailure.clear();
    startMonitorProgram();
    const std::string host = rtcmAddress().toStdString();
    {
        KortuSystem system(host);
        if (!system.testConnection()) {
            qDebug() << "TCP-connection for RTCM-Calibration failed";
            calibrationNotStarted(QStringLiteral("The station could not be reached."));
            return;
        }
    }
    CalibrationMode mode;
    if (calib_mode == 1) {
        mode = {360, 1.0, true};
    } else if (calib_mode == 2) {
        mode = {180, 5.0, false};
    } else {
        qDebug() << "WRONG INPUT OF RTCM CALIBRATION MODE!";
        calibrationNotStarted(QStringLiteral("Unknown calibration mode."));
        return;
    }
    m_calibrationStop = std::make_shared<std::atomic<bool>>(false);
    startJob(&Worker::process_RTCM_Calibration,
             {{QStringLiteral("ip_kortu"), rtcmAddress()},
              {QLatin1String(Worker::kStopProperty), QVariant::fromValue<Worker::GoneFlag>(m_calibrationStop)},
              {QStringLiteral("epochs"), mode.epochs},
              {QStringLiteral("error_level"), mode.errorLevel},
              {QStringLiteral("b_fixed_mode"), mode.fixedMode},
              {QStringLiteral("external_config"), external_config}},
             [this](Worker *w) {
                 connect(w, &Worker::gotUpdateOutput, this, &Network::emitUpdateOutput);
                 connect(w, &Worker::calibrationRefused, this, &Network::emitCalibrationRefused);
                 connect(w, &Worker::finished, this, &Network::quit_RTCM_Calib);
             });
}

void Network::stopRTCMCalibonKORTU(QString timestamp, bool flag_SaveRawData)
{
    // The stop waits on the station with the window answering: a second
    // stop meanwhile does nothing, and the calibration's end, reported
    // meanwhile, reaches the page once the stop is over.
    if (m_stopBusy)
        return;
    m_stopBusy = true;
    struct Release {
        Network &n;
        ~Release()
        {
            n.m_stopBusy = false;
            if (n.m_calibrationEndHeld) {
                n.m_calibrationEndHeld = false;
                QMetaObject::invokeMethod(&n, &Network::quit_RTCM_Calib, Qt::QueuedConnection);
            }
        }
    } release{*this};
    // The calibration ends now, even on a station that has gone silent.
    if (m_calibrationStop)
        *m_calibrationStop = true;
    if (!flag_SaveRawData) {
        endCalibrationStop();
        return;
    }
    // The raw files belong in the calibration's own folder: without a plain
    // run name they would land in "output_data" itself (or outside it).
    if (timestamp.isEmpty() || !isPlainName(timestamp)) {
        qWarning() << "Calibration raw data not fetched: the run has no usable name";
        endCalibrationStop();
        reportNoDownload();
        return;
    }
    // The station keeps the raw data under its own name of the calibration;
    // only the local folder takes the next free name when the minute had one.
    const QString stationStamp = timestamp == m_calibrationStamp ? m_calibrationStationStamp : timestamp;
    m_recordingList.clear();
    for (const char *file : kStationRawFiles)
        m_recordingList << QStringLiteral("output_data/") + stationStamp + QLatin1String(file);
    m_recordingFolder = QStringLiteral("output_data/") + timestamp;
    // The folder is this calibration's from now on: a next one in the same
    // minute takes the next free name.
    QDir().mkpath(DataFolder::path(QLatin1Char('/') + m_recordingFolder));
    // The restart takes the station's services down; it waits until the
    // download has ended, whatever its result (or the controller goes).
    m_restartStationAfterDownload = true;
    connect(this, &Network::transmission_RawData_completed, this, &Network::restartStationAfterDownload,
            Qt::UniqueConnection);
    connect(m_recordingSocket, &QAbstractSocket::errorOccurred, this, &Network::stationDownloadLinkFailed,
            Qt::UniqueConnection);
    openKeyword(m_recordingSocket, m_rtcmAddress);
}

QString Network::newCalibrationStamp()
{
    m_calibrationStationStamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
    m_calibrationStamp = DataFolder::freeRunStamp(m_calibrationStationStamp);
    return m_calibrationStamp;
}

void Network::restartStationAfterDownload()
{
    if (!m_restartStationAfterDownload)
        return;
    m_restartStationAfterDownload = false;
    endCalibrationStop();
}

void Network::stationDownloadLinkFailed()
{
    // A download that ran has reported its end by now; this covers the one
    // that never started (the keyword server refused the connection).
    if (!m_recordingActive)
        restartStationAfterDownload();
}

Network::StationDownloadGuard::~StationDownloadGuard()
{
    Network &n = *owner;
    if (!n.m_restartStationAfterDownload)
        return;
    n.m_restartStationAfterDownload = false;
    // The download ends here without a report (there is nobody to hear it);
    // what has arrived of the file that was coming is still kept.
    n.m_recordingActive = false;
    n.m_recordingIdleTimer->stop();
    n.m_recordingEndTimer->stop();
    if (n.m_recordingFile) {
        n.m_recordingFile->write(n.m_recordingStream.feed(n.m_recordingSocket->readAll()));
        // A file that came whole takes its name, an empty one too; any
        // other stays ".part".
        if (n.m_recordingStream.endsWithWord()) {
            n.m_recordingFile->commit();
        } else {
            n.m_recordingFile->write(n.m_recordingStream.takeHeld());
            n.m_recordingFile->abandon();
        }
        n.m_recordingFile.reset();
    }
    n.restartStationCommandService();
}

void Network::startMonitorProgram()
{
    const QString folder = m_options.applicationDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                              : m_options.applicationDir;
    if (m_monitorProcess->state() != QProcess::NotRunning)
        return;
    m_monitorProcess->setWorkingDirectory(folder);
    m_monitorProcess->start(QStringLiteral("./bin/Zelvo_GUI.App"), QStringList());
}

void Network::stopMonitorProgram()
{
    if (m_monitorProcess->state() != QProcess::NotRunning)
        m_monitorProcess->terminate();
}

void Network::restartStationCommandService()
{
    m_rtcmStopFailure.clear();
    KortuSystem system(rtcmAddress().toStdString());
    if (!system.testConnection()) {
        qDebug() << "TCP-connection for COMMAND_SERVER restart failed";
        m_rtcmStopFailure = QStringLiteral("The station could not be reached.");
        return;
    }
    qDebug() << "COMMAND_SERVER is restarting ...";
    if (system.sysCommands.restart(RESTART_REBOOT)) {
        qDebug() << "COMMAND_SERVER restart succeeded!";
    } else {
        qDebug() << "COMMAND_SERVER restart failed!";
        m_rtcmStopFailure = QStringLiteral("The station did not restart its command service.");
    }
}

void Network::endCalibrationStop()
{
    restartStationCommandService();
    // A station left unrestarted is no finished stop: the page keeps Stop,
    // and the monitor keeps showing the station until the stop has ended.
    if (m_rtcmStopFailure.isEmpty()) {
        stopMonitorProgram();
        emit rtcmCalibStopped();
    } else {
        emit rtcmCalibStopFailed(m_rtcmStopFailure);
    }
}

void Network::calibrationNotStarted(const QString &reason)
{
    // Nothing runs: the monitor started for the calibration goes again, so
    // that the page is back where it was before the start.
    stopMonitorProgram();
    emitCalibrationRefused(reason);
    emit rtcmCalibNotStarted();
}

void Network::get_Updates_for_KORTUModule(int mode, zelvo_device_t device, QString path)
{
    std::string host;
    if (!deviceAddress(device, "get_Updates_for_KORTUModule", host))
        return;
    startJob(&Worker::process_update_KORTU,
             {{QStringLiteral("ip_module"), QString::fromStdString(host)},
              {QStringLiteral("module"), device == KORTU_DEVICE ? 0 : 1},
              {QStringLiteral("branch"), mode},
              {QStringLiteral("path"), path}},
             [this](Worker *w) {
                 connect(w, &Worker::gotUpdateOutput, this, &Network::emitUpdateOutput);
                 connect(w, &Worker::tcpconnectionUpdateFailed, this, &Network::emitTCPconnectionFailed);
                 connect(w, &Worker::error, this, &Network::emitUpdateFailed);
                 connect(w, &Worker::finished, this, &Network::emitSignalUpdateFinished);
             });
}

void Network::emitUpdateOutput(QString output)
{
    m_consoleOutputUpdate_KORTU = SecretText::mask(output);
    emit consoleOutputUpdate_KORTU(m_consoleOutputUpdate_KORTU);
}

void Network::quit_RTCM_Calib()
{
    if (m_stopBusy) {
        m_calibrationEndHeld = true;
        return;
    }
    emit rtcmCalibFinished();
}

void Network::emitCalibrationRefused(QString reason)
{
    m_rtcmCalibFailure =
        reason.isEmpty() ? QStringLiteral("The station gave no reason.") : SecretText::mask(reason);
    emit rtcmCalibFailed(m_rtcmCalibFailure);
}

void Network::emitSignalUpdateFinished()
{
    emit updateKORTUFinished();
}

void Network::emitUpdateFailed(QString reason)
{
    emit updateKORTUFailed(reason);
}

void Network::emitTCPconnectionFailed()
{
    emit tcpConnectionFailed();
}
