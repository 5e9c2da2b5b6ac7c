// Jobs of a positioning run through the remote-command service: start the
// positioning software and relay its console, download a recording, and
// calibrate a reference station.

#include "worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "kortucall.h"
#include "korturequest.h"
#include "kortusystem.h"
#include "partialdownload.h"
#include "wirenumbers.h"

namespace {

constexpr int kAttachRetryPauseMs = 1000;
constexpr int kGoneCheckSliceMs = 50;

TukConfiguration::recorder_mode_t recorderMode(bool raw, bool solution)
{
    if (raw && solution)
        return TukConfiguration::ALL;
    if (raw)
        return TukConfiguration::RAW;
    if (solution)
        return TukConfiguration::SOLUTION;
    return TukConfiguration::OFF;
}

// A failed exchange ended by its idle bound (the device sent nothing more),
// told by its words alone: a connection that could not be made is no silence.
bool wentQuiet(const std::string &reason)
{
    kortu_res_t result;
    result.connected = true;
    result.message = reason;
    return KortuRequest::isNoAnswer(result);
}

bool requesterGone(const Worker::GoneFlag &gone)
{
    return (gone && gone->load()) || QCoreApplication::closingDown();
}

}  // namespace

void Worker::thread_TUK_attaching()
{
    std::string dataset;
    const std::string host = property("ip_kortu").toString().toStdString();
    const std::string configPath = property("config_path_string").toString().toStdString();
    const int index = property("indexStartExecutable").toInt();
    const bool externalConfig = property("external_config").toBool();
    // A page that comes back to a run still going only follows its console.
    const bool attachOnly = property("attach_only").toBool();
    // Where the run's own option file goes when the module uses its own.
    const std::string runOptionFile = property("run_option_file").toString().toStdString();
    const auto navigation = Network::navigationModeForStartIndex(index);
    const auto recorder = recorderMode(property("save_raw").toBool(), property("save_sol").toBool());
    const GoneFlag gone = property(kGoneProperty).value<GoneFlag>();
    const GoneFlag stop = property(kStopProperty).value<GoneFlag>();
    auto ending = [&gone, &stop] { return requesterGone(gone) || (stop && stop->load()); };
    {
        KortuSystem system(host);
        TukConfiguration &tuk = system.tukConfiguration;
        bool started = attachOnly;
        if (!attachOnly) {
            try {
                tuk.setUseExternalConfig(externalConfig);
            } catch (...) {
                qDebug() << "Not supported function: setUseExternalConfig(bool externalConfig)";
            }
            auto start = [&] {
                return externalConfig ? tuk.startTUK(configPath, navigation, recorder, true, dataset)
                                      : tuk.startTUK(navigation, recorder, true, dataset);
            };
            started = start();
            if (!started)
                started = start();
            // Before the name is reported: the requester files this copy with the run.
            if (started && !externalConfig && !runOptionFile.empty() && !tuk.readConfigFile(runOptionFile))
                qWarning() << "The module did not hand out the run's option file";
            emit emitDatasetName(QString::fromStdString(dataset));
            emit emitSuccessStartTUK(started);
        }

        // Relay the console until an attach call ends successfully, the run
        // is stopped or nobody is left to show it. A failed call is followed
        // by a pause, so that a device that refuses at once does not keep
        // this thread spinning, and the console says once that it cannot
        // follow the run. Once the job is to end, the next chunk of output
        // ends the running call instead of reaching a console.
        bool toldFailure = false;
        while (started) {
            std::function<void()> abortHandle;
            const bool attached = tuk.attachToTUK(
                [this, &abortHandle, &ending](std::string message) {
                    if (!ending())
                        updateCallback_TUK(std::move(message));
                    else if (abortHandle)
                        abortHandle();
                },
                &abortHandle);
            abortHandle = nullptr;
            if (attached || ending())
                break;
            if (!toldFailure) {
                toldFailure = true;
                updateCallback_TUK("Cannot attach to the output of the sensor fusion on the module; trying again.\n");
            }
            for (int waited = 0; waited < kAttachRetryPauseMs && !ending(); waited += kGoneCheckSliceMs)
                QThread::msleep(kGoneCheckSliceMs);
            if (ending())
                break;
        }
    }
    emit finished();
}

void Worker::thread_DataExchange()
{
    const std::string host = property("ip_kortu").toString().toStdString();
    const QString folder = property("outputdata_path_string").toString();
    const QString name = property("datasetName").toString();
    const bool raw = property("save_raw").toBool();
    const bool solution = property("save_sol").toBool();
    {
        KortuSystem system(host);
        struct Item {
            const char *stream;
            QString path;
        };
        const std::vector<Item> all = {
            {"ARCHIVE", folder + QLatin1Char('/') + name + QStringLiteral(".zip")},
            {"LOGrover0.ubx", folder + QStringLiteral("/LOGrover0.ubx")},
            {"LOGrover1.ubx", folder + QStringLiteral("/LOGrover1.ubx")},
            {"LOGrover2.ubx", folder + QStringLiteral("/LOGrover2.ubx")},
            {"LOGvrs.osr", folder + QStringLiteral("/LOGvrs.osr")},
            {"LOGcan.ubx", folder + QStringLiteral("/LOGcan.ubx")},
            {"TUK_solution.bin", folder + QStringLiteral("/TUK_solution.bin")},
        };
        std::vector<Item> chosen;
        if (raw)
            chosen.insert(chosen.end(), all.begin(), all.begin() + 6);
        if (solution)
            chosen.push_back(all.back());
        if (!chosen.empty()) {
            // The name becomes a file name below the run folder.
            const bool plain = !name.isEmpty() && Network::isPlainName(name);
            bool allOk = plain;
            // A file ended by the idle bound: the module is asked once
            // whether it still answers. One that does was only slow to begin
            // that file (an archive that takes long to start) and is asked
            // for the next; one that does not has gone quiet, and the files
            // after it are not asked for, so that the user waits out one
            // bound, not one per file.
            bool quiet = false;
            double fraction = 0.0;
            const double step = 1.0 / double(chosen.size());
            for (size_t i = 0; i < chosen.size(); ++i) {
                const Item &item = chosen[i];
                const QString stream = QString::fromLatin1(item.stream);
                if (plain && quiet) {
                    emit emitDownloadProblem(stream + QStringLiteral(": not fetched: the module went quiet"));
                    allOk = false;
                } else if (plain) {
                    // Under its ".part" name until it came whole, so that a
                    // file cut short (a silent service, a full disk, the
                    // wizard closed meanwhile) never stands under its own.
                    const QString part = PartialDownload::partPath(item.path);
                    std::string reason;
                    bool ok = system.tukConfiguration.downloadDataset(name.toStdString(), item.stream,
                                                                      QFile::encodeName(part).toStdString(), reason);
                    // What the module ended as complete is whole, also with no
                    // byte: an input that recorded nothing leaves an empty file.
                    if (ok && PartialDownload::commit(part, item.path)) {
                        if (QFileInfo(item.path).size() == 0)
                            emit emitDownloadEmpty(stream);
                    } else if (ok) {
                        // Whole, but it cannot take its name (its folder went).
                        ok = false;
                        PartialDownload::abandon(part);
                        emit emitDownloadProblem(stream + QStringLiteral(": the file could not be stored"));
                    } else {
                        const bool endedOnBound = wentQuiet(reason);
                        quiet = endedOnBound && i + 1 < chosen.size() && !system.testConnection();
                        const qint64 bytes = QFileInfo(part).size();
                        const QString kept = PartialDownload::abandon(part);
                        QString said = endedOnBound ? QStringLiteral("the module went quiet")
                                             : QString::fromUtf8(reason.c_str()).simplified();
                        if (said.isEmpty())
                            said = QStringLiteral("the module sent no reason");
                        // What came of a file that stopped mid-way stays as ".part".
                        if (!kept.isEmpty())
                            said = QStringLiteral("stopped after %1 bytes (kept as %2): %3")
                                       .arg(bytes)
                                       .arg(QFileInfo(kept).fileName(), said);
                        else if (endedOnBound)
                            said = QStringLiteral("nothing came: ") + said;
                        emit emitDownloadProblem(stream + QStringLiteral(": ") + said);
                    }
                    allOk = ok && allOk;
                    // The bar shows what came: a file not fetched adds nothing.
                    if (ok)
                        fraction += step;
                }
                emit emitSendPercentageRawExchange(fraction);
            }
            emit emitFinished(allOk);
        }
    }
    emit finished();
}

namespace {

// Ends `request` once `stop` is set, from a thread of its own (the request
// blocks its caller, and a silent station sends nothing that would wake it);
// the thread is joined on every way out.
class AbortOnStop
{
public:
    AbortOnStop(const Worker::GoneFlag &stop, KortuRequest &request)
    {
        if (!stop)
            return;
        m_thread = std::thread([this, stop, &request] {
            while (!m_over.load()) {
                if (stop->load()) {
                    request.abort();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kGoneCheckSliceMs));
            }
        });
    }
    ~AbortOnStop()
    {
        m_over = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    AbortOnStop(const AbortOnStop &) = delete;
    AbortOnStop &operator=(const AbortOnStop &) = delete;

private:
    std::atomic<bool> m_over{false};
    std::thread m_thread;
};

}  // namespace

void Worker::process_RTCM_Calibration()
{
    const std::string host = property("ip_kortu").toString().toStdString();
    const GoneFlag stop = property(kStopProperty).value<GoneFlag>();
    {
        KortuSystem system(host);
        if (!system.testConnection()) {
            qDebug() << "TCP-connection for RTCM-Calibration failed";
        } else {
            const int epochs = property("epochs").toInt();
            const double errorLevel = property("error_level").toDouble();
            const bool fixed = property("b_fixed_mode").toBool();
            const bool externalConfig = property("external_config").toBool();
            system.tukConfiguration.setNtripEnabled(fixed);
            // The station's calibrate call, held here so that the page's Stop
            // ends it at once, also while the station is silent.
            KortuCall call = KortuCall("Navigation.RTCM.calibrate")
                                 .host(host, KortuSystem::kServicePort)
                                 .param("-epochs", wirenum::formatSigned(epochs))
                                 .param("-noise", wirenum::formatGeneral(errorLevel))
                                 .param("-fix", fixed ? "true" : "false")
                                 .param("-externalConfig", externalConfig ? "true" : "false");
            KortuRequest request(call);
            const auto relay = [this](std::string message) { updateCallback_RTCMCalib(std::move(message)); };
            kortu_res_t result;
            {
                AbortOnStop abortOnStop(stop, request);
                result = request.dispatchEvents(relay, relay);
            }
            // A stop the user asked for is no failure to report. A station
            // that fails says why; one whose response ends with no result has
            // gone away in the middle.
            if (!result.success && !(stop && stop->load()))
                emit calibrationRefused(result.message.empty()
                                            ? QStringLiteral("The station closed the connection.")
                                            : QString::fromStdString(result.message));
        }
    }
    emit finished();
}
