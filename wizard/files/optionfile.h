#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Texts of the positioning software's option file "configs/ZELVO.conf": the
// default file and the three variants (live run on the module,
// post-processing on the PC, reference-station calibration). Pure functions:
// the file object decides when and where they are written.
namespace OptionFile {

// Lever arm or antenna position, centimetres as the pages pass them.
struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Values shared by the live and the post-processing variant.
struct Common {
    int antennas = 1;            // att_dimensionality
    QStringList history;         // RTCMExamplePaths_Global
    int outputType = 0;          // output_type_definition
    Vec3 antenna[3];             // valueAX .. valueCZ (cm)
    double apriori[4] = {};      // north, east, down, length (m)
    double aprioriSigma[4] = {}; // their standard deviations (m)
    bool aprioriActive[4] = {};
    bool upVelocity = false;     // b_upvel_active
    bool headingVelocity = false;// b_headvel_active
    bool odometry = false;       // activated_FastFix / check_Odo_USB
    bool saveSolution = false;   // checkBoxSaveSol
    bool can = false;            // check_CAN
    QString customerCode;        // s_customer_code
    QString updateRate;          // s_update_rate
    Vec3 imu, lps, cam, lidar, odoFront, odoRear;  // cm; the rear odometer is not written
};

struct Live : Common {
    QStringList roverStreams;    // input_stream_rovers
    QString correctionStream;    // input_stream_refstation
    QStringList serials;         // serial_adresses_selected
    bool saveRaw = false;        // checkBoxSaveRaw
    bool lowLatency = false;     // checkBoxLowLatency
};

struct PostProc : Common {
    QStringList inputs;          // input_streams: rovers 1-3, CAN log, correction log
};

struct Calibration {
    bool saveRaw = false;
    QString customerCode;
    QString correctionStream;
    QStringList history;
};

// Local date "yyyyMMdd" and time "_HHmm".
QString runStamp(const QDateTime& localTime);

// Example correction-stream texts (deployment settings).
QString examplePassword();
QString exampleCaster();
QString exampleOtherProviderPath();
// "RTCM_User:" + password + "@" + caster + ":30672/ZELVO".
QString builtInExamplePath();

QString defaultContent();

// A page value may not add a line to the file.
bool hasLineBreak(const QString& value);
bool hasLineBreak(const QStringList& values);

// File-dialog URL or plain path -> the local path written for an input file.
// URLs are decoded (spaces, "//" inside the path stay whole); plain paths are
// kept as they are.
QString inputFile(const QString& entry);

// The post-processing data set is complete (rovers within the antenna count,
// the correction log, and the CAN log when CAN is on).
bool postProcDataSetComplete(const PostProc& values);

// Sets the length to the norm of north, east and down when those three are
// active, and the customer code to `defaultCode` when empty.
void applyValueRules(Common& values, const QString& defaultCode);

// `probe`: the module answered the request for its own option file.
QString liveContent(const Live& values, const QString& stamp, bool probe);
QString postProcContent(const PostProc& values, const QString& stamp);
QString calibrationContent(const Calibration& values, const QString& stamp);

}  // namespace OptionFile
