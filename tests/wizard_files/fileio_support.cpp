/*
 * Gives the FileIO tests a repeatable setting: paths derived from one documents folder, plain file
 * access, a FileIO with its clock and module probe replaced, and fixed value records. The intended
 * order is to empty the documents folder, call prepare() on the FileIO, hand a record to the
 * matching save function and compare the written file with golden(). The save functions only
 * unpack a record into the writer's positional arguments. Records are built by copying and
 * changing one another, so an edit to a base record also reaches the golden files of those derived
 * from it.
 */
#include "fileio_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <sys/stat.h>

namespace support {

QString documents() { return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first(); }

// Whatever folder documents() resolves to is deleted with its contents, so the environment must
// point it at a disposable place before this is called.
void resetDocuments()
{
    QDir(documents()).removeRecursively();
    QDir().mkpath(documents());
}

QString dataFolder() { return documents() + "/ZelvoWizardAppData"; }
QString optionFile() { return dataFolder() + "/configs/ZELVO.conf"; }
QString ipTable() { return dataFolder() + "/configs/ip_table.conf"; }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array, so callers needing
    // the difference must check for existence themselves.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A short write counts as failure, as does a failed open, in which case the write is not
    // tried.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so
    // 0100600 for a regular file becomes 0600.
    return int(st.st_mode & 07777);
}

// Fills the markers of a golden file with the values OptionFile itself supplies, so the stored
// text need not repeat them. With the default empty stamp, @STAMP@ is just removed.
QByteArray golden(const QString& name, const QString& stamp)
{
    QByteArray text = readAll(qEnvironmentVariable("ZELVO_SOURCE_DIR") + "/tests/wizard_files/golden/" + name);
    text.replace("@STAMP@", stamp.toUtf8());
    text.replace("@PASSWORD@", OptionFile::examplePassword().toUtf8());
    text.replace("@CASTER@", OptionFile::exampleCaster().toUtf8());
    text.replace("@OTHER@", OptionFile::exampleOtherProviderPath().toUtf8());
    return text;
}

QDateTime fixedTime() { return QDateTime(QDate(2024, 1, 31), QTime(9, 45, 30)); }

void prepare(FileIO& io, ModuleProbeResult probe, int* probeCalls)
{
    io.setClock(fixedTime);
    // The lambda keeps the raw pointer, so the counter must outlive every probe made through this
    // FileIO; null switches counting off. The argument is ignored, which gives each probed name
    // the same answer.
    io.setModuleProbe([probe, probeCalls](const QString&) {
        if (probeCalls)
            ++*probeCalls;
        return probe;
    });
}

// The arguments are matched by position alone, and long runs of them share a type. Two swapped
// coordinates would still compile and show up only as a wrong value in the written file, so keep
// this list in step with the writer's declaration.
QString saveLive(FileIO& io, const OptionFile::Live& v)
{
    return io.save_TUK_configurations_for_KORTU(
        v.antennas, v.roverStreams, v.correctionStream, v.outputType, v.serials, v.history, v.antenna[0].x,
        v.antenna[0].y, v.antenna[0].z, v.antenna[1].x, v.antenna[1].y, v.antenna[1].z, v.antenna[2].x,
        v.antenna[2].y, v.antenna[2].z, v.apriori[0], v.apriori[1], v.apriori[2], v.apriori[3], v.aprioriSigma[0],
        v.aprioriSigma[1], v.aprioriSigma[2], v.aprioriSigma[3], v.aprioriActive[0], v.aprioriActive[1],
        v.aprioriActive[2], v.aprioriActive[3], v.upVelocity, v.headingVelocity, v.odometry, v.saveSolution,
        v.saveRaw, v.can, v.lowLatency, v.customerCode, v.updateRate, v.imu.x, v.imu.y, v.imu.z, v.lps.x, v.lps.y,
        v.lps.z, v.cam.x, v.cam.y, v.cam.z, v.lidar.x, v.lidar.y, v.lidar.z, v.odoFront.x, v.odoFront.y,
        v.odoFront.z, v.odoRear.x, v.odoRear.y, v.odoRear.z);
}

// The order is not that of saveLive(): history comes before outputType, and there are no stream,
// serial, raw-data or latency arguments.
QString savePostProc(FileIO& io, const OptionFile::PostProc& v)
{
    return io.save_TUK_configurations_for_PostProc(
        v.antennas, v.inputs, v.history, v.outputType, v.antenna[0].x, v.antenna[0].y, v.antenna[0].z,
        v.antenna[1].x, v.antenna[1].y, v.antenna[1].z, v.antenna[2].x, v.antenna[2].y, v.antenna[2].z,
        v.apriori[0], v.apriori[1], v.apriori[2], v.apriori[3], v.aprioriSigma[0], v.aprioriSigma[1],
        v.aprioriSigma[2], v.aprioriSigma[3], v.aprioriActive[0], v.aprioriActive[1], v.aprioriActive[2],
        v.aprioriActive[3], v.upVelocity, v.headingVelocity, v.odometry, v.saveSolution, v.can, v.customerCode,
        v.updateRate, v.imu.x, v.imu.y, v.imu.z, v.lps.x, v.lps.y, v.lps.z, v.cam.x, v.cam.y, v.cam.z, v.lidar.x,
        v.lidar.y, v.lidar.z, v.odoFront.x, v.odoFront.y, v.odoFront.z, v.odoRear.x, v.odoRear.y, v.odoRear.z);
}

QString saveCalibration(FileIO& io, const OptionFile::Calibration& v)
{
    return io.save_TUK_configurations_for_calibrating_RTCM(v.saveRaw, v.customerCode, v.correctionStream, v.history);
}

namespace {

// North, east, down, length.
void setApriori(OptionFile::Common& v, const std::array<double, 4>& apriori, const std::array<double, 4>& sigma,
                const std::array<bool, 4>& active)
{
    for (int i = 0; i < 4; ++i) {
        v.apriori[i] = apriori[i];
        v.aprioriSigma[i] = sigma[i];
        v.aprioriActive[i] = active[i];
    }
}

void commonValues(OptionFile::Common& v)
{
    v.antenna[0] = {12.5, -100, 0};
    v.antenna[1] = {100, 0, 0};
    v.antenna[2] = {0, 100, 0};
    // The length 9 is deliberately not the 5 that 3, 4, 0 would give, and it is the one inactive
    // entry, so a writer mixing up length and components produces a visibly different file.
    setApriori(v, {3, 4, 0, 9}, {0.1, 0.2, 0.3, 0.4}, {true, true, true, false});
    v.imu = {10, -5, 0};
    v.lps = {1, 2, 3};
    v.cam = {0, 0, 0};
    v.lidar = {0, 0, 0};
    v.odoFront = {50, 0, -25};
    v.odoRear = {9, 9, 9};  // never written
}

}  // namespace

OptionFile::Live liveOneAntenna()
{
    OptionFile::Live v;
    commonValues(v);
    v.antennas = 1;
    v.roverStreams = QStringList{"192.168.42.1:4001"};
    v.correctionStream = "user:pw@caster.example:2101/MP";
    v.outputType = 0;
    v.serials = QStringList{"SN111"};
    // The second password contains an equals sign, so splitting an option line at its last '='
    // would damage this entry.
    v.history = QStringList{"u1:p1@h1:2101/A", "u2:p=2@h2:2101/B", "u3:p3@h3:2101/C"};
    v.upVelocity = true;
    v.saveSolution = true;
    v.saveRaw = true;
    v.lowLatency = true;
    v.updateRate = "55";
    return v;
}

// Starts from the one-antenna record, so the lever arms, correction stream, output type and both
// save switches carry over. Streams and serials are replaced together with the antenna count to
// keep one entry per antenna.
OptionFile::Live liveThreeAntennasCan()
{
    OptionFile::Live v = liveOneAntenna();
    v.antennas = 3;
    v.roverStreams = QStringList{"192.168.42.1:4001", "192.168.42.1:4002", "192.168.42.1:4003"};
    v.serials = QStringList{"SN1", "SN2", "SN3"};
    v.history = QStringList{"h1", "h2", "h3", "h4"};
    // Here down is the inactive entry and length is active, the reverse of the common values.
    setApriori(v, {1, 2, 3, 7}, {0.01, 0.02, 0.03, 0.04}, {true, true, false, true});
    v.upVelocity = false;
    v.headingVelocity = true;
    v.odometry = true;
    v.can = true;
    v.lowLatency = false;
    v.customerCode = "42";
    v.updateRate = "5";
    return v;
}

OptionFile::Live liveTwoAntennasOut2()
{
    OptionFile::Live v = liveOneAntenna();
    v.antennas = 2;
    v.roverStreams = QStringList{"192.168.42.1:4001", "192.168.42.1:4002"};
    v.serials = QStringList{"SN1", "SN2"};
    // Covers the case of no earlier correction paths at all.
    v.history.clear();
    v.outputType = 2;
    v.saveSolution = false;
    v.saveRaw = false;
    v.lowLatency = false;
    v.updateRate = "105";
    return v;
}

OptionFile::PostProc postTwoAntennas()
{
    OptionFile::PostProc v;
    commonValues(v);
    v.antennas = 2;
    // The slots are fixed: three rover files, then CAN, then corrections, as the three-antenna
    // record shows. Unused slots hold "undefined" rather than being left out, so the correction
    // file stays at index 4. The paths mix a file URL with an encoded space, one with a doubled
    // slash, and a plain path.
    v.inputs = QStringList{"file:///data/run%201/rover0.ubx", "file:///data//run/rover1.ubx", "undefined", "undefined",
                "/plain/path/corr.osr"};
    v.history = QStringList{"h1", "h2", "h3"};
    v.outputType = 0;
    v.headingVelocity = true;
    v.odometry = true;
    v.saveSolution = true;
    v.updateRate = "55";
    return v;
}

OptionFile::PostProc postThreeAntennasCan()
{
    OptionFile::PostProc v = postTwoAntennas();
    v.antennas = 3;
    v.inputs = QStringList{"/d/r0.ubx", "/d/r1.ubx", "/d/r2.ubx", "/d/can.ubx", "/d/vrs.osr"};
    v.history.clear();
    v.outputType = 2;
    v.upVelocity = true;
    v.headingVelocity = false;
    v.odometry = false;
    v.can = true;
    v.customerCode = "9";
    v.updateRate = "5";
    return v;
}

bool installStub(const QString& stub, const QString& target)
{
    const QString source = qEnvironmentVariable("ZELVO_SOURCE_DIR") + "/tests/fakes/stubs/" + stub;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy() refuses to overwrite, so a stub left from an earlier call has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return false;
    // Sets the execute bit explicitly, so the stub runs whatever mode its source file has.
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace support
