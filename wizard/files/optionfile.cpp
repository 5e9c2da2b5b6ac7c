/*
 * Builds the texts of the option file in memory and returns them as strings; nothing here opens or
 * writes a file. The builders push rows into a local Lines collector, so the only state they share
 * is the constant legends and banners. Live and post-processing runs go through one function that
 * branches on which pointer it was given, while calibration and the default text have row lists of
 * their own. The builders call neither hasLineBreak, postProcDataSetComplete nor applyValueRules,
 * so a caller that wants those checks and derived values has to run them first. The stamp from
 * runStamp names the run's folder in the output paths.
 */
#include "optionfile.h"

#include <QUrl>
#include <cmath>

#ifndef ZELVO_RTCM_EXAMPLE_PASSWORD
#error "ZELVO_RTCM_EXAMPLE_PASSWORD comes from the build settings"
#endif
#ifndef ZELVO_RTCM_EXAMPLE_CASTER
#error "ZELVO_RTCM_EXAMPLE_CASTER comes from the build settings"
#endif
#ifndef ZELVO_RTCM_EXAMPLE_OTHER_PATH
#error "ZELVO_RTCM_EXAMPLE_OTHER_PATH comes from the build settings"
#endif

namespace OptionFile {

namespace {

// These legends are appended to option rows as trailing comments. Being QString objects at
// namespace scope, they are constructed at program start, so the builders must not be called from
// a static initialiser in another source file, which could run earlier.
const QString kInpTypeComment = QStringLiteral("# (0:off,1:serial,2:file,3:tcpsvr,4:tcpcli,7:ntripcli,8:ftp,9:http,10:bt)");
const QString kFormatComment = QStringLiteral("# (0:rtcm2,1:rtcm3,2:oem4,3:oem3,4:ubx,5:ss2,6:hemis,7:skytraq,8:gw10,9:javad,15:sp3)");
const QString kOutTypeComment = QStringLiteral("# (0:off,1:serial,2:file,3:tcpsvr,4:tcpcli,6:ntripsvr)");
const QString kBodyComment = QStringLiteral("# [m] from origin in body frame");
const QString kMisalComment = QStringLiteral("# [rad] w.r.t. body frame axes");
const QString kBanner30 = QString(30, QLatin1Char('#'));
const QString kBanner25 = QString(25, QLatin1Char('#'));
const QString kBanner50 = QString(50, QLatin1Char('#'));

// Collects lines; every line, the last included, ends with "\n".
class Lines {
public:
    // Each << makes one row. Since + binds tighter than <<, pieces joined with + land on the same
    // row, and an empty QString() gives a blank row. Replacing a + by << in the builders would
    // split an option from its value.
    Lines& operator<<(const QString& line)
    {
        m_text += line;
        m_text += QLatin1Char('\n');
        return *this;
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// Lengths: numbers in the C locale, three decimals.
QString fixed3(double v) { return QString::number(v, 'f', 3); }
// Pages pass centimetres but the file holds metres, so every component is divided by 100: {150,
// -25, 0} becomes "1.500,-0.250,0.000". The comma separates the components, which is why the
// decimal sign must stay a point.
QString metres(const Vec3& cm)
{
    return fixed3(cm.x / 100.0) + QLatin1Char(',') + fixed3(cm.y / 100.0) + QLatin1Char(',') +
           fixed3(cm.z / 100.0);
}

// The path is relative, with the stamp as folder name: stamp "20240305_1407" and "LOGvrs.osr" give
// "output_data/20240305_1407/LOGvrs.osr". Nothing here creates that folder.
QString runPath(const QString& stamp, const char* file)
{
    return QStringLiteral("output_data/") + stamp + QLatin1Char('/') + QLatin1String(file);
}

void writeBanner(Lines& out)
{
    out << kBanner25 << kBanner50 << QStringLiteral("# VERY CAREFUL WITH THE PATHS: no spaces after '='")
        << kBanner50 << kBanner25;
}

// Keeps at most the first three entries, in list order, as commented-out rows. An empty history
// still yields the heading and the closing blank row, so a caller that wants neither must skip the
// call.
void writeHistory(Lines& out, const QStringList& history)
{
    out << QStringLiteral("# History-paths for RTCM");
    for (int i = 0; i < history.size() && i < 3; ++i)
        out << QStringLiteral("# inpstr4-path       =") + history.at(i);
    out << QString();
}

// Type 1, like any value other than 0 and 2, switches the first output off. The second output's
// choice in liveOrPostProc follows the same split, so such a type leaves both outputs off.
QString outputKind1(int type) { return (type == 0 || type == 2) ? QStringLiteral("tcpsvr") : QStringLiteral("off"); }
// Only "2" and "0" can come out, although the legend in the file also lists 1; type 1 therefore
// gives "0" here, with both outputs off.
QString outputOption(int type) { return type == 2 ? QStringLiteral("2") : QStringLiteral("0"); }

// Sections every run variant writes alike.

void writeNmeaRequest(Lines& out)
{
    out << QStringLiteral("inpstr4-nmeareq    =single     # (0:off,1:latlon,2:single)")
        << QStringLiteral("inpstr4-nmealat    =0          # (deg)")
        << QStringLiteral("inpstr4-nmealon    =0          # (deg)") << QString();
}

// Only the second output's path varies. It is written whatever that output's type is, so a row
// with type "off" can still carry a path.
void writeOutputPaths(Lines& out, const QString& out2Path)
{
    out << QStringLiteral("outstr1-path       =127.0.0.1:6001") << QStringLiteral("outstr2-path       =") + out2Path
        << QString();
    out << QStringLiteral("outstr1-format     =llh        # (0:llh,1:xyz,2:enu,3:nmea)")
        << QStringLiteral("outstr2-format     =xyz        # (0:llh,1:xyz,2:enu,3:nmea)") << QString();
}

void writeDecoderTypes(Lines& out)
{
    // arg() is applied to the literal before the legend is joined on, so only the row's own %1 is
    // replaced.
    for (int i = 1; i <= 3; ++i)
        out << QStringLiteral("logdec%1-type       =off       ").arg(i) + kOutTypeComment;
    out << QString();
}

// From the decoder paths through the heading of the software's own section.
void writeMiscSettings(Lines& out, const QString& reconnectMs, const QString& customerCode)
{
    out << QStringLiteral("logdec1-path       =") << QStringLiteral("logdec2-path       =")
        << QStringLiteral("logdec3-path       =") << QString();
    // One value feeds both the timeout and the reconnect row, so the two cannot drift apart: live
    // runs pass "2000", post-processing and calibration pass "10000".
    out << QStringLiteral("misc-svrcycle      =10         # (ms)")
        << QStringLiteral("misc-timeout       =") + reconnectMs + QStringLiteral("      # (ms)")
        << QStringLiteral("misc-reconnect     =") + reconnectMs + QStringLiteral("      # (ms)")
        << QStringLiteral("misc-nmeacycle     =5000       # (ms)")
        << QStringLiteral("misc-buffsize      =32768      # (bytes)")
        << QStringLiteral("misc-navmsgsel     =all        # (0:all,1:rover,2:base,3:corr)")
        << QStringLiteral("misc-proxyaddr     =") << QStringLiteral("misc-fswapmargin   =30         # (s)")
        << QString();
    out << QStringLiteral("zelvofeedersvr-syncmode =0  # 0:multi-sensor(default), 1:GNSS-only, 2:IMU-only, 3:BARO-only")
        << QStringLiteral("customer_code =") + customerCode +
               QStringLiteral("  # 0:normal X(unsigned int): activating customer-related modifications")
        << QString();
    out << kBanner30 << QStringLiteral("# TUK-SOFTWARE CONFIGURATION #") << kBanner30;
}

void writeReceiverMisalignment(Lines& out)
{
    // Rows 1 to 3 carry zero angles; the fourth is written apart because its value is left blank.
    for (int i = 1; i <= 3; ++i)
        out << QStringLiteral("TUK-rcv%1_misal_body    =0.0,0.0,0.0     ").arg(i) + kMisalComment;
    out << QStringLiteral("TUK-rcv4_misal_body    =                ") + kMisalComment << QString();
}

enum class Variant { Live, PostProc };

// The live listing; the post-processing variant differs in the lines marked.
QString liveOrPostProc(const Common& v, const Live* live, const PostProc* post, const QString& stamp, bool probe)
{
    // Exactly one of `live` and `post` must be non-null, and it must be the object `v` refers to.
    // Everything below reads live-> only where isLive holds and post-> only where it does not; new
    // code must keep to that or it dereferences null.
    const Variant variant = live ? Variant::Live : Variant::PostProc;
    const bool isLive = variant == Variant::Live;
    const int n = v.antennas;
    const QString solutionPath = runPath(stamp, "TUK_solution.bin");

    QString inKind[3];
    QString inPath[3];
    QString corrKind, corrPath, canPath;
    if (isLive) {
        // The first rover is on whatever the antenna count; the others follow it, so n = 2 gives
        // tcpcli, tcpcli, off. value(i) returns an empty string beyond the end of the list, so a
        // short list leaves a path blank instead of failing.
        for (int i = 0; i < 3; ++i) {
            inKind[i] = (i == 0 || n > i) ? QStringLiteral("tcpcli") : QStringLiteral("off");
            inPath[i] = (i == 0 || n > i) ? live->roverStreams.value(i) : QString();
        }
        // With `probe` set the correction input becomes a TCP client of a local port, and the
        // page's correction stream moves to the ntrip-config row further down. Kind and path must
        // be changed together.
        corrKind = probe ? QStringLiteral("tcpcli") : QStringLiteral("ntripcli");
        canPath = QStringLiteral("127.0.0.1:4007");
    } else {
        // The recorded inputs have fixed places in the list: 0 to 2 are the rovers, 3 the CAN log
        // and 4 the correction log. postProcDataSetComplete relies on the same places.
        for (int i = 0; i < 3; ++i) {
            inKind[i] = (i == 0 || n > i) ? QStringLiteral("file") : QStringLiteral("off");
            inPath[i] = n > i ? inputFile(post->inputs.value(i)) : QString();
        }
        corrKind = QStringLiteral("file");
        corrPath = inputFile(post->inputs.value(4));
        canPath = inputFile(post->inputs.value(3));
    }
    const QString canKind = isLive ? QStringLiteral("tcpcli") : QStringLiteral("file");

    QString out2Kind, out2Path;
    if (isLive) {
        // A solution file is written only for output type 0 with saving on and no `probe`. For
        // example, type 0 with saving on and `probe` set gives "off".
        if (v.outputType == 0)
            out2Kind = (v.saveSolution && !probe) ? QStringLiteral("file") : QStringLiteral("off");
        else if (v.outputType == 2)
            out2Kind = QStringLiteral("tcpsvr");
        else
            out2Kind = QStringLiteral("off");
        // The path is chosen apart from the kind: without `probe`, type 0 and saving off give kind
        // "off" but still the solution path. Type 2 needs the address here, because its kind is a
        // TCP server.
        out2Path = (probe || v.outputType == 2) ? QStringLiteral("127.0.0.1:6002") : solutionPath;
    } else {
        // Same choice as for a live run, but `probe` plays no part.
        if (v.outputType == 0)
            out2Kind = v.saveSolution ? QStringLiteral("file") : QStringLiteral("off");
        else if (v.outputType == 2)
            out2Kind = QStringLiteral("tcpsvr");
        else
            out2Kind = QStringLiteral("off");
        // Here the path depends on saving as well: type 0 with saving off gives "off" and the
        // local address, where a live run without `probe` would name the solution file.
        out2Path = (v.saveSolution && v.outputType != 2) ? solutionPath : QStringLiteral("127.0.0.1:6002");
    }

    Lines out;
    // ENABLE_CAN comes from the same field that guards the inpstr7 type, path and format rows, so
    // the switch and its rows appear consistently.
    out << QStringLiteral("ENABLE_GNSS=1") << QStringLiteral("ENABLE_IMU=1")
        << QStringLiteral("ENABLE_CAN=") + flag(v.can) << QStringLiteral("ENABLE_ODO=") + flag(v.odometry)
        << QString();

    out << QStringLiteral("inpstr1-type       =") + inKind[0] + QStringLiteral("     ") + kInpTypeComment
        << QStringLiteral("inpstr2-type       =") + inKind[1] + QStringLiteral("     ") + kInpTypeComment
        << QStringLiteral("inpstr3-type       =") + inKind[2] + QStringLiteral("     ") + kInpTypeComment
        << QStringLiteral("inpstr4-type       =") + corrKind + QStringLiteral("    ") + kInpTypeComment;
    // The CAN input takes number 7, not 5, and its rows are left out altogether when CAN is off,
    // unlike unused rovers, which stay in the file as "off".
    if (v.can)
        out << QStringLiteral("inpstr7-type       =") + canKind + QStringLiteral("    ") + kInpTypeComment;
    out << QString();

    out << QStringLiteral("file-cmdfile1      =") << QStringLiteral("file-cmdfile2      =")
        << QStringLiteral("file-cmdfile3      =") << QStringLiteral("file-cmdfile4      =") << QString();

    writeBanner(out);
    out << QStringLiteral("inpstr1-path       =") + inPath[0] << QStringLiteral("inpstr2-path       =") + inPath[1]
        << QStringLiteral("inpstr3-path       =") + inPath[2];
    // inpstr4 points at the local port matching the "tcpcli" kind chosen above, and the page's
    // stream text goes unchanged into ntrip-config. Without `probe` that text is the inpstr4 path
    // itself.
    if (isLive && probe) {
        out << QStringLiteral("inpstr4-path       =127.0.0.1:2102")
            << QStringLiteral("ntrip-config       =") + live->correctionStream;
    } else {
        out << QStringLiteral("inpstr4-path       =") + (isLive ? live->correctionStream : corrPath);
    }
    if (v.can)
        out << QStringLiteral("inpstr7-path       =") + canPath;
    out << QString();

    // A live file has the history heading even when the list is empty; a post-processing file
    // drops the whole block in that case.
    if (isLive || !v.history.isEmpty())
        writeHistory(out, v.history);

    for (int i = 1; i <= 3; ++i)
        out << QStringLiteral("inpstr%1-format     =ubx        ").arg(i) + kFormatComment;
    out << QStringLiteral("inpstr4-format     =rtcm3        ") + kFormatComment;
    if (v.can)
        out << QStringLiteral("inpstr7-format     =can        ") + kFormatComment;
    out << QString();

    // The serial numbers are commented-out rows. The rows for rovers 2 and 3 stay blank beyond the
    // antenna count even if the list holds more entries: n = 1 with three serials writes only the
    // first.
    if (isLive) {
        out << QStringLiteral("#inpstr1-serialNumber =") + live->serials.value(0)
            << QStringLiteral("#inpstr2-serialNumber =") + (n >= 2 ? live->serials.value(1) : QString())
            << QStringLiteral("#inpstr3-serialNumber =") + (n >= 3 ? live->serials.value(2) : QString());
    } else {
        out << QStringLiteral("#inpstr1-serialNumber =") << QStringLiteral("#inpstr2-serialNumber =")
            << QStringLiteral("#inpstr3-serialNumber =");
    }
    out << QStringLiteral("#inpstr4-serialNumber =") << QString();

    writeNmeaRequest(out);

    out << QStringLiteral("outstr1-type       =") + outputKind1(v.outputType) + QStringLiteral("    ") + kOutTypeComment
        << QStringLiteral("outstr2-type       =") + out2Kind + QStringLiteral("    ") + kOutTypeComment << QString();
    writeOutputPaths(out, out2Path);

    // Paired by index with logFiles below: the fifth key, logstr7, belongs to the CAN log. Adding
    // or reordering an entry means changing both arrays and the fixed bound of 5 in the path loop.
    static const char* const logKeys[] = {"logstr1", "logstr2", "logstr3", "logstr4", "logstr7"};
    // Raw logging can be on only in a live run without `probe`, and then follows saveRaw for all
    // five streams at once.
    if (!isLive || probe) {
        for (const char* key : logKeys)
            out << QLatin1String(key) + QStringLiteral("-type       =off  ") + kOutTypeComment;
    } else {
        const QString rawKind = live->saveRaw ? QStringLiteral("file") : QStringLiteral("off");
        for (const char* key : logKeys)
            out << QLatin1String(key) + QStringLiteral("-type       =") + rawKind + QStringLiteral("      ") +
                       kOutTypeComment;
    }
    out << QString();
    writeDecoderTypes(out);

    static const char* const logFiles[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr",
                                           "LOGcan.ubx"};
    // Live runs get the log paths even when the log types are "off"; post-processing gets the keys
    // with empty values.
    for (int i = 0; i < 5; ++i)
        out << QLatin1String(logKeys[i]) + QStringLiteral("-path       =") +
                   (isLive ? runPath(stamp, logFiles[i]) : QString());
    out << QString();
    writeMiscSettings(out, isLive ? QStringLiteral("2000") : QStringLiteral("10000"), v.customerCode);
    // The array counts from 0 and the keys from 1, hence i + 1. All three positions are written
    // whatever the antenna count, so unused antennas appear with whatever values the caller left,
    // zero by default.
    for (int i = 0; i < 3; ++i)
        out << QStringLiteral("TUK-rcv%1_pos_body      =").arg(i + 1) + metres(v.antenna[i]) + QStringLiteral("    ") +
                   kBodyComment;
    out << QStringLiteral("TUK-rcv4_pos_body      =0.0,0.0,0.0     ") + kBodyComment << QString();
    writeReceiverMisalignment(out);

    out << QStringLiteral("TUK-imu1_pos_body      =") + metres(v.imu) + QStringLiteral("    ") + kBodyComment
        << QStringLiteral("TUK-imu2_pos_body      =0.0,0.0,0.0    ") + kBodyComment
        << QStringLiteral("TUK-imu3_pos_body      =0.0,0.0,0.0    ") + kBodyComment
        << QStringLiteral("TUK-imu4_pos_body      =0.0,0.0,0.0   ") + kBodyComment << QString();

    // This spacing holds a real tab, and defaultContent repeats it for the same four keys.
    const QString tabbed = QStringLiteral(" \t   =");
    out << QStringLiteral("TUK-lps_pos_body") + tabbed + metres(v.lps) + QStringLiteral("   ") + kBodyComment
        << QStringLiteral("TUK-vis_pos_body") + tabbed + metres(v.cam) + QStringLiteral("   ") + kBodyComment
        << QStringLiteral("TUK-lidar_pos_body") + tabbed + metres(v.lidar) + QStringLiteral("   ") + kBodyComment
        << QStringLiteral("TUK-odo_pos_body") + tabbed + metres(v.odoFront) + QStringLiteral("   ") + kBodyComment
        << QString();

    QString pos, sigma, active;
    // Builds three parallel lists in the order north, east, down, length. The separator is empty
    // for the first element, so there is no leading comma: 3, 4, 12, 13 become
    // "3.000,4.000,12.000,13.000". These values are already metres and must not go through
    // metres().
    for (int i = 0; i < 4; ++i) {
        const QString sep = i ? QStringLiteral(",") : QString();
        pos += sep + fixed3(v.apriori[i]);
        sigma += sep + fixed3(v.aprioriSigma[i]);
        active += sep + flag(v.aprioriActive[i]);
    }
    // The length goes out as stored; it agrees with the other three only if applyValueRules ran
    // earlier or the caller set it so.
    out << QStringLiteral("TUK-ref_posNEDL_apriori    =") + pos + QStringLiteral("   # [m]")
        << QStringLiteral("TUK-ref_sigmaNEDL_apriori  =") + sigma + QStringLiteral("   # [m]")
        << QStringLiteral("TUK-ref_flagNEDL_apriori   =") + active + QStringLiteral("   # Boolean") << QString();

    // Uses the same field as ENABLE_ODO at the top of the file, so both switches agree.
    out << QStringLiteral("TUK-wheel_radius =0.12  # [m]")
        << QStringLiteral("TUK-flag_odo_active =") + flag(v.odometry) + QStringLiteral(" # 0=deactivated, 1=activated ")
        << QString();
    out << QStringLiteral("TUK-Up-Velocity_limitation     =") + flag(v.upVelocity) + QStringLiteral("   # Boolean")
        << QString();
    out << QStringLiteral("TUK-Heading-Velocity_matching  =") + flag(v.headingVelocity) + QStringLiteral("   # Boolean")
        << QString();
    out << QStringLiteral("TUK-flag_fast_fix  =0  # Boolean") << QString();
    // The update rate is inserted as the text it came in, with no check against the rates named in
    // the legend; an empty string leaves the option without a value.
    out << QStringLiteral("TUK-output_options =") + outputOption(v.outputType) +
               QStringLiteral(" # 0:UBX on both outputs; 1:NMEA on both outputs; 2:UBX on out1|NMEA on out2")
        << QStringLiteral("TUK-solupdate_Hz   =") + v.updateRate +
               QStringLiteral(" # Output-Rate in Hz(5Hz, 55Hz or 105Hz)")
        << QString();
    // The low-latency choice exists only in Live, so the other branch writes a fixed 0 rather than
    // reading through `live`, which is null there.
    if (isLive)
        out << QStringLiteral("TUK-flag_low_latency =") + flag(live->lowLatency) +
                   QStringLiteral(" # Force low latency in sensor fusion");
    else
        out << QStringLiteral("TUK-flag_low_latency =0   # Force low latency in sensor fusion");
    out << QString();
    return out.text();
}

}  // namespace

// 5 March 2024, 14:07 gives "20240305_1407". The stamp stops at minutes, so two runs started
// within the same minute get the same output paths. The time is formatted as passed, without
// conversion to local time.
QString runStamp(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMdd")) + localTime.toString(QStringLiteral("_HHmm"));
}

// QStringLiteral needs a string literal, so the build must define these three macros with their
// quotes included.
QString examplePassword() { return QStringLiteral(ZELVO_RTCM_EXAMPLE_PASSWORD); }
QString exampleCaster() { return QStringLiteral(ZELVO_RTCM_EXAMPLE_CASTER); }
QString exampleOtherProviderPath() { return QStringLiteral(ZELVO_RTCM_EXAMPLE_OTHER_PATH); }

QString builtInExamplePath()
{
    return QStringLiteral("RTCM_User:") + examplePassword() + QLatin1Char('@') + exampleCaster() +
           QStringLiteral(":30672/ZELVO");
}

// Takes no run values, so the text is the same on every call within one build. The stream and
// serial rows are all commented out, leaving only the body positions as active options. Separator
// rows hold a single space here, not the empty rows of the other builders.
QString defaultContent()
{
    Lines out;
    out << QStringLiteral("## Example-paths for RTCM")
        << QStringLiteral("#inpstr4-path       =") + builtInExamplePath()
        << QStringLiteral("#inpstr4-path       =") + exampleOtherProviderPath()
        << QStringLiteral("#inpstr4-path       =RTCM_User:") + examplePassword() +
               QStringLiteral("@192.168.42.1:2101/ZELVO")
        << QStringLiteral(" ");
    for (int i = 1; i <= 4; ++i)
        out << QStringLiteral("#inpstr%1-serialNumber =").arg(i);
    out << QStringLiteral(" ") << kBanner30 << QStringLiteral("# TUK-SOFTWARE CONFIGURATION #") << kBanner30
        << QStringLiteral("TUK-rcv1_pos_body      =0,0,0.0        ") + kBodyComment
        << QStringLiteral("TUK-rcv2_pos_body      =1.0,0.0,0.0    ") + kBodyComment
        << QStringLiteral("TUK-rcv3_pos_body      =1.0,1.0,0.0    ") + kBodyComment
        << QStringLiteral("TUK-rcv4_pos_body      =0.0,0.0,0.0    ") + kBodyComment << QStringLiteral(" ");
    for (int i = 1; i <= 4; ++i)
        out << QStringLiteral("TUK-imu%1_pos_body      =0.0,0.0,0.0    ").arg(i) + kBodyComment;
    out << QStringLiteral(" ");
    for (const char* key : {"TUK-lps_pos_body", "TUK-vis_pos_body", "TUK-lidar_pos_body", "TUK-odo_pos_body"})
        out << QLatin1String(key) + QStringLiteral(" \t   =0.0,0.0,0.0   ") + kBodyComment;
    out << QStringLiteral(" ");
    return out.text();
}

// Checks for both characters, so a lone carriage return counts too. The builders insert text
// values unchanged, and a break inside one would start a new row that could read as another
// option; the test is of use only before the text is built.
bool hasLineBreak(const QString& value)
{
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
}

// Stops at the first entry with a break; an empty list gives false.
bool hasLineBreak(const QStringList& values)
{
    for (const QString& v : values) {
        if (hasLineBreak(v))
            return true;
    }
    return false;
}

QString inputFile(const QString& entry)
{
    if (entry.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(entry);
        if (url.isValid() && url.isLocalFile())
            return url.toLocalFile();
    }
    return entry;
}

bool postProcDataSetComplete(const PostProc& values)
{
    // The text "undefined" counts as no choice, just like an empty entry. A list that is too short
    // also ends up here as empty, because value(i) does not fail beyond the end.
    const auto chosen = [&](int i) {
        const QString e = values.inputs.value(i);
        return !e.isEmpty() && e != QStringLiteral("undefined");
    };
    // With two antennas and CAN off, entries 0, 1 and 4 must be chosen. Entry 3 matters only with
    // CAN on, and the third rover is not looked at.
    for (int i = 0; i < values.antennas; ++i) {
        if (!chosen(i))
            return false;
    }
    if (!chosen(4))
        return false;
    if (values.can && !chosen(3))
        return false;
    return true;
}

// Changes the caller's object in place, so it has to run before the content is built.
void applyValueRules(Common& values, const QString& defaultCode)
{
    if (values.customerCode.isEmpty())
        values.customerCode = defaultCode;
    // North 3, east 4 and down 12 give a length of 13. If one of the three is inactive, the stored
    // length stays as it was. The length's own active flag is not touched in either case.
    if (values.aprioriActive[0] && values.aprioriActive[1] && values.aprioriActive[2]) {
        const double n = values.apriori[0], e = values.apriori[1], d = values.apriori[2];
        values.apriori[3] = std::sqrt(n * n + e * e + d * d);
    }
}

// The object is passed twice, once as its Common part and once as Live, so both views describe the
// same values; the null pointer selects the variant.
QString liveContent(const Live& values, const QString& stamp, bool probe)
{
    return liveOrPostProc(values, &values, nullptr, stamp, probe);
}

QString postProcContent(const PostProc& values, const QString& stamp)
{
    return liveOrPostProc(values, nullptr, &values, stamp, false);
}

// Calibration is not derived from Common, so applyValueRules cannot take it; the fallback for an
// empty customer code is therefore applied here, on a local copy.
QString calibrationContent(const Calibration& v, const QString& stamp)
{
    const QString customer = v.customerCode.isEmpty() ? QStringLiteral("1003") : v.customerCode;
    const QString rawKind = v.saveRaw ? QStringLiteral("file") : QStringLiteral("off");

    Lines out;
    out << QStringLiteral("ENABLE_GNSS=1") << QStringLiteral("ENABLE_IMU=0") << QStringLiteral("ENABLE_CAN=0")
        << QString();
    // Only the first receiver input is on. The correction input is switched by its text: an empty
    // stream gives "off" with an empty path, anything else gives "ntripcli" with that text as
    // path.
    out << QStringLiteral("inpstr1-type       =tcpcli     ") + kInpTypeComment
        << QStringLiteral("inpstr2-type       =off     ") + kInpTypeComment
        << QStringLiteral("inpstr3-type       =off     ") + kInpTypeComment
        << QStringLiteral("inpstr4-type       =") +
               (v.correctionStream.isEmpty() ? QStringLiteral("off") : QStringLiteral("ntripcli")) +
               QStringLiteral("    ") + kInpTypeComment
        << QString();
    out << QStringLiteral("file-cmdfile1      =") << QStringLiteral("file-cmdfile2      =")
        << QStringLiteral("file-cmdfile3      =") << QStringLiteral("file-cmdfile4      =") << QString();
    writeBanner(out);
    out << QStringLiteral("inpstr1-path       =127.0.0.1:4001") << QStringLiteral("inpstr2-path       =")
        << QStringLiteral("inpstr3-path       =") << QStringLiteral("inpstr4-path       =") + v.correctionStream
        << QString();
    writeHistory(out, v.history);
    for (int i = 1; i <= 3; ++i)
        out << QStringLiteral("inpstr%1-format     =ubx        ").arg(i) + kFormatComment;
    out << QStringLiteral("inpstr4-format     =rtcm3       ") + kFormatComment << QString();
    writeNmeaRequest(out);
    out << QStringLiteral("outstr1-type       =tcpsvr     ") + kOutTypeComment
        << QStringLiteral("outstr2-type       =off    ") + kOutTypeComment << QString();
    // The second output is off here, yet its path row still names the solution file, since
    // writeOutputPaths always writes one.
    writeOutputPaths(out, runPath(stamp, "TUK_solution.bin"));
    // saveRaw switches all four logs together. The path rows below are written either way, so with
    // saving off they stay in the file beside "off" types.
    for (int i = 1; i <= 4; ++i)
        out << QStringLiteral("logstr%1-type       =").arg(i) + rawKind + QStringLiteral("      ") + kOutTypeComment;
    out << QString();
    writeDecoderTypes(out);
    out << QStringLiteral("logstr1-path       =") + runPath(stamp, "LOGrover0.ubx")
        << QStringLiteral("logstr2-path       =") + runPath(stamp, "LOGrover1.ubx")
        << QStringLiteral("logstr3-path       =") + runPath(stamp, "LOGrover2.ubx")
        << QStringLiteral("logstr4-path       =") + runPath(stamp, "LOGvrs.osr") << QString();
    writeMiscSettings(out, QStringLiteral("10000"), customer);
    for (int i = 1; i <= 4; ++i)
        out << QStringLiteral("TUK-rcv%1_pos_body      =0.0,0.0,0.0     ").arg(i) + kBodyComment;
    out << QString();
    writeReceiverMisalignment(out);
    out << QStringLiteral("TUK-ref_posNEDL_apriori    =0,0,0,0   # [m]")
        << QStringLiteral("TUK-ref_sigmaNEDL_apriori  =0,0,0,0   # [m]")
        << QStringLiteral("TUK-ref_flagNEDL_apriori   =0,0,0,0   # [m]") << QString();
    // The fast-fix flag is 1 here, where live and post-processing files have 0; both velocity
    // options are fixed at 0 instead of coming from the caller.
    out << QStringLiteral("TUK-Up-Velocity_limitation     =0   # Boolean")
        << QStringLiteral("TUK-Heading-Velocity_matching  =0   # Boolean")
        << QStringLiteral("TUK-flag_fast_fix  =1   # Boolean") << QString();
    out << QStringLiteral("TUK-wheel_radius =0.12  # [m]") << QString();
    out << QStringLiteral("TUK-output_options =0 # 0:UBX on both outputs; 1:NMEA on both outputs; 2:UBX out1|NMEA out2")
        << QStringLiteral("TUK-solupdate_Hz   =5 # Output-Rate in Hz(5Hz, 55Hz or 105Hz)") << QString();
    out << QStringLiteral("TUK-flag_low_latency =0 # Force low latency in sensor fusion") << QString();
    return out.text();
}

}  // namespace OptionFile
