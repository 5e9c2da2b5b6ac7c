// Start and stop of the positioning software on the module, on the keyword
// path (older module software) and on the job path, the monitor program,
// and the jobs' result slots.

#include "network.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <iostream>

#include "configcall.h"
#include "datafolder.h"
#include "devicegate.h"
#include "kortusystem.h"
#include "recordingfollowup.h"
#include "secrets.h"
#include "worker.h"

namespace {

constexpr int kStopSettleMs = 200;
constexpr int kMonitorStopWaitMs = 3000;

void out(const char *text)
{
    std::cout << text << std::flush;
}

void say(bool ok, const char *success, const char *failure)
{
    out(ok ? success : failure);
}

constexpr int kKeywordStopWaitMs = 3000;

// Why the software could not be stopped, for the page's box, from the
// failed call's final message: the module's own words are a refusal, the
// client's own reasons ("ERROR: ...") say whether it got no answer or lost
// the connection.
QString stopFailureText(const std::string &message)
{
    const QString words = QString::fromStdString(message).trimmed();
    if (words.startsWith(QLatin1String("ERROR: No response from device")))
        return QStringLiteral("The module did not answer.");
    if (words.startsWith(QLatin1String(DeviceGate::kBusyRefusal)))
        return QStringLiteral("Another request to the module was still waiting for its answer: "
                              "the stop was not sent.");
    if (words.startsWith(QLatin1String("ERROR: ")))
        return QStringLiteral("The connection to the module was lost (%1).").arg(words.mid(7));
    return words.isEmpty() ? QStringLiteral("The module refused to stop it.")
                           : QStringLiteral("The module refused to stop it: ") + words;
}

// The option file a run started with, kept beside the editable one until the
// run's stop files it with the recordings: the editable file may be written
// again meanwhile (another run, a post-processing run).
QString runOptionFilePath()
{
    const QString configs = DataFolder::configs();
    return configs.isEmpty() ? QString() : configs + QStringLiteral("/ZELVO_run.conf");
}

// Keeps `source` as the option file of the run being started (private: it
// may hold credentials); an earlier run's copy goes in any case.
void keepRunOptionFile(const QString &source)
{
    QFile::remove(runOptionFilePath());
    QFile file(source);
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly) ||
        !DataFolder::writePrivate(runOptionFilePath(), file.readAll()))
        qWarning().noquote() << QStringLiteral("Cannot keep the run's option file ") + source;
}

// Copies the option file the run started with (or, for a run this program
// did not start, the editable one) into the run folder, replacing an older
// copy; it may hold credentials, so the copy is private from the start.
bool copyOptionFile(const QString &runFolder, bool runKnown)
{
    const QString path = runKnown ? runOptionFilePath() : DataFolder::optionFilePath();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("File does not exist: ") + path;
        return false;
    }
    const QString target = runFolder + QStringLiteral("/ZELVO.conf");
    if (!DataFolder::writePrivate(target, source.readAll())) {
        qWarning().noquote() << QStringLiteral("Cannot write ") + target;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- configuration step

void Network::send_ConfigFileToKORTU(zelvo_device_t device)
{
    std::string host;
    if (!deviceAddress(device, "send_ConfigFileToKORTU", host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for Send-Config failed";
        // The page waits for the configuration step's end; tell it.
        emit tcpConnectionFailed();
        return;
    }
    QDir().mkpath(DataFolder::configs());
    const QString own = DataFolder::path(QStringLiteral("/configs/ZELVO_KORTU.conf"));
    const bool fetched = system.tukConfiguration.readConfigFile(own.toStdString());
    if (QFileInfo::exists(own))
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (device == KORTU_DEVICE && fetched) {
        m_servicePath = true;
        emit configToKORTUisSended();
        return;
    }
    m_servicePath = false;
    openKeyword(m_configSocket, device == KORTU_DEVICE ? m_kortuAddress : m_rtcmAddress);
}

// ---------------------------------------------------------------- start

void Network::start_Zelvo_TUKSoftware_OnKORTU(int indexStartExecutable, bool flag_start_GUI, bool external_config,
                                              bool newConfigAPIApproach, bool CAN_enabled, bool save_raw,
                                              bool save_sol)
{
    Q_UNUSED(CAN_enabled)
    // The start may wait on the module with events processed; a second
    // press meanwhile must not start a second run inside the first.
    if (m_startBusy)
        return;
    m_startBusy = true;
    struct Release {
        bool &flag;
        ~Release() { flag = false; }
    } release{m_startBusy};

    m_startIndex = indexStartExecutable;
    const QString optionFile = DataFolder::optionFilePath();
    // The module runs on its own option file when none is sent: the job
    // fetches that one once the run has started.
    const bool sendsOptionFile = (!m_servicePath && !newConfigAPIApproach) || external_config;
    if (sendsOptionFile && !QFileInfo::exists(optionFile)) {
        // Every start ends in a result the page hears (after this call has
        // returned, as a job's result would come).
        qWarning().noquote() << QStringLiteral("File does not exist: ") + optionFile;
        m_startTookKeywordPath = false;
        const QString said = QStringLiteral("The option file %1 is missing: nothing was started.\n")
                                 .arg(QDir::toNativeSeparators(optionFile));
        QMetaObject::invokeMethod(
            this,
            [this, said] {
                attachedOutputTUK(said);
                gotSuccessStartTUK(false);
            },
            Qt::QueuedConnection);
        return;
    }
    KortuSystem system(kortuAddress().toStdString());
    m_moduleDataset.clear();
    m_runTaken = true;
    if (sendsOptionFile)
        keepRunOptionFile(optionFile);
    else
        QFile::remove(runOptionFilePath());
    if (!m_servicePath && !newConfigAPIApproach) {
        m_legacyStartCommand = QStringLiteral("STARTTUK:") + QString::number(indexStartExecutable) +
                               QStringLiteral(":") + QStringLiteral("-tp,") + QStringLiteral("2");
        m_startTookKeywordPath = true;
        out("Test setNavigationMode to UNMANAGED...");
        say(system.tukConfiguration.setNavigationMode(TukConfiguration::UNMANAGED), " success\r\n", "failure\r\n");
        // The command leaves when the connection is up, which is after the
        // mode above is set (the window turns while the mode is written).
        openKeyword(m_startSocket, m_kortuAddress, false);
    } else {
        m_startTookKeywordPath = false;
        openKeyword(m_startSocket, m_kortuAddress, false);
        QVariantHash inputs{{QStringLiteral("ip_kortu"), kortuAddress()},
                            {QStringLiteral("config_path_string"), optionFile},
                            {QStringLiteral("indexStartExecutable"), indexStartExecutable},
                            {QStringLiteral("external_config"), external_config},
                            {QStringLiteral("save_raw"), save_raw},
                            {QStringLiteral("save_sol"), save_sol},
                            {QStringLiteral("run_option_file"), runOptionFilePath()}};
        inputs.insert(QLatin1String(Worker::kGoneProperty), QVariant::fromValue<Worker::GoneFlag>(m_gone));
        // One attach job per controller: a new start ends the one before.
        if (m_attachStop)
            *m_attachStop = true;
        const Worker::GoneFlag stop = std::make_shared<std::atomic<bool>>(false);
        m_attachStop = stop;
        inputs.insert(QLatin1String(Worker::kStopProperty), QVariant::fromValue<Worker::GoneFlag>(stop));
        startJob(&Worker::thread_TUK_attaching, inputs, [this, stop, flag_start_GUI](Worker *w) {
            connect(w, &Worker::gotTUKOutput, this, &Network::attachedOutputTUK);
            connect(w, &Worker::emitDatasetName, this, &Network::gotdatasetName);
            // A failed start ends its job, and the monitor started for it
            // unless a newer start has taken over.
            connect(w, &Worker::emitSuccessStartTUK, this, [this, stop, flag_start_GUI](bool success) {
                if (!success) {
                    *stop = true;
                    if (flag_start_GUI && stop == m_attachStop && m_monitorProcess->state() != QProcess::NotRunning) {
                        m_monitorProcess->terminate();
                        m_monitorProcess->waitForFinished(kMonitorStopWaitMs);
                    }
                }
                gotSuccessStartTUK(success);
            });
        });
    }
    // One monitor: a start while it still runs leaves it running.
    if (flag_start_GUI && m_monitorProcess->state() == QProcess::NotRunning) {
        const QString appDir =
            m_options.applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_options.applicationDir;
        m_monitorProcess->setWorkingDirectory(appDir);
        m_monitorProcess->start(appDir + QStringLiteral("/bin/Zelvo_GUI.App"), QStringList());
    }
}

// ---------------------------------------------------------------- stop

int Network::stop_Zelvo_TUKSoftware_OnKORTU(bool flag_GUI_is_active, bool flag_EnableAutostart,
                                            bool newConfigAPIApproach, QString timestamp, bool flag_SaveRawData,
                                            bool flag_SaveSolution, int output_type)
{
    // The stop waits with events processed; a second press meanwhile must
    // not start a second stop inside the first.
    if (m_stopBusy)
        return 1;
    m_stopBusy = true;
    // What the mask still holds of the run's output is shown now, masked.
    if (m_runConsoleMask) {
        const std::string held = m_runConsoleMask->finish();
        if (!held.empty()) {
            m_consoleOutputTUK = QString::fromStdString(held);
            emit consoleOutputTUK(m_consoleOutputTUK);
        }
    }
    struct Release {
        bool &flag;
        ~Release() { flag = false; }
    } release{m_stopBusy};

    m_outputType = output_type;
    m_stopFailure.clear();
    KortuSystem system(kortuAddress().toStdString());
    const bool saving = flag_SaveRawData || flag_SaveSolution;
    // The download (or the word that there is none) begins once the stop's
    // own exchanges are over: the window turns while they are waited for,
    // and the page must hear the stop's result before the download's.
    std::function<void()> download;
    bool unmanaged = false;  // the module has confirmed the mode UNMANAGED
    // A stop that did not go through leaves everything of the run as it is
    // (monitor, console, files) and says why.
    const auto failed = [this](const QString &why) {
        m_stopFailure = why;
        qWarning().noquote() << QStringLiteral("The positioning software was not stopped: ") + why;
        return -1;
    };

    if (!m_servicePath && !newConfigAPIApproach) {
        // Keyword path: "STOPTUK" gets no reply, so the stop has ended only
        // once the module's service has taken the software out of its
        // managed mode; a module that no longer answers has not stopped.
        if (!sendStopWord())
            return failed(QStringLiteral("The connection to the module was lost: the stop was not sent."));
        std::string why;
        out("SetNavigationMode to UNMANAGED...");
        unmanaged = system.tukConfiguration.setNavigationMode(TukConfiguration::UNMANAGED, &why);
        say(unmanaged, " success\r\n", "failure\r\n");
        if (!unmanaged)
            return failed(stopFailureText(why));
        m_startSocket->close();
        // The run folder is named by the page's run stamp.
        const bool usable = !timestamp.isEmpty() && isPlainName(timestamp);
        if (!usable)
            qWarning() << "Run stamp is not a plain folder name; nothing is saved";
        const QString runFolder = DataFolder::runFolder(timestamp);
        if (saving && usable) {
            QDir().mkpath(runFolder);
            copyOptionFile(runFolder, m_runTaken);
        }
        gotdatasetName(timestamp);
        if (saving && usable) {
            const QString base = QStringLiteral("output_data/") + timestamp;
            m_recordingList.clear();
            if (flag_SaveRawData) {
                for (const char *name : {"/LOGrover0.ubx", "/LOGrover1.ubx", "/LOGrover2.ubx", "/LOGvrs.osr",
                                         "/LOGcan.ubx"})
                    m_recordingList << base + QLatin1String(name);
            }
            if (flag_SaveSolution)
                m_recordingList << base + QStringLiteral("/TUK_solution.bin");
            finishRecording(false);  // a download still running from an earlier stop
            m_recordingFolder = base;
            download = [this] { openKeyword(m_recordingSocket, m_kortuAddress); };
        } else if (saving) {
            download = [this] { reportNoDownload(); };
        }
    } else {
        delay_ms(kStopSettleMs);
        std::string why;
        if (!system.tukConfiguration.stopTUK(&why))
            return failed(stopFailureText(why));
        // The run is over: its console ends with it.
        if (m_attachStop)
            *m_attachStop = true;
        // A dataset name the module used before gets the next free folder
        // ("_2", "_3", ...): no run overwrites another run's files.
        if (saving && !m_moduleDataset.isEmpty()) {
            m_datasetname = DataFolder::freeRunStamp(m_moduleDataset);
            emit datasetNameNewApproach(m_datasetname);
        }
        const QString runFolder = DataFolder::outputData() + QLatin1Char('/') + m_datasetname;
        if (saving) {
            QDir().mkpath(runFolder);
            copyOptionFile(runFolder, m_runTaken);
            if (!m_moduleDataset.isEmpty()) {
                const QVariantHash inputs{{QStringLiteral("ip_kortu"), kortuAddress()},
                                          {QStringLiteral("outputdata_path_string"), runFolder},
                                          {QStringLiteral("save_raw"), flag_SaveRawData},
                                          {QStringLiteral("save_sol"), flag_SaveSolution},
                                          {QStringLiteral("datasetName"), m_moduleDataset}};
                const RecordingFollowUp::Run run{m_datasetname, output_type, m_runRateText};
                download = [this, inputs, run] {
                    startJob(&Worker::thread_DataExchange, inputs, [this, run](Worker *w) {
                        connect(w, &Worker::emitSendPercentageRawExchange, this,
                                &Network::slotSendPercentageRawExchange);
                        connect(w, &Worker::emitDownloadProblem, this, &Network::slotDownloadProblem);
                        connect(w, &Worker::emitDownloadEmpty, this, &Network::slotDownloadEmpty);
                        // The KML follows also when the page has gone meanwhile.
                        RecordingFollowUp::relayEnd(w, this, run);
                    });
                };
            } else {
                download = [this] { reportNoDownload(); };
            }
        }
    }

    // The software has stopped: the monitor that showed its run goes now
    // (not before, so it still shows a run that a failed stop left going).
    if (flag_GUI_is_active && m_monitorProcess->state() != QProcess::NotRunning) {
        m_monitorProcess->terminate();
        m_monitorProcess->waitForFinished(kMonitorStopWaitMs);
    }

    // Both paths: leave the module in the role and mode the user asked for.
    std::string role;
    system.roleConfiguration.getActiveRole(role);
    std::cout << "Current intalled Role: " << role << "\r\n" << std::flush;
    bool roleOk = true;
    if (role == "RTCM") {
        out("Set ActiveRole from RTCM to KORTU_WIZARD \r\n");
        std::string wizardRole = "KORTU_WIZARD";
        roleOk = system.roleConfiguration.ensureActiveRole(wizardRole);
        say(roleOk, " success\r\n", "failure \r\n");
    }
    if (flag_EnableAutostart) {
        out("Set navigation mode to Autostart\r\n");
        const bool modeOk = system.tukConfiguration.setNavigationMode(navigationModeForStartIndex(m_startIndex));
        const bool ntripOk = system.tukConfiguration.setNtripEnabled(true);
        say(roleOk && modeOk && ntripOk, " success\r\n", "failure \r\n");
    } else if (!unmanaged) {
        out("SetNavigationMode to UNMANAGED...");
        say(system.tukConfiguration.setNavigationMode(TukConfiguration::UNMANAGED), " success\r\n", "failure\r\n");
    }
    if (download)
        download();
    return 1;
}

// "STOPTUK" to the module's keyword server, on the start's connection while
// it stands, otherwise on a new one (the run was started by an earlier page,
// or its connection went); false when it could not be written. A controller
// that neither started nor took over a run this way has none to send it for.
bool Network::sendStopWord()
{
    if (m_startSocket->state() == QAbstractSocket::ConnectedState) {
        if (m_startSocket->write(QByteArrayLiteral("STOPTUK")) == 7 && m_startSocket->flush() &&
            m_startSocket->state() == QAbstractSocket::ConnectedState)
            return true;
        m_startSocket->abort();
    } else if (!m_startTookKeywordPath) {
        return true;
    }
    // Waited for with the window answering, as an exchange is.
    QTcpSocket stopSocket;
    stopSocket.connectToHost(m_kortuAddress, m_options.keywordPort);
    const auto wait = [&stopSocket] {
        QEventLoop loop;
        QTimer::singleShot(kKeywordStopWaitMs, &loop, &QEventLoop::quit);
        QObject::connect(&stopSocket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&stopSocket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        if (stopSocket.state() != QAbstractSocket::ConnectedState)
            loop.exec();
    };
    if (DeviceGate *gate = DeviceGate::instance())
        gate->pause(wait);
    else
        wait();
    if (stopSocket.state() != QAbstractSocket::ConnectedState)
        return false;
    const bool written = stopSocket.write(QByteArrayLiteral("STOPTUK")) == 7 && stopSocket.flush();
    stopSocket.disconnectFromHost();
    return written;
}

// ---------------------------------------------------------------- result slots

void Network::attachedOutputTUK(QString output)
{
    if (m_runConsoleMask) {
        output = QString::fromStdString(m_runConsoleMask->feed(output.toStdString()));
        if (output.isEmpty())
            return;
    }
    m_consoleOutputTUK = output;
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void Network::gotdatasetName(QString name)
{
    // The name becomes a folder and file names below "output_data".
    if (!isPlainName(name)) {
        qWarning() << "Dataset name from the module is not a plain name; ignored";
        name.clear();
    }
    m_datasetname = name;
    m_moduleDataset = name;
    emit datasetNameNewApproach(m_datasetname);
}

QVariantMap Network::runState() const
{
    return {{QStringLiteral("dataset"), m_moduleDataset},
            {QStringLiteral("servicePath"), m_servicePath},
            {QStringLiteral("keywordPath"), m_startTookKeywordPath},
            {QStringLiteral("startIndex"), m_startIndex}};
}

void Network::resumeRun(const QVariantMap &state)
{
    m_servicePath = state.value(QStringLiteral("servicePath")).toBool();
    m_startTookKeywordPath = state.value(QStringLiteral("keywordPath")).toBool();
    m_startIndex = state.value(QStringLiteral("startIndex")).toInt();
    m_runTaken = true;
    const QString name = state.value(QStringLiteral("dataset")).toString();
    if (!isPlainName(name))
        return;
    m_datasetname = name;
    m_moduleDataset = name;
    if (m_startTookKeywordPath)
        return;
    // Follow the run's console again (the job ends with the run's stop).
    if (m_attachStop)
        *m_attachStop = true;
    const Worker::GoneFlag stop = std::make_shared<std::atomic<bool>>(false);
    m_attachStop = stop;
    startJob(&Worker::thread_TUK_attaching,
             {{QStringLiteral("ip_kortu"), kortuAddress()},
              {QStringLiteral("attach_only"), true},
              {QLatin1String(Worker::kGoneProperty), QVariant::fromValue<Worker::GoneFlag>(m_gone)},
              {QLatin1String(Worker::kStopProperty), QVariant::fromValue<Worker::GoneFlag>(stop)}},
             [this](Worker *w) { connect(w, &Worker::gotTUKOutput, this, &Network::attachedOutputTUK); });
}

QString Network::setCorrectionStream(zelvo_device_t device, QString stream)
{
    std::string host;
    if (!deviceAddress(device, "setCorrectionStream", host))
        return QStringLiteral("No such device.");
    KortuSystem system(host);
    if (!reachable(system))
        return QStringLiteral("The module does not answer.");
    secrets::addCorrectionPath(stream.toStdString());
    m_runConsoleMask = std::make_shared<secrets::StreamMask>();
    // A refusal may quote the stream this one replaces: reading it first
    // makes its secrets known (a failed read changes nothing here).
    Attribute<std::string> replaced("ntripConfig");
    try {
        system.tukConfiguration.readAttribute(replaced);
    } catch (const std::exception &) {
    }
    Attribute<std::string> ntrip("ntripConfig");
    ntrip.setString(stream.toStdString());
    try {
        system.tukConfiguration.writeAttribute(ntrip);
        system.tukConfiguration.flushWriteCache();
    } catch (const kortu_call_exception &e) {
        if (deviceSilent(host))
            return QStringLiteral("The module does not answer.");
        // The module's words may repeat the stream's user or password.
        const QString reason = QString::fromStdString(secrets::mask(e.result.message));
        return reason.isEmpty() ? QStringLiteral("The module refused the correction stream.") : reason;
    } catch (const std::exception &) {
        if (deviceSilent(host))
            return QStringLiteral("The module does not answer.");
        return QStringLiteral("The module refused the correction stream.");
    }
    return QString();
}

void Network::gotSuccessStartTUK(bool success)
{
    m_b_success_StartTUK = success;
    emit success_StartTUK(m_b_success_StartTUK);
}

void Network::slotSendPercentageRawExchange(double fraction)
{
    m_percentage_RawExchange = float(fraction);
    emit sendPercentageRawExchange(m_percentage_RawExchange);
}

// A stop that asked for the recording but has nothing to fetch it by (no
// usable run name) still reports the end of a download, a failed one, so that
// a page waiting for it does not stay busy. Queued: the page hears it after
// the stop call has returned, as it would hear a real download's end.
void Network::reportNoDownload()
{
    qWarning() << "No recording to download: the run has no usable name";
    QMetaObject::invokeMethod(this, [this] { slotRawExchangeFinished(false); }, Qt::QueuedConnection);
}

void Network::slotDownloadProblem(QString problem)
{
    if (!m_downloadProblem.isEmpty())
        m_downloadProblem += QLatin1Char('\n');
    m_downloadProblem += problem;
}

// A file the device holds with no byte (an input that recorded nothing):
// fetched whole, and named to the page in one line.
void Network::slotDownloadEmpty(QString name)
{
    m_downloadEmpty +=
        m_downloadEmpty.isEmpty() ? QStringLiteral("Empty on the device: ") : QStringLiteral(", ");
    m_downloadEmpty += name;
}

void Network::slotRawExchangeFinished(bool success)
{
    m_success_raw_trans = success;
    emit transmission_RawData_completed(m_success_raw_trans);
    // Said with this download's end.
    m_downloadProblem.clear();
    m_downloadEmpty.clear();
}
