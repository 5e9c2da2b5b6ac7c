/*
 * Connects the wizard's pages to the option file, the address table and the local positioning
 * program. The run writers collect page values in a record, refuse line breaks, render the text
 * under a fresh run stamp and return that stamp, or "0" when they refuse. The readers parse the
 * files back and announce what they find through signals. A successful save also sets
 * start_executable, from which the start picks the program, so saving comes before starting. The
 * positioning program and its monitor are child processes that end with this object.
 */
#include "fileio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTimer>
#include <array>

#include "datafoldersetup.h"
#include "iptable.h"
#include "optionfile.h"
#include "optionreader.h"
#include "processend.h"
#include "secrets.h"
#include "textfile.h"

Q_LOGGING_CATEGORY(lcFileIO, "zelvo.wizard.files")

namespace {

// Paths that go into an option file or come out of one are secrets of this
// run from now on: the software that reads the file repeats them.
void learnPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        secrets::addCorrectionPath(path.toStdString());
}

}  // namespace

namespace {

// Returned in place of a run stamp when a save is refused or fails, so a caller has to compare the
// result with "0" before using it as a stamp.
const QString kRefused = QStringLiteral("0");

using Antennas = std::array<double, 9>;   // A, B, C: x, y, z each (cm)
using Nedl = std::array<double, 4>;       // north, east, down, length (m)
using NedlActive = std::array<bool, 4>;
using LeverArms = std::array<double, 18>; // IMU, LPS, camera, lidar, front and rear odometer: x, y, z each (cm)

// The live and the post-processing writer take these page values in the same
// order; one fill keeps their records from drifting apart.
void fillCommon(OptionFile::Common& v, int antennas, const QStringList& history, int outputType,
                const Antennas& antenna, const Nedl& apriori, const Nedl& sigma, const NedlActive& active,
                bool upVelocity, bool headingVelocity, bool odometry, bool saveSolution, bool can,
                const QString& customerCode, const QString& updateRate, const LeverArms& arms)
{
    v.antennas = antennas;
    v.history = history;
    v.outputType = outputType;
    // The nine values are flat, three per antenna: antenna B (i = 1) takes elements 3, 4 and 5.
    for (int i = 0; i < 3; ++i)
        v.antenna[i] = OptionFile::Vec3{antenna[3 * i], antenna[3 * i + 1], antenna[3 * i + 2]};
    // Slot i means the same quantity in all three arrays, in the order north, east, down, length.
    for (int i = 0; i < 4; ++i) {
        v.apriori[i] = apriori[i];
        v.aprioriSigma[i] = sigma[i];
        v.aprioriActive[i] = active[i];
    }
    v.upVelocity = upVelocity;
    v.headingVelocity = headingVelocity;
    v.odometry = odometry;
    v.saveSolution = saveSolution;
    v.can = can;
    v.customerCode = customerCode;
    v.updateRate = updateRate;
    // The order here must match the triples in LeverArms: lidar is i = 3 and takes arms[9] to
    // arms[11]. Exchanging two pointers would still compile and would swap the sensors' positions
    // in the file.
    OptionFile::Vec3* const sensors[] = {&v.imu, &v.lps, &v.cam, &v.lidar, &v.odoFront, &v.odoRear};
    for (int i = 0; i < 6; ++i)
        *sensors[i] = OptionFile::Vec3{arms[3 * i], arms[3 * i + 1], arms[3 * i + 2]};
}

// A value with a line break would smuggle its own setting into the file.
bool commonHasLineBreak(const OptionFile::Common& v)
{
    // Covers only the text values that fillCommon sets. Each writer has to check the streams,
    // serials or inputs it adds to its own record.
    return OptionFile::hasLineBreak(v.history) || OptionFile::hasLineBreak(v.customerCode) ||
           OptionFile::hasLineBreak(v.updateRate);
}

}  // namespace

// The probe and the clock start out as the real module probe and the system time; their setters
// can replace both. The decoder is created once and kept, because it carries state from one
// console chunk to the next.
FileIO::FileIO(QQuickItem* parent)
    : QQuickItem(parent),
      m_tukProcess(new QProcess(this)),
      m_monitorProcess(new QProcess(this)),
      m_consoleDecoder(QTextCodec::codecForName("UTF-8")->makeDecoder()),
      m_probe(kortuModuleProbe()),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    // Only standard output is connected. The start merges the error channel into it, so both kinds
    // of text arrive here.
    connect(m_tukProcess, &QProcess::readyReadStandardOutput, this, &FileIO::readOutput);
    connect(m_tukProcess, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
        // Starting -> Running is no change for the pages.
        if (state == QProcess::Starting)
            emit tukSoftwareRunningChanged(true);
        else if (state == QProcess::NotRunning) {
            // The program has ended, so the pending kill is called off; a timer left running could
            // otherwise hit a run started shortly afterwards.
            m_terminateBound->stop();
            emit tukSoftwareRunningChanged(false);
        }
    });
    // Backstop for kill_Zelvo_TUK_Software: a program that does not react to terminate() is killed
    // after kTerminateBoundMs. The lambda above already uses the timer, which works because the
    // process is not started within this constructor and so cannot change state before the timer
    // exists.
    m_terminateBound = new QTimer(this);
    m_terminateBound->setSingleShot(true);
    m_terminateBound->setInterval(kTerminateBoundMs);
    connect(m_terminateBound, &QTimer::timeout, this, [this] {
        if (m_tukProcess->state() != QProcess::NotRunning)
            m_tukProcess->kill();
    });
    connect(m_tukProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Crashes and read or write errors arrive here too. The end of a run is already reported
        // through stateChanged, so only a start that never succeeded needs this message.
        if (error != QProcess::FailedToStart)
            return;
        // There, but it does not run (not a program for this system, say): no
        // run, so no monitor either.
        m_monitorProcess->terminate();
        emit tukSoftwareNotStarted(QStringLiteral("The positioning program could not be started: ") +
                                   m_tukProcess->program());
    });
    // Runs before a page can call a reader, so the default files are normally there by then. It
    // reports nothing, which is why the methods below still check for their file.
    DataFolder::ensure();
}

// Leaving the page ends the programs its object started, the way the stop
// does: the local positioning software gets the chance to finish its
// solution log before anything kills it. The page does not wait for that.
FileIO::~FileIO()
{
    m_terminateBound->stop();
    for (QProcess* process : {m_tukProcess, m_monitorProcess}) {
        // Signals are cut first so that no handler runs on an object being destroyed. The parent
        // is removed next, since QObject would otherwise delete the child here, and deleting a
        // running QProcess kills it at once instead of letting it finish.
        process->disconnect(this);
        process->setParent(nullptr);
        endProcess(process, kTerminateBoundMs);
    }
}

// An empty probe is allowed: the live writer then treats the module as unreachable and refuses.
void FileIO::setModuleProbe(ModuleProbe probe) { m_probe = std::move(probe); }
// The clock must be callable, as runStampNow() calls it without a check.
void FileIO::setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
void FileIO::setApplicationDir(const QString& dir) { m_applicationDir = dir; }

QString FileIO::applicationDir() const
{
    return m_applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationDir;
}

// Two runs in the same minute get folders of their own.
QString FileIO::runStampNow() const { return DataFolder::freeRunStamp(OptionFile::runStamp(m_clock())); }

void FileIO::setStartExecutable(int antennas)
{
    // One, two or three antennas become 4, 5 or 6, the range that start_Zelvo_TUK_Software
    // accepts. Other counts give 0, for which no positioning program is started.
    start_executable = (antennas >= 1 && antennas <= 3) ? antennas + 3 : 0;
}

// ---------------------------------------------------------------- address table

void FileIO::get_ip_address()
{
    // A missing table is announced, but loading goes on, because an address held after a failed
    // save can still come from IpTable::load.
    const QString path = DataFolder::ipTablePath();
    if (!QFileInfo::exists(path))
        emit no_file_exist();
    // Every matching line announces its address, the last one wins; an
    // address that a failed save holds comes last.
    for (const IpTable::Entry& entry : IpTable::load(path)) {
        // Without a matching entry the member keeps its earlier address and no signal is sent for
        // it.
        if (entry.key == IpTable::Key::KortuModule) {
            kortu_ip_address = entry.address;
            emit get_kortu_ip_address(kortu_ip_address);
        } else {
            rtcm_ip_address = entry.address;
            emit get_rtcm_ip_address(rtcm_ip_address);
        }
    }
}

void FileIO::write_ip_address(QString ip_kortu, QString ip_rtcm)
{
    const QString path = DataFolder::ipTablePath();
    // Only a real address goes in: anything else would leave an entry that no
    // reader finds and no later dialog could correct.
    const QString kortu = IpTable::isIPv4(ip_kortu) ? ip_kortu : QString();
    const QString rtcm = IpTable::isIPv4(ip_rtcm) ? ip_rtcm : QString();
    // A null string marks "keep the existing entry" from here on, for the rewrite as well as for
    // the loop below. One bad address therefore does not stop the other from being saved.
    if (kortu.isNull())
        qCWarning(lcFileIO) << "Address table: module address is not an IPv4 address, entry kept";
    if (rtcm.isNull())
        qCWarning(lcFileIO) << "Address table: station address is not an IPv4 address, entry kept";

    // Asked once, before the write, because the write itself may create the file and change the
    // answer.
    const bool exists = QFileInfo::exists(path);
    if (!exists)
        emit no_file_exist();
    QByteArray table;
    // An existing table must be read before it is rewritten. If that read fails, the && skips the
    // write, so the table's other content is not replaced by a text built from nothing. A missing
    // table starts out empty.
    const bool saved =
        (!exists || TextFile::read(path, table)) && DataFolder::writePrivate(path, IpTable::rewrite(table, kortu, rtcm));
    // A table that cannot be kept does not end the wizard: the addresses the
    // user confirmed stand for the rest of this run.
    for (const auto& [key, address] : {std::pair{IpTable::Key::KortuModule, kortu},
                                       std::pair{IpTable::Key::RtcmStation, rtcm}}) {
        // A rejected address changes nothing: an address held from an earlier failed save stays
        // held.
        if (address.isNull())
            continue;
        // Once the file has the new address it is the source again and the held one has to go, or
        // it would keep overriding the file on later loads.
        if (saved)
            IpTable::release(key);
        else
            IpTable::hold(key, address);
    }
    if (!saved) {
        qCWarning(lcFileIO).noquote() << QStringLiteral("Address table not saved: ") + path;
        emit ip_table_not_saved(path);
    }
}

// ---------------------------------------------------------------- writers

QString FileIO::save_TUK_configurations_for_KORTU(
    int att_dimensionality, QStringList input_stream_rovers, QString input_stream_refstation,
    int output_type_definition, QStringList serial_adresses_selected, QStringList RTCMExamplePaths_Global,
    double valueAX, double valueAY, double valueAZ, double valueBX, double valueBY, double valueBZ, double valueCX,
    double valueCY, double valueCZ, double ref_north_apriori, double ref_east_apriori, double ref_down_apriori,
    double ref_length_apriori, double f_ref_north_apriori_sigma, double f_ref_east_apriori_sigma,
    double f_ref_down_apriori_sigma, double f_ref_length_apriori_sigma, bool b_ref_north_apriori_active,
    bool b_ref_east_apriori_active, bool b_ref_down_apriori_active, bool b_ref_length_apriori_active,
    bool b_upvel_active, bool b_headvel_active, bool activated_FastFix, bool checkBoxSaveSol, bool checkBoxSaveRaw,
    bool check_CAN, bool checkBoxLowLatency, QString s_customer_code, QString s_update_rate, double imuX,
    double imuY, double imuZ, double lpsX, double lpsY, double lpsZ, double camX, double camY, double camZ,
    double lidarX, double lidarY, double lidarZ, double odoFX, double odoFY, double odoFZ, double odoRX,
    double odoRY, double odoRZ)
{
    // Steps in order: fill the record, register its paths, check the texts, apply the value rules,
    // probe the module, write. A refusal before the write leaves both the option file and
    // start_executable as they were.
    OptionFile::Live v;
    fillCommon(v, att_dimensionality, RTCMExamplePaths_Global, output_type_definition,
               {valueAX, valueAY, valueAZ, valueBX, valueBY, valueBZ, valueCX, valueCY, valueCZ},
               {ref_north_apriori, ref_east_apriori, ref_down_apriori, ref_length_apriori},
               {f_ref_north_apriori_sigma, f_ref_east_apriori_sigma, f_ref_down_apriori_sigma,
                f_ref_length_apriori_sigma},
               {b_ref_north_apriori_active, b_ref_east_apriori_active, b_ref_down_apriori_active,
                b_ref_length_apriori_active},
               b_upvel_active, b_headvel_active, activated_FastFix, checkBoxSaveSol, check_CAN, s_customer_code,
               s_update_rate,
               {imuX, imuY, imuZ, lpsX, lpsY, lpsZ, camX, camY, camZ, lidarX, lidarY, lidarZ, odoFX, odoFY, odoFZ,
                odoRX, odoRY, odoRZ});
    v.roverStreams = input_stream_rovers;
    v.correctionStream = input_stream_refstation;
    // Registered before the checks, so the paths count as secrets even when this save is refused.
    learnPaths(RTCMExamplePaths_Global + input_stream_rovers + QStringList{input_stream_refstation});
    v.serials = serial_adresses_selected;
    v.saveRaw = checkBoxSaveRaw;
    v.lowLatency = checkBoxLowLatency;

    // Refuses without a signal; the caller learns of it only from the returned "0". The texts are
    // checked here because liveContent puts them into a file made of lines.
    if (commonHasLineBreak(v) || OptionFile::hasLineBreak(v.roverStreams) ||
        OptionFile::hasLineBreak(v.correctionStream) || OptionFile::hasLineBreak(v.serials))
        return kRefused;

    // Has to stand after the last assignment to v and before liveContent, so that the rules see
    // the complete record and the file gets the adjusted values.
    OptionFile::applyValueRules(v, QStringLiteral("0"));

    // Refreshes kortu_ip_address, so the probe asks the module that the table names now. As a side
    // effect the pages receive the address signals again.
    get_ip_address();
    const ModuleProbeResult probe = m_probe ? m_probe(kortu_ip_address) : ModuleProbeResult::Unreachable;
    if (probe == ModuleProbeResult::Unreachable)
        return kRefused;

    // Drawn once and used for both the file content and the return value. A second call could fall
    // into the next minute and name a different run.
    const QString stamp = runStampNow();
    return writeRunOptions(stamp, OptionFile::liveContent(v, stamp, probe == ModuleProbeResult::OptionFileServed),
                           att_dimensionality);
}

QString FileIO::save_TUK_configurations_for_PostProc(
    int att_dimensionality, QStringList input_streams, QStringList RTCMExamplePaths_Global,
    int output_type_definition, double valueAX, double valueAY, double valueAZ, double valueBX, double valueBY,
    double valueBZ, double valueCX, double valueCY, double valueCZ, double ref_north_apriori,
    double ref_east_apriori, double ref_down_apriori, double ref_length_apriori, double f_ref_north_apriori_sigma,
    double f_ref_east_apriori_sigma, double f_ref_down_apriori_sigma, double f_ref_length_apriori_sigma,
    bool b_ref_north_apriori_active, bool b_ref_east_apriori_active, bool b_ref_down_apriori_active,
    bool b_ref_length_apriori_active, bool b_upvel_active, bool b_headvel_active, bool check_Odo_USB,
    bool checkBoxSaveSol, bool check_CAN, QString s_customer_code, QString s_update_rate, double imuX,
    double imuY, double imuZ, double lpsX, double lpsY, double lpsZ, double camX, double camY, double camZ,
    double lidarX, double lidarY, double lidarZ, double odoFX, double odoFY, double odoFZ, double odoRX,
    double odoRY, double odoRZ)
{
    // Follows the live writer, but without the address lookup and the probe: no module has to be
    // reachable for this save.
    OptionFile::PostProc v;
    fillCommon(v, att_dimensionality, RTCMExamplePaths_Global, output_type_definition,
               {valueAX, valueAY, valueAZ, valueBX, valueBY, valueBZ, valueCX, valueCY, valueCZ},
               {ref_north_apriori, ref_east_apriori, ref_down_apriori, ref_length_apriori},
               {f_ref_north_apriori_sigma, f_ref_east_apriori_sigma, f_ref_down_apriori_sigma,
                f_ref_length_apriori_sigma},
               {b_ref_north_apriori_active, b_ref_east_apriori_active, b_ref_down_apriori_active,
                b_ref_length_apriori_active},
               b_upvel_active, b_headvel_active, check_Odo_USB, checkBoxSaveSol, check_CAN, s_customer_code,
               s_update_rate,
               {imuX, imuY, imuZ, lpsX, lpsY, lpsZ, camX, camY, camZ, lidarX, lidarY, lidarZ, odoFX, odoFY, odoFZ,
                odoRX, odoRY, odoRZ});
    v.inputs = input_streams;
    learnPaths(RTCMExamplePaths_Global + input_streams);

    // Checked before the line breaks because it has its own signal: the page can tell an
    // incomplete data set from the other refusals, which also return "0".
    if (!OptionFile::postProcDataSetComplete(v)) {
        emit signalWrongDatasetSettings();
        return kRefused;
    }
    if (commonHasLineBreak(v) || OptionFile::hasLineBreak(v.inputs))
        return kRefused;

    OptionFile::applyValueRules(v, QStringLiteral("0"));
    // The same stamp names the run in the file, the folder for the solution and the return value,
    // so the three have to come from one call.
    const QString stamp = runStampNow();
    // The local run writes its solution there; it must exist before the start.
    return writeRunOptions(stamp, OptionFile::postProcContent(v, stamp), att_dimensionality,
                           checkBoxSaveSol ? DataFolder::runFolder(stamp) : QString());
}

// Last step of the live and the post-processing writer. The start is armed only after the file is
// written; if the write fails, start_executable keeps its earlier value and "0" is returned.
QString FileIO::writeRunOptions(const QString& stamp, const QString& content, int antennas, const QString& runFolder)
{
    const QString path = DataFolder::optionFilePath();
    // Only a notice: the write below creates the file.
    if (!QFileInfo::exists(path))
        emit no_file_exist();
    // An empty runFolder means that none is wanted, as for a live run or when the solution is not
    // saved.
    if (!runFolder.isEmpty() && !QFileInfo::exists(runFolder))
        QDir().mkpath(runFolder);
    if (!DataFolder::writePrivate(path, content.toUtf8())) {
        emit no_admin_rights();
        return kRefused;
    }
    setStartExecutable(antennas);
    emit which_exe_should_started(start_executable);
    return stamp;
}

QString FileIO::save_TUK_configurations_for_calibrating_RTCM(bool checkBoxSaveRaw, QString s_customer_code,
                                                             QString input_stream_refstation,
                                                             QStringList RTCMExamplePaths_Global)
{
    // Does not use writeRunOptions, because the choice of program does not depend on an antenna
    // count here and a missing option file is only logged, not signalled to the page.
    OptionFile::Calibration v;
    v.saveRaw = checkBoxSaveRaw;
    v.customerCode = s_customer_code;
    v.correctionStream = input_stream_refstation;
    v.history = RTCMExamplePaths_Global;
    learnPaths(RTCMExamplePaths_Global + QStringList{input_stream_refstation});
    if (OptionFile::hasLineBreak(v.customerCode) || OptionFile::hasLineBreak(v.correctionStream) ||
        OptionFile::hasLineBreak(v.history))
        return kRefused;

    const QString stamp = runStampNow();
    const QString path = DataFolder::optionFilePath();
    if (!QFileInfo::exists(path))
        qCWarning(lcFileIO).noquote() << QStringLiteral("File does not exist: ") + path;
    // Encoded once, so that the option file and the copy in the run folder receive the same bytes.
    const QByteArray content = OptionFile::calibrationContent(v, stamp).toUtf8();
    if (!DataFolder::writePrivate(path, content)) {
        emit no_admin_rights();
        return kRefused;
    }
    // Lies outside 4 to 6, so start_Zelvo_TUK_Software skips the positioning program and goes
    // straight to the monitor.
    start_executable = 7;

    if (checkBoxSaveRaw) {
        // The run keeps the file it was calibrated with, in a folder of its
        // own (the stamp is free).
        const QString runFolder = DataFolder::runFolder(stamp);
        QDir().mkpath(runFolder);
        DataFolder::writePrivate(runFolder + QStringLiteral("/ZELVO.conf"), content);
    }
    return stamp;
}

// ---------------------------------------------------------------- readers

void FileIO::get_lever_arms()
{
    const QString path = DataFolder::optionFilePath();
    if (!QFileInfo::exists(path))
        emit no_file_exist();
    QStringList lines;
    if (!TextFile::readLines(path, lines))
        return;

    // Indexed by hit.sensor, so the order must follow the sensor values in OptionReader. A
    // mismatch would store one sensor's arm in another's list.
    QStringList* lists[OptionReader::SensorCount] = {&sl_IMU_body,   &sl_LPS_body,  &sl_CAM_body,
                                                     &sl_LIDAR_body, &sl_ODO1_body, &sl_ODO2_body};
    // Cleared only after the file was read; a failed read leaves the last known arms in place.
    for (QStringList* list : lists)
        list->clear();
    for (const OptionReader::LeverHit& hit : OptionReader::leverArms(lines)) {
        QStringList& list = *lists[hit.sensor];
        // Each hit is appended and the list so far is announced. With two hits for one sensor the
        // first signal carries only the first hit, the second carries both, so receivers have to
        // accept a list that is still growing.
        list << hit.centimetres;
        switch (hit.sensor) {
        case OptionReader::Imu: emit get_lever_IMU_body(list); break;
        case OptionReader::Lps: emit get_lever_LPS_body(list); break;
        case OptionReader::Cam: emit get_lever_CAM_body(list); break;
        case OptionReader::Lidar: emit get_lever_LIDAR_body(list); break;
        case OptionReader::Odo1: emit get_lever_ODO1_body(list); break;
        case OptionReader::Odo2: emit get_lever_ODO2_body(list); break;
        // Gives the size of the array and is no sensor; the case is there to keep the switch
        // complete.
        case OptionReader::SensorCount: break;
        }
    }
}

void FileIO::read_lastRTCMconfigurations()
{
    const QString path = DataFolder::optionFilePath();
    if (!QFileInfo::exists(path))
        emit no_file_exist();
    QStringList lines;
    if (!TextFile::readLines(path, lines))
        return;
    QStringList paths = OptionReader::correctionHistory(lines);
    learnPaths(paths);
    // Comes after learnPaths on purpose of order: the built-in example is no path of the user and
    // is not registered as a secret. Receivers always get at least one path.
    if (paths.isEmpty())
        paths << OptionFile::builtInExamplePath();
    RTCMExamplePaths = paths;
    emit lastRTCMInputsChanged(RTCMExamplePaths);
}

void FileIO::readLastZelvoConf()
{
    const QString path = DataFolder::optionFilePath();
    if (!QFileInfo::exists(path))
        emit no_file_exist();
    QStringList lines;
    if (!TextFile::readLines(path, lines))
        return;
    // An empty text in the result means there is nothing to take over for that setting: the member
    // keeps its value and no signal is sent, so the page stays with what it shows.
    const OptionReader::LastRun run = OptionReader::lastRun(lines);
    // Text that is not a whole decimal number becomes 0 and is still announced: "3" gives 3, "3x"
    // gives 0.
    const auto asInt = [](const QString& text) {
        bool ok = false;
        const int v = text.toInt(&ok, 10);
        return ok ? v : 0;
    };
    if (!run.customerCode.isEmpty()) {
        sCustomerCode = run.customerCode;
        emit lastCustomerCode(sCustomerCode);
    }
    if (!run.upVelocity.isEmpty()) {
        // Only the exact text "1" switches the limit on; other non-empty text switches it off. The
        // two flags below follow the same rule.
        sUpVelocityLimitation = run.upVelocity == QLatin1String("1");
        emit lastUpVelocityLimitation(sUpVelocityLimitation);
    }
    if (!run.headingVelocity.isEmpty()) {
        sHeadingVelMatch = run.headingVelocity == QLatin1String("1");
        emit lastHeadingVelMatch(sHeadingVelMatch);
    }
    if (!run.outputOptions.isEmpty()) {
        sOutputOptions = asInt(run.outputOptions);
        emit lastOutputOptions(sOutputOptions);
    }
    if (!run.solUpdate.isEmpty()) {
        sSolUpdate = asInt(run.solUpdate);
        emit lastSolUpdate(sSolUpdate);
    }
    if (!run.lowLatency.isEmpty()) {
        sFlagLowLat = run.lowLatency == QLatin1String("1");
        emit lastFlagLowLat(sFlagLowLat);
    }
    // CAN and odometry are announced only when active. Silence means "not active", so a page has
    // to begin with both switched off.
    if (run.can)
        emit signalCanLastActiv();
    if (run.odometry)
        emit signalUsbLastActiv();
}

void FileIO::read_lastAttBaselineConfiguration()
{
    const QString path = DataFolder::optionFilePath();
    // Returns at once, so the members keep their last positions and no baseline signal follows.
    if (!QFileInfo::exists(path)) {
        emit no_file_exist();
        return;
    }
    QStringList lines;
    if (!TextFile::readLines(path, lines))
        return;
    // value() gives an empty list past the end. If only one antenna is found, the second and third
    // are cleared and announced as empty instead of keeping positions from an earlier read.
    const QList<QStringList> antennas = OptionReader::antennaPositions(lines);
    SM1AttBaselineXY = antennas.value(0);
    SM2AttBaselineXY = antennas.value(1);
    SM3AttBaselineXY = antennas.value(2);
    emit lastSM1XYAttBaseline(SM1AttBaselineXY);
    emit lastSM2XYAttBaseline(SM2AttBaselineXY);
    emit lastSM3XYAttBaseline(SM3AttBaselineXY);
}

// ---------------------------------------------------------------- local run and utilities

void FileIO::start_Zelvo_TUK_Software()
{
    // Indexed with start_executable - 4: two antennas give 5, so index 1, the 2D program.
    static const char* const executables[] = {"unix_tuk_x64_1D_RTCM_mGNSS", "unix_tuk_x64_2D_RTCM_mGNSS",
                                              "unix_tuk_x64_3D_RTCM_mGNSS"};
    // With another value, or while a run is in progress, this block is skipped but the monitor
    // below is still started if it is not running.
    if (start_executable >= 4 && start_executable <= 6 && m_tukProcess->state() == QProcess::NotRunning) {
        const QString name = QLatin1String(executables[start_executable - 4]);
        const QString base = DataFolder::base();
        // Without a base folder the bare name serves only the message below; the check that
        // follows refuses to start it.
        const QString program = base.isEmpty() ? name : base + QStringLiteral("/bin/") + name;
        const QFileInfo info(program);
        // Without its program there is no run to watch: say so, start nothing.
        if (base.isEmpty() || !info.isFile() || !info.isExecutable()) {
            emit tukSoftwareNotStarted(QStringLiteral("The positioning program was not found: ") + program);
            return;
        }
        m_tukProcess->setWorkingDirectory(base);
        m_tukProcess->setProcessChannelMode(QProcess::MergedChannels);
        // start() does not wait for the outcome. A program that cannot be launched is reported
        // later through the errorOccurred handler set up in the constructor.
        m_tukProcess->start(program, {QStringLiteral("-tp"), QStringLiteral("2")}, QIODevice::ReadWrite);
    }

    // Nobody reads the monitor's console: it goes nowhere instead of piling up
    // in the wizard's memory for the whole run.
    if (m_monitorProcess->state() == QProcess::NotRunning) {
        // The monitor comes from the application's own folder, not from the data folder that holds
        // the positioning program.
        const QString appDir = applicationDir();
        m_monitorProcess->setProcessChannelMode(QProcess::MergedChannels);
        m_monitorProcess->setStandardOutputFile(QProcess::nullDevice());
        m_monitorProcess->setWorkingDirectory(appDir);
        m_monitorProcess->start(appDir + QStringLiteral("/bin/Zelvo_GUI.App"), QStringList(), QIODevice::ReadWrite);
    }
}

void FileIO::kill_Zelvo_TUK_Software()
{
    // Both programs are asked to end and the call returns without waiting. Only the positioning
    // program gets a time bound; its NotRunning state stops the timer. A second call during the
    // wait starts the full interval again.
    m_monitorProcess->terminate();
    if (m_tukProcess->state() != QProcess::NotRunning) {
        m_tukProcess->terminate();
        m_terminateBound->start();
    }
}

// A program that is still starting counts as running, which agrees with the signal sent on
// QProcess::Starting.
bool FileIO::b_tukSoftwareRunning() const { return m_tukProcess->state() != QProcess::NotRunning; }

void FileIO::readOutput()
{
    QByteArray chunk = m_tukProcess->readAllStandardOutput();
    // Text is taken only up to the first zero byte of a chunk: "ab", zero, "cd" shows as "ab". The
    // next chunk is read from its beginning again.
    const int nul = chunk.indexOf('\0');
    if (nul >= 0)
        chunk.truncate(nul);
    // A chunk can end inside a UTF-8 character. The decoder keeps the first bytes and completes
    // the character with the next chunk, where a fresh conversion would show replacement
    // characters. The member holds the latest chunk only, not the whole console text.
    m_consoleOutputTUK = m_consoleDecoder->toUnicode(chunk);
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void FileIO::getPostprocessingStatus()
{
    // The Windows name marks an installation that ships the local software.
    const QString marker = DataFolder::path(QStringLiteral("/bin/win_tuk_x64_1D_RTCM_mGNSS.exe"));
    // An empty marker means there is no documents folder and counts as "not available".
    b_postprocessingAvailable = !marker.isEmpty() && QFileInfo::exists(marker);
    emit postProcessingAvailable(b_postprocessingAvailable);
}

void FileIO::get_wizard_version_number()
{
    const QString path = applicationDir() + QStringLiteral("/bin/version.ver");
    // Does not return: the read below then fails, and the page is sent an empty version after the
    // notice.
    if (!QFileInfo::exists(path)) {
        qCDebug(lcFileIO).noquote() << QStringLiteral("File not exist: ") + path;
        emit no_file_exist();
    }
    QByteArray data;
    QString text;
    if (TextFile::read(path, data)) {
        text = TextFile::utf8(data);
        // Drop the final line end only; a file without one keeps its last character.
        if (text.endsWith(QLatin1Char('\n'))) {
            // A carriage return is removed only together with the line feed after it. "1.2" with a
            // Windows line end becomes "1.2"; of two final line ends the first one stays.
            text.chop(1);
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
        }
    }
    wizard_version = text;
    emit wizard_version_number_changed(wizard_version);
}

bool FileIO::proofRTCMRegEx(QString rtcmInputStream)
{
    // The one split that writes, shows and masks the path checks it too: a
    // text it cannot read one way is no path (secrets.h says why).
    secrets::CorrectionPath parts;
    // An empty result means the split found nothing to object to, so empty turns into true. The
    // parts themselves are not needed here.
    return secrets::splitCorrectionPath(rtcmInputStream.toStdString(), parts).empty();
}

QString FileIO::convertUrlToNativeFilePath(QUrl urlStylePath)
{
    // Decoding, not string surgery: "%20" becomes a blank and "//" inside the
    // path stays where it is.
    const QString local = urlStylePath.isLocalFile() ? urlStylePath.toLocalFile()
                                                     : urlStylePath.path(QUrl::FullyDecoded);
    // A URL without the file scheme gives only its decoded path: "/data/a%20b" becomes "/data/a
    // b", while host and query are dropped. The separators change only on systems that do not use
    // the forward slash.
    return QDir::toNativeSeparators(local);
}
