// LTE settings and the periodic system status: status, write and restart
// through jobs, the settings read on the GUI thread, and the status job with
// CAN texts, board temperature, reception and throttling.

#include "network.h"

#include <QDebug>
#include <QRegularExpression>

#include "kortusystem.h"
#include "worker.h"

#include <cmath>

namespace
{

// Bounds of a board temperature worth showing, in degrees Celsius.
constexpr double kLowestCelsius = -273.15;
constexpr double kHighestCelsius = 1000.0;

// The LTE settings as the modem takes them. The page checks them first;
// this is the last guard, so no line break or other control character ever
// reaches the device inside a setting. Returns the wrong setting's name and
// rule, empty when all may be sent.
QString lteSettingsProblem(const QString &apn, const QString &dial, const QString &user, const QString &password,
                           const QString &pin)
{
    static const QRegularExpression kApn(QStringLiteral("\\A[A-Za-z0-9.\\-]{0,100}\\z"));
    static const QRegularExpression kDial(QStringLiteral("\\A[0-9*#+]*\\z"));
    static const QRegularExpression kPin(QStringLiteral("\\A([0-9]{4,8})?\\z"));
    static const QRegularExpression kControl(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{2028}\\x{2029}]"));
    if (!kApn.match(apn).hasMatch())
        return QStringLiteral("APN: up to 100 letters, digits, \".\" and \"-\"");
    if (!kDial.match(dial).hasMatch())
        return QStringLiteral("dial-up number: digits, \"*\", \"#\" and \"+\" only");
    if (kControl.match(user).hasMatch())
        return QStringLiteral("username: no line breaks or other control characters");
    if (kControl.match(password).hasMatch())
        return QStringLiteral("password: no line breaks or other control characters");
    if (!kPin.match(pin).hasMatch())
        return QStringLiteral("PIN: 4 to 8 digits, or empty");
    return QString();
}

// The names the page gives the LTE keys.
QString lteKeyName(const std::string &key)
{
    if (key == "apn")
        return QStringLiteral("APN");
    if (key == "dial")
        return QStringLiteral("dial-up number");
    if (key == "user")
        return QStringLiteral("username");
    if (key == "isppw")
        return QStringLiteral("password");
    if (key == "pin")
        return QStringLiteral("PIN");
    return QString::fromStdString(key);
}

} // namespace

void Network::get4Gstatus(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { get4Gstatus(device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "get4Gstatus", host))
        return;
    startHeldJob(&Worker::process_getting_4GStatus,
                 {{QStringLiteral("ip_module"), QString::fromStdString(host)}}, [this](Worker *w) {
                     connect(w, &Worker::finished_4G_Status, this, &Network::emitSignal4GStatusFinished);
                 });
}

void Network::emitSignal4GStatusFinished(int status, int reception)
{
    switch (status) {
    case 0:
        m_i_lte_reception = reception;
        m_b_active_4GModule = true;
        emit send_4GReception(reception);
        emit active_4GModule(true);
        return;
    case 1:
        m_consoleOutputTUK = QStringLiteral(
            "The LTE hardware and setup seems to be active and working, but there is currently "
            "no connection. The SIM-card could be missing or wrong SIM-settings for example.");
        break;
    case 2:
        m_consoleOutputTUK = QStringLiteral("LTE hardware and/or configuration is not ready. This won't "
                                            "change without user intervention.");
        break;
    case 3:
        m_consoleOutputTUK = QStringLiteral("The current state of the LTE system could not be determined "
                                            "for an unspecified reason.");
        break;
    default:
        return;
    }
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void Network::send4GConfig(zelvo_device_t device, QString APN, QString DialUP_Number, QString Username,
                           QString Password, QString Pin)
{
    QString host;
    if (device == KORTU_DEVICE) {
        host = kortuAddress();
    } else if (device == RTCM_STATION_DEVICE) {
        host = rtcmAddress();
    } else {
        qDebug() << "Wrong device in send4GConfig()";
        return;
    }
    QString problem = lteSettingsProblem(APN, DialUP_Number, Username, Password, Pin);
    // One command carries all five settings: one the device's value of is
    // unknown (its read failed) would go out blank unless the user entered it.
    const std::pair<const char *, const QString *> sent[] = {
        {"apn", &APN}, {"dial", &DialUP_Number}, {"user", &Username}, {"isppw", &Password}, {"pin", &Pin}};
    for (const auto &[key, value] : sent) {
        if (problem.isEmpty() && value->isEmpty() && m_lteUnreadKeys.contains(QLatin1String(key)))
            problem = lteKeyName(key) + QStringLiteral(" could not be read from the device and is empty here: "
                                                       "enter it, so that no setting is written blank");
    }
    if (!problem.isEmpty()) {
        m_consoleOutputTUK = QStringLiteral("Set LTE-Conf failed: nothing sent, the ") + problem;
        emit consoleOutputTUK(m_consoleOutputTUK);
        return;
    }
    m_b_4G_Execution = true;
    m_lteWriteRefusal.clear();
    emit deactivateWLANSettings(true);
    startHeldJob(&Worker::process_set_4GSim_Config,
                 {{QStringLiteral("ip_module"), host},
                  {QStringLiteral("apn"), APN},
                  {QStringLiteral("dialUP_Number"), DialUP_Number},
                  {QStringLiteral("username"), Username},
                  {QStringLiteral("password"), Password},
                  {QStringLiteral("pin"), Pin}},
                 [this](Worker *w) {
                     connect(w, &Worker::refused_SIM_Settings, this,
                             [this](const QString &words) { m_lteWriteRefusal = words.trimmed(); });
                     connect(w, &Worker::emitprocessed_SIM_Settings, this, &Network::processed_SIM_Settings);
                 });
}

void Network::restart4G(zelvo_device_t device)
{
    std::string host;
    if (!deviceAddress(device, "restart4G", host))
        return;
    m_b_4G_Execution = true;
    emit deactivateWLANSettings(true);
    startHeldJob(&Worker::restart_4G_Settings, {{QStringLiteral("ip_module"), QString::fromStdString(host)}},
                 [this](Worker *w) {
                     connect(w, &Worker::emitprocessed_4GRestart, this, &Network::processed_4G_Restart);
                 });
}

void Network::processed_SIM_Settings(bool ok)
{
    m_b_4G_Execution = false;
    emit deactivateWLANSettings(false);
    // After a write the device holds what was sent: every value is known.
    if (ok && !m_lteUnreadKeys.isEmpty()) {
        m_lteUnreadKeys.clear();
        emit lteSettingsRead();
    }
    m_consoleOutputTUK =
        ok ? QStringLiteral("Set LTE-Conf successfully") : QStringLiteral("Set LTE-Conf failed");
    if (!ok && !m_lteWriteRefusal.isEmpty())
        m_consoleOutputTUK += QStringLiteral(": the device refused the settings: ") + m_lteWriteRefusal;
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void Network::processed_4G_Restart(bool ok)
{
    m_b_4G_Execution = false;
    emit deactivateWLANSettings(false);
    if (ok) {
        m_consoleOutputTUK = QStringLiteral("Restarted LTE-Module successfully");
    } else {
        m_consoleOutputTUK = QStringLiteral("Restart of LTE-Module failed");
        qDebug() << "Restart of LTE-Module failed";
    }
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void Network::get4GConfiguration(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { get4GConfiguration(device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "get4GConfiguration", host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for SIM-Configuration failed";
        return;
    }
    LteConfiguration_t settings;
    std::vector<std::pair<std::string, std::string>> unread;
    system.lteConfiguration.getLteConfiguration(settings, unread);
    publishLteSettings(settings, unread);
}

void Network::publishLteSettings(const LteConfiguration_t &settings,
                                 const std::vector<std::pair<std::string, std::string>> &unread)
{
    m_lteApn = QString::fromStdString(settings.apn);
    m_lteUsernamePw = {QString::fromStdString(settings.user), QString::fromStdString(settings.isppw)};
    m_lteDialNumber = QString::fromStdString(settings.dial);
    m_ltePin = QString::fromStdString(settings.pin);
    m_lteUnreadKeys.clear();
    QStringList said;
    for (const auto &[key, reason] : unread) {
        m_lteUnreadKeys << QString::fromStdString(key);
        said << QStringLiteral("The %1 could not be read from the device: %2")
                    .arg(lteKeyName(key), QString::fromStdString(reason).trimmed());
    }
    // What was read is shown; a key that was not is unknown, never blank.
    emit send_4G_APN(m_lteApn);
    emit send_4G_Username_PW(m_lteUsernamePw);
    emit send_4G_DialNumber(m_lteDialNumber);
    emit send_4G_Pin(m_ltePin);
    emit lteSettingsRead();
    if (said.isEmpty())
        return;
    m_consoleOutputTUK = said.join(QLatin1Char('\n')) +
                         QStringLiteral("\nUnknown settings stay as the device holds them: SEND CONFIG sends "
                                        "none of them blank.");
    emit consoleOutputTUK(m_consoleOutputTUK);
}

void Network::getSystemStatus(zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { getSystemStatus(device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "getSystemStatus", host))
        return;
    // The pages poll every few seconds; a device that answers slowly must not
    // collect one job per tick.
    if (m_statusJobRunning)
        return;
    // The job tests the connection itself, off the window's thread; a device
    // that gave no answer earlier in this step is not asked again.
    if (deviceSilent(host) || m_unreachableHosts.contains(QString::fromStdString(host))) {
        qDebug() << "TCP-connection for Status-Request failed";
        return;
    }
    m_statusJobRunning = true;
    startJob(&Worker::process_GetSystemStatus, {{QStringLiteral("ip_module"), QString::fromStdString(host)}},
             [this](Worker *w) {
                 connect(w, &Worker::finished_CAN_status, this, &Network::emitSignal_CAN_status);
                 connect(w, &Worker::finished_CAN_overview, this, &Network::emitSignal_CAN_overview);
                 connect(w, &Worker::finished_Pi_Temp, this, &Network::emitSignal_Pi_Temp);
                 connect(w, &Worker::finished_LTE_Recept, this, &Network::emitSignal_LTE_Recept);
                 connect(w, &Worker::finished_Get_Throttled, this, &Network::emitSignal_Get_Throttled);
                 connect(w, &Worker::finished, this, [this] { m_statusJobRunning = false; });
             });
}

void Network::emitSignal_CAN_status(QString text)
{
    m_CAN_status = text;
    emit send_CAN_status(m_CAN_status);
}

void Network::emitSignal_CAN_overview(QString text)
{
    // The device ends its overview with a line end; a text without one (the
    // failure text "ERROR") is shown whole.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_CAN_overview = text;
    emit send_CAN_overview(m_CAN_overview);
}

void Network::emitSignal_Pi_Temp(double celsius)
{
    // A reading that is no number, or one no board can have, is no reading:
    // formatted it would be "nan" or hundreds of digits on the status line.
    const bool plausible = std::isfinite(celsius) && celsius >= kLowestCelsius && celsius < kHighestCelsius;
    m_temp_RPi = plausible ? QString::number(celsius, 'f', 2) : QStringLiteral("n/a");
    emit send_temp_RPi(m_temp_RPi);
}

void Network::emitSignal_LTE_Recept(int reception)
{
    m_i_lte_reception = reception;
    emit send_4GReception(reception);
}

void Network::emitSignal_Get_Throttled(int flags)
{
    // Negative: the status job could not read the flags.
    m_throttling_List = flags < 0 ? throttlingUnknownText() : throttlingText(unsigned(flags));
    emit throttling_occured(m_throttling_List);
}
