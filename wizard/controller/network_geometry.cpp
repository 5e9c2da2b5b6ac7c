// Correction paths, solution settings and geometry settings of the module's
// positioning software, read and written on the GUI thread. The property
// protocol throws on failure, so every read and write is guarded.

#include "network.h"

#include <QDebug>
#include <QLocale>

#include <array>
#include <iterator>
#include <cmath>
#include <vector>

#include "configcall.h"
#include "kortu_exception.h"
#include "kortusystem.h"
#include "secrets.h"
#include "tukconfiguration.h"
#include "wirenumbers.h"

#ifndef ZELVO_RTCM_EXAMPLE_PASSWORD
#error "ZELVO_RTCM_EXAMPLE_PASSWORD comes from the build settings"
#endif
#ifndef ZELVO_RTCM_EXAMPLE_CASTER
#error "ZELVO_RTCM_EXAMPLE_CASTER comes from the build settings"
#endif

namespace
{

// The maker's example correction stream, put in place when the module's
// newest history entry is unset. Password and caster are build settings,
// shared with the option-file writers.
std::string exampleCorrectionPath()
{
    return std::string("RTCM_User:") + ZELVO_RTCM_EXAMPLE_PASSWORD + "@" + ZELVO_RTCM_EXAMPLE_CASTER +
           ":30672/ZELVO";
}

void notSupported(const char *function)
{
    qDebug().noquote() << QStringLiteral("Not supported function: ") + QString::fromLatin1(function);
}

// Runs `f`; false (after the "Not supported function" line) when it throws.
template <typename F> bool guarded(const char *function, F &&f)
{
    try {
        f();
        return true;
    } catch (...) {
        notSupported(function);
        return false;
    }
}

// A device's reason as one bounded line for a message box. The secrets are
// masked before the line is cut, so a cut never leaves part of one standing.
QString oneLineReason(const std::string &text)
{
    constexpr int kMaxReasonChars = 200;
    QString out = QString::fromStdString(secrets::mask(text));
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    out = out.simplified();
    if (out.size() > kMaxReasonChars)
        out = out.left(kMaxReasonChars - 3) + QStringLiteral("...");
    return out.isEmpty() ? QStringLiteral("no reason given") : out;
}

// As guarded(), and keeps the device's reason, masked, when the call fails.
template <typename F> bool guardedWrite(const char *function, QString &reason, F &&f)
{
    try {
        f();
        return true;
    } catch (const kortu_call_exception &e) {
        reason = oneLineReason(e.result.message);
    } catch (const kortu_exception &e) {
        reason = oneLineReason(e.message);
    } catch (const std::exception &e) {
        reason = oneLineReason(e.what());
    } catch (...) {
        reason = oneLineReason(std::string());
    }
    notSupported(function);
    return false;
}

// Solution rates the module can deliver (the pages offer 5, 55 and 105).
constexpr int kLowestRate = 1;
constexpr int kHighestRate = 105;
// What the pages show for a length the module gave as no number, and hand
// back for one the user left so.
constexpr const char *kUnknownLength = "n/a";

// Largest lever arm the pages take, in centimetres either way.
constexpr int kLeverArmLimitCm = 10000;

// A lever arm typed in centimetres: an empty text is 0; anything else must be
// a finite number of at most kLeverArmLimitCm either way ("nan", "inf" and
// overflowing texts such as "1e400" are no lengths).
bool leverArmCentimetres(const QString &text, double &value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = 0.0;
        return true;
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > kLeverArmLimitCm)
        return false;
    value = v;
    return true;
}

// The nine parts of the geometry record in page order.
std::array<PosBody *, 9> parts(GeometrySettings &g)
{
    return {&g.rcv1, &g.rcv2, &g.rcv3, &g.imu, &g.lps, &g.cam, &g.lidar, &g.odoF, &g.odoR};
}

} // namespace

void Network::getLastRTCMCorrectionStream(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { getLastRTCMCorrectionStream(device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "getLastRTCMCorrectionStream", host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for getLastRTCMCorrectionStream() failed";
        return;
    }
    TukConfiguration &tuk = system.tukConfiguration;
    CorrectionSettings settings;
    guarded("getCorrectionSettings()", [&] { settings = tuk.getCorrectionSettings(); });
    const std::string newest = settings.configHistory[0].getString();
    if (newest.find("null") != std::string::npos || newest.find("undefined") != std::string::npos) {
        settings.configHistory[0].setString(exampleCorrectionPath());
        guarded("setCorrectionSettings(correctionSettings), getCorrectionSettings()", [&] {
            tuk.setCorrectionSettings(settings);
            settings = tuk.getCorrectionSettings();
        });
    }
    m_RTCMExamplePath1 = QString::fromStdString(settings.configHistory[0].getString());
    m_RTCMExamplePath2 = QString::fromStdString(settings.configHistory[1].getString());
    m_RTCMExamplePath3 = QString::fromStdString(settings.configHistory[2].getString());
    emit getcorrectionSettingsHistory();
}

bool Network::setRtcmPaths(zelvo_device_t device, QString rtcmInputPath, QString rtcmExamplePath1,
                           QString rtcmExamplePath2, QString rtcmExamplePath3)
{
    const QString what = device == RTCM_STATION_DEVICE ? QStringLiteral("station") : QStringLiteral("module");
    // Only a path that reads one way goes to the device (the page's check
    // says the same words before it comes here).
    secrets::CorrectionPath parts;
    const std::string problem =
        rtcmInputPath.isEmpty() ? std::string()
                                : secrets::splitCorrectionPath(rtcmInputPath.toStdString(), parts);
    if (!problem.empty()) {
        secrets::addCorrectionPath(rtcmInputPath.toStdString());
        emit settingsWriteRefused(QStringLiteral("The correction stream was not written: %1.")
                                      .arg(QString::fromStdString(problem)));
        return false;
    }
    std::string host;
    if (!deviceAddress(device, "setRtcmExamplePaths", host)) {
        emit settingsWriteRefused(QStringLiteral("No device to write the correction stream to."));
        return false;
    }
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for setRtcmExamplePaths failed";
        emit settingsWriteRefused(
            QStringLiteral("The %1 did not answer: the correction stream was not written.").arg(what));
        return false;
    }
    // A device's refusal may repeat the user or the password of any path in
    // play, alone or inside its own words.
    for (const QString *path : {&rtcmInputPath, &rtcmExamplePath1, &rtcmExamplePath2, &rtcmExamplePath3})
        secrets::addCorrectionPath(path->toStdString());
    TukConfiguration &tuk = system.tukConfiguration;
    CorrectionSettings settings;
    QString reason;
    if (!guardedWrite("getCorrectionSettings(correctionSettings)", reason,
                      [&] { settings = tuk.getCorrectionSettings(); })) {
        emit settingsWriteRefused(QStringLiteral("The %1's correction stream could not be read, so it was not "
                                                 "written: %2")
                                      .arg(what, reason));
        return false;
    }
    const CorrectionSettings read = settings;
    const QString &input = rtcmInputPath;
    // The newest path first; an input that is the newest already, or none,
    // leaves the history as read.
    QStringList history;
    if (input == rtcmExamplePath1 || input.isEmpty())
        history.clear();
    else if (input == rtcmExamplePath2)
        history = QStringList{rtcmExamplePath2, rtcmExamplePath1, rtcmExamplePath3};
    else if (input == rtcmExamplePath3)
        history = QStringList{rtcmExamplePath3, rtcmExamplePath1, rtcmExamplePath2};
    else
        history = QStringList{input, rtcmExamplePath1, rtcmExamplePath2};
    for (int i = 0; i < history.size(); ++i)
        settings.configHistory[size_t(i)].setString(history.at(i).toStdString());
    settings.ntripConfig.setString(input.toStdString());

    // Key by key, so that a refused key ends the write: the keys cached
    // before it go back to the values read and nothing of the change is
    // committed (a later commit must not carry half of it).
    Attribute<std::string> *const keys[] = {&settings.ntripConfig, &settings.configHistory[0],
                                            &settings.configHistory[1], &settings.configHistory[2]};
    const Attribute<std::string> *const before[] = {&read.ntripConfig, &read.configHistory[0],
                                                    &read.configHistory[1], &read.configHistory[2]};
    for (size_t k = 0; k < std::size(keys); ++k) {
        if (guardedWrite("setCorrectionSettings(correctionSettings)", reason,
                         [&] { tuk.writeAttribute(*keys[k]); }))
            continue;
        const QString key = QString::fromStdString(keys[k]->getName());
        bool putBack = guarded("setCorrectionSettings(correctionSettings)", [&] {
            for (size_t j = 0; j < k; ++j) {
                Attribute<std::string> earlier = *before[j];
                tuk.writeAttribute(earlier);
            }
            tuk.flushWriteCache();
        });
        emit settingsWriteRefused(
            QStringLiteral("The %1 refused the correction stream (%2): %3\n%4")
                .arg(what, key, reason,
                     putBack ? QStringLiteral("Nothing of it was written.")
                             : QStringLiteral("Putting back the keys written before it failed: "
                                              "the %1 may hold part of it.")
                                   .arg(what)));
        return false;
    }
    if (guardedWrite("setCorrectionSettings(correctionSettings)", reason, [&] { tuk.flushWriteCache(); }))
        return true;
    emit settingsWriteRefused(QStringLiteral("The %1 refused the correction stream: %2").arg(what, reason));
    return false;
}

bool Network::setTukSolutionSettings(zelvo_device_t device, int outputMode, bool lowLatencyChecked,
                                     QString rate, bool odoCanChecked, bool odoUsbChecked,
                                     bool upVelActiveChecked, bool headVelActiveChecked, QString customerCode)
{
    const QString what = QStringLiteral("the solution settings");
    std::string host;
    if (!deviceAddress(device, "setTukSolutionSettings", host)) {
        emit settingsWriteRefused(QStringLiteral("No module to write %1 to.").arg(what));
        return false;
    }
    // A rate that is no number, or none the module can deliver, is refused
    // before the module is asked: written as 0 or less it would stop the
    // solution output.
    bool rateOk = false;
    const int rateValue = rate.trimmed().toInt(&rateOk, 10);
    if (!rateOk) {
        qDebug() << "setTukSolutionSettings(): rate-conversion failed!";
        emit settingsWriteRefused(QStringLiteral("The rate is no number: %1 were not written.").arg(what));
        return false;
    }
    if (rateValue < kLowestRate || rateValue > kHighestRate) {
        qDebug().noquote() << QStringLiteral("setTukSolutionSettings(): rate %1 is outside %2..%3")
                                  .arg(rateValue)
                                  .arg(kLowestRate)
                                  .arg(kHighestRate);
        emit settingsWriteRefused(QStringLiteral("The rate %1 is outside %2 to %3: %4 were not written.")
                                      .arg(rateValue)
                                      .arg(kLowestRate)
                                      .arg(kHighestRate)
                                      .arg(what));
        return false;
    }
    // The customer code is an unsigned number; an empty field means 0.
    bool codeOk = false;
    int code = customerCode.trimmed().toInt(&codeOk, 10);
    if (!codeOk)
        code = 0;
    if (code < 0) {
        qDebug().noquote() << QStringLiteral("setTukSolutionSettings(): customer code %1 is negative").arg(code);
        emit settingsWriteRefused(QStringLiteral("The customer code is negative: %1 were not written.").arg(what));
        return false;
    }
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for setTukSolutionSettings() failed";
        emit settingsWriteRefused(QStringLiteral("The module did not answer: %1 were not written.").arg(what));
        return false;
    }

    TukConfiguration &tuk = system.tukConfiguration;
    SolutionSettings settings;
    guarded("getSolutionSettings(SolutionSettings)", [&] { settings = tuk.getSolutionSettings(); });
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    settings.outputMode.setString(std::to_string(outputMode));
    settings.lowLatency.setString(flag(lowLatencyChecked));
    settings.rate.setString(std::to_string(rateValue));
    settings.odoCan.setString(flag(odoCanChecked));
    settings.odoUsb.setString(flag(odoUsbChecked));
    settings.upLim.setString(flag(upVelActiveChecked));
    settings.headVel.setString(flag(headVelActiveChecked));
    settings.customerCode.setString(std::to_string(code));
    QString reason;
    if (guardedWrite("setSolutionSettings(SolutionSettings)", reason, [&] { tuk.setSolutionSettings(settings); }))
        return true;
    // A module that went quiet refused nothing: say what happened.
    if (deviceSilent(host))
        emit settingsWriteRefused(QStringLiteral("The module did not answer: %1 were not written.").arg(what));
    else
        emit settingsWriteRefused(QStringLiteral("The module refused %1: %2").arg(what, reason));
    return false;
}

void Network::getGeometrieSettings(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { getGeometrieSettings(device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "getGeometrieSettings", host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for getGeometrieSettings() failed";
        return;
    }
    TukConfiguration &tuk = system.tukConfiguration;
    guarded("getGeometrySettings", [&] { *m_geometrySettings = tuk.getGeometrySettings(); });

    // Filled afresh on every read: the pages read the first three texts. A
    // module value that is not a whole decimal number is published as
    // kUnknownLength, which a later write leaves out.
    QList<QString> *lists[] = {
        &m_KortuGnss1BodyDimXYZ, &m_KortuGnss2BodyDimXYZ,    &m_KortuGnss3BodyDimXYZ,
        &m_KortuImuBodyDimXYZ,   &m_KortuLpsBodyDimXYZ,      &m_KortuCamBodyDimXYZ,
        &m_KortuLidarBodyDimXYZ, &m_KortuOdoFrontBodyDimXYZ, &m_KortuOdoRearBodyDimXYZ};
    const auto record = parts(*m_geometrySettings);
    for (size_t p = 0; p < record.size(); ++p) {
        lists[p]->clear();
        for (const Attribute<double> &axis : *record[p]) {
            double metres = 0.0;
            const bool known = wirenum::readDecimal(axis.getString(), metres);
            *lists[p] << (known ? QString::fromStdString(axis.getString()) : QString::fromLatin1(kUnknownLength));
        }
    }
    emit signalKortuBodyDimsXYZAvail();
}

bool Network::setGeometrieSettings(zelvo_device_t device, QString valueGnss1X, QString valueGnss1Y,
                                   QString valueGnss1Z, QString valueGnss2X, QString valueGnss2Y,
                                   QString valueGnss2Z, QString valueGnss3X, QString valueGnss3Y,
                                   QString valueGnss3Z, QString valueImuX, QString valueImuY,
                                   QString valueImuZ, QString valueLpsX, QString valueLpsY, QString valueLpsZ,
                                   QString valueCamX, QString valueCamY, QString valueCamZ,
                                   QString valueLidarX, QString valueLidarY, QString valueLidarZ,
                                   QString valueOdoFrontX, QString valueOdoFrontY, QString valueOdoFrontZ,
                                   QString valueOdoRearX, QString valueOdoRearY, QString valueOdoRearZ)
{
    const QString what = QStringLiteral("the geometry settings (antenna positions and lever arms)");
    std::string host;
    if (!deviceAddress(device, "setGeometrieSettings", host)) {
        emit settingsWriteRefused(QStringLiteral("No module to write %1 to.").arg(what));
        return false;
    }
    const QString centimetres[27] = {
        valueGnss1X,   valueGnss1Y,   valueGnss1Z,  valueGnss2X,    valueGnss2Y,    valueGnss2Z,
        valueGnss3X,   valueGnss3Y,   valueGnss3Z,  valueImuX,      valueImuY,      valueImuZ,
        valueLpsX,     valueLpsY,     valueLpsZ,    valueCamX,      valueCamY,      valueCamZ,
        valueLidarX,   valueLidarY,   valueLidarZ,  valueOdoFrontX, valueOdoFrontY, valueOdoFrontZ,
        valueOdoRearX, valueOdoRearY, valueOdoRearZ};
    // Every value is checked before the module is asked, so a refused value
    // leaves both the module and the controller's record as they were.
    QString metres[27];
    bool unknown[27] = {};
    for (int i = 0; i < 27; ++i) {
        // A value the module gave unreadable and the user left as it was
        // stays out of the write.
        unknown[i] = centimetres[i] == QLatin1String(kUnknownLength);
        if (unknown[i])
            continue;
        double value = 0.0;
        if (!leverArmCentimetres(centimetres[i], value)) {
            qDebug().noquote() << QStringLiteral("setGeometrieSettings(): value %1 is no length within +-%2 cm")
                                      .arg(i + 1)
                                      .arg(kLeverArmLimitCm);
            emit settingsWriteRefused(QStringLiteral("Value %1 is no length within +-%2 cm: %3 were not written.")
                                          .arg(i + 1)
                                          .arg(kLeverArmLimitCm)
                                          .arg(what));
            return false;
        }
        // Centimetres from the page, metres with three decimals on the module,
        // always in the C locale.
        metres[i] = QString::number(value / 100.0, 'f', 3);
    }
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for setGeometrieSettings() failed";
        emit settingsWriteRefused(QStringLiteral("The module did not answer: %1 were not written.").arg(what));
        return false;
    }
    const auto record = parts(*m_geometrySettings);
    for (int i = 0; i < 27; ++i) {
        if (!unknown[i])
            (*record[size_t(i / 3)])[size_t(i % 3)].setString(metres[i].toStdString());
    }
    TukConfiguration &tuk = system.tukConfiguration;
    QString reason;
    if (guardedWrite("setGeometrySettings(m_geometrySettings)", reason, [&] {
            for (int i = 0; i < 27; ++i) {
                if (!unknown[i])
                    tuk.writeAttribute((*record[size_t(i / 3)])[size_t(i % 3)]);
            }
            tuk.flushWriteCache();
        }))
        return true;
    if (deviceSilent(host))
        emit settingsWriteRefused(QStringLiteral("The module did not answer: %1 were not written.").arg(what));
    else
        emit settingsWriteRefused(QStringLiteral("The module refused %1: %2").arg(what, reason));
    return false;
}
