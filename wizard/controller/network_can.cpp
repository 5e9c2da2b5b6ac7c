// CAN settings of the module: bus and solution reads through jobs, writes on
// the GUI thread (one read-modify-write of the record each), and the
// translation between the module's solution mask, in which each message owns
// a group of bits, and the pages' flag word with one bit per message.

#include "network.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include <functional>

#include "devicegate.h"
#include "kortusystem.h"
#include "worker.h"

namespace
{

struct CanMessage {
    int message;   // Network::zelvo_CANsolution_msg_t
    quint64 group; // its bits in the module's mask
    int readBit;   // the bit that stands for it when the mask is read
    int packetBit; // its bit in enabledPackets
};

// In enabledPackets the last three stand in the order LATENCY,
// GNSS_RECEPTION, NUM_SAT, unlike their enumerator values.
constexpr CanMessage kMessages[] = {
    {Network::RES_CODE, 0x2ULL, 1, 0},
    {Network::WEEK_TOW, 0xCULL, 3, 1},
    {Network::WEEKINIT_TOWINIT, 0x30ULL, 5, 2},
    {Network::POS_LLH, 0x380ULL, 7, 3},
    {Network::POS_ECEF, 0x1C00ULL, 10, 4},
    {Network::BASELINE_NED, 0xE000ULL, 13, 5},
    {Network::BASELINE_NED_STD, 0x70000ULL, 16, 6},
    {Network::VEL_NED, 0x380000ULL, 19, 7},
    {Network::VEL_NED_STD, 0x1C00000ULL, 22, 8},
    {Network::ACC_BODY, 0xE000000ULL, 25, 9},
    {Network::ACC_BODY_STD, 0x70000000ULL, 28, 10},
    {Network::ATT, 0x380000000ULL, 31, 11},
    {Network::ATT_STD, 0x1C00000000ULL, 34, 12},
    {Network::ACC_RTK, 0x2000000000ULL, 37, 13},
    {Network::TIMING_INFO, 0xF8000000000ULL, 39, 14},
    {Network::LATENCY, 0x400000000000ULL, 46, 15},
    {Network::GNSS_RECEPTION, 0x2000000000000ULL, 49, 16},
    {Network::NUM_SAT, 0x4000000000000ULL, 50, 17},
};

// The message's group; 0 for a value outside the enumeration.
quint64 groupOf(int message)
{
    for (const CanMessage &m : kMessages)
        if (m.message == message)
            return m.group;
    return 0;
}

quint64 packetsFromMask(quint64 mask)
{
    quint64 packets = 0;
    for (const CanMessage &m : kMessages)
        if (mask & (quint64(1) << m.readBit))
            packets |= quint64(1) << m.packetBit;
    return packets;
}

quint32 busSpeedForIndex(int index)
{
    static constexpr quint32 kSpeeds[] = {1000000, 500000, 250000, 125000, 100000, 95000, 83000, 50000};
    return index >= 1 && index <= 8 ? kSpeeds[index - 1] : 0;
}

// A device's words for a message box: control characters as blanks, one
// line, bounded.
QString deviceWords(const std::string &text)
{
    constexpr int kMaxChars = 200;
    static const QRegularExpression kControls(
        QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{2028}\\x{2029}]"));
    QString words = QString::fromStdString(text).replace(kControls, QStringLiteral(" ")).simplified();
    if (words.size() > kMaxChars)
        words = words.left(kMaxChars - 3) + QStringLiteral("...");
    return words.isEmpty() ? QStringLiteral("no reason given") : words;
}

// What the page says when a CAN write stopped at a key.
QString stopText(const CanWriteStop &stop)
{
    const QString key = QString::fromStdString(stop.key);
    QString text = stop.answered
                       ? QStringLiteral("The module refused %1: %2").arg(key, deviceWords(stop.reason))
                       : QStringLiteral("The module did not answer the write of %1: %2")
                             .arg(key, deviceWords(stop.reason));
    auto keys = [](const std::vector<std::string> &list) {
        QStringList names;
        for (const std::string &k : list)
            names << QString::fromStdString(k);
        return names.join(QStringLiteral(", "));
    };
    if (stop.putBack.empty() && stop.notPutBack.empty())
        text += QStringLiteral("\nNothing was changed on the module.");
    else if (stop.notPutBack.empty())
        text += QStringLiteral("\nWhat this change had written before it (%1) was put back.")
                    .arg(keys(stop.putBack));
    else
        text += QStringLiteral("\nPutting back what this change had written before it failed for %1: "
                               "the module may hold part of the change.")
                    .arg(keys(stop.notPutBack));
    return text + QStringLiteral("\nThe CAN settings show what the module holds now.");
}

const QString kNotRead = QStringLiteral("The module's CAN settings could not be read: nothing was written.");
const QString kNoAnswer =
    QStringLiteral("The module did not answer: nothing was written to its CAN settings.");
// Refused unsent inside another request's wait: the module was never asked.
const QString kNotSent = Network::notSentText(QStringLiteral("the module's CAN settings"));

// Why a connection test failed: not sent, or no answer.
const QString &testFailure()
{
    return Network::refusedUnsent() ? kNotSent : kNoAnswer;
}

// The page shows the click until the module's values come back: after a
// write that stopped they are read again; when nothing was written (no
// answer, no read) the page goes back to the values it read last.
bool nothingWritten(const QString &why)
{
    return why == kNoAnswer || why == kNotRead || why == kNotSent;
}

// Said once the window waits on nothing: a write refused inside another
// one's wait sets the page back to what the module holds after that one.
void canWriteFailed(Network &network, const QString &why, void (Network::*readAgain)())
{
    QPointer<Network> alive(&network);
    DeviceGate::runWhenIdle(&network, [alive, why, readAgain] {
        if (!alive)
            return;
        emit alive->canWriteRefused(why);
        if (!nothingWritten(why))
            (alive.data()->*readAgain)();
    });
}

void busWriteFailed(Network &network, const QString &why)
{
    canWriteFailed(network, why, &Network::getCANBusConfiguration);
}

void solutionWriteFailed(Network &network, const QString &why)
{
    if (why.isEmpty())
        return;
    canWriteFailed(network, why, &Network::getCANSolutionConfiguration);
}

// One write of the CAN solution record: connection test, read, change, write,
// with the operation's debug lines. The change returns false when it cannot
// be made on the record read. False when nothing or not all was written, with
// `why` saying so for the page (empty when the change itself declined).
bool writeSolution(const QString &host, const char *unreachable, const char *succeeded, const char *failed,
                   const std::function<bool(CanSolutionConfiguration_t &)> &change, QString &why)
{
    KortuSystem system(host.toStdString());
    if (!system.testConnection()) {
        qDebug().noquote() << unreachable;
        why = testFailure();
        return false;
    }
    // A value the module holds that is no number does not stop the write:
    // the record marks it, and it is written only when the change sets it.
    CanSolutionConfiguration_t record;
    if (!system.canConfiguration.getSolutionConfiguration(record) && !system.canConfiguration.repliesOk()) {
        qDebug().noquote() << failed;
        why = kNotRead;
        return false;
    }
    if (!change(record)) {
        qDebug().noquote() << failed;
        return false;
    }
    const bool written = system.canConfiguration.setSolutionConfiguration(record);
    qDebug().noquote() << (written ? succeeded : failed);
    if (!written)
        why = stopText(system.canConfiguration.lastWriteStop());
    return written;
}

// One message switched on or off: `mirror` (the controller's copy of the
// module's mask) changes at once, then takes the mask just read with the
// record with the message's group set or cleared, so a mask changed on the
// module since the page's read is not overwritten.
bool writeSwitch(const QString &host, quint64 group, bool on, quint64 &mirror, QString &why)
{
    const char *const name = on ? "setCANSolutionConfig_Element()" : "unsetCANSolutionConfig_Element()";
    const QByteArray unreachable = QByteArray(name) + ": TCP-connection failed";
    const QByteArray succeeded = QByteArray(name) + " succeeded!";
    const QByteArray failed = QByteArray(name) + " failed!";
    const quint64 before = mirror;
    mirror = on ? (mirror | group) : (mirror & ~group);
    const bool written = writeSolution(
        host, unreachable.constData(), succeeded.constData(), failed.constData(),
        [&mirror, group, on](CanSolutionConfiguration_t &r) {
            if (!r.enabledPacketsKnown)
                return false;
            mirror = on ? (r.enabledPackets | group) : (r.enabledPackets & ~group);
            r.enabledPackets = mirror;
            return true;
        },
        why);
    // Nothing reached the module: the mirror goes on holding what it holds.
    if (!written && nothingWritten(why))
        mirror = before;
    return written;
}

} // namespace

void Network::getCANBusConfiguration()
{
    if (putOffWhileWaiting([=] { getCANBusConfiguration(); }))
        return;
    KortuSystem system(kortuAddress().toStdString());
    if (!reachable(system)) {
        qDebug() << "TCP-connection for CAN failed";
        return;
    }
    // The section greys its controls until the values are in; its reads
    // (timers of the page's entry) hold nothing else of the window.
    startJob(&Worker::process_GetCANBusConfiguration, {{QStringLiteral("ip_module"), kortuAddress()}},
             [this](Worker *w) {
                 connect(w, &Worker::finished_CANBusConfiguration, this,
                         &Network::emitSignal_CANBusConfiguration);
             });
}

void Network::getCANSolutionConfiguration()
{
    if (putOffWhileWaiting([=] { getCANSolutionConfiguration(); }))
        return;
    KortuSystem system(kortuAddress().toStdString());
    if (!reachable(system)) {
        qDebug() << "TCP-connection for CAN failed";
        return;
    }
    startJob(&Worker::process_GetCANSolutionConfiguration, {{QStringLiteral("ip_module"), kortuAddress()}},
             [this](Worker *w) {
                 connect(w, &Worker::finished_CANSolutionConfiguration, this,
                         &Network::emitSignal_CANSolutionConfiguration);
             });
}

void Network::emitSignal_CANBusConfiguration(uint busSpeed, bool terminationEnabled, uint busMode,
                                             bool outputEnable, bool busSpeedKnown, bool busModeKnown)
{
    m_busSpeed = busSpeedKnown ? busSpeed : 0;
    m_busSpeedKnown = busSpeedKnown;
    m_terminationEnabled = terminationEnabled;
    m_busMode = busModeKnown ? busMode : 0;
    m_busModeKnown = busModeKnown;
    m_outputEnable = outputEnable;
    emit get_busSpeed(m_busSpeed);
    emit get_terminationEnabled(m_terminationEnabled);
    emit get_busMode(m_busMode);
    emit get_outputEnable(m_outputEnable);
}

void Network::emitSignal_CANSolutionConfiguration(qulonglong mask, uint addressOffset, uint rateLimit,
                                                  bool maskKnown, bool offsetKnown, bool rateKnown)
{
    // Each switch writes the whole mask, so switches need a mask read as a number.
    m_canSolutionMask = maskKnown ? mask : 0;
    m_canSolutionMaskRead = maskKnown;
    m_enabledPackets = packetsFromMask(m_canSolutionMask);
    m_enabledPacketsKnown = maskKnown;
    m_canAddressOffset = offsetKnown ? QString::number(addressOffset, 16) : QStringLiteral("n/a");
    m_canAddressOffsetKnown = offsetKnown;
    m_solution_rate = rateKnown ? rateLimit : 0;
    m_solutionRateKnown = rateKnown;
    emit get_enabledPackets(m_enabledPackets);
    emit get_canAddressOffset(m_canAddressOffset);
    emit get_solutionRate(m_solution_rate);
}

void Network::setCANBusConfiguration(int busspeed_DropdownIndex, bool termination, bool output_enabled,
                                     int busMode)
{
    KortuSystem system(kortuAddress().toStdString());
    if (!reachable(system)) {
        qDebug() << "TCP-connection for CAN failed";
        busWriteFailed(*this, testFailure());
        return;
    }
    // A value the module holds that is no number stays unwritten unless the
    // page sets one; a failed read writes nothing.
    CanBusConfiguration_t record;
    if (!system.canConfiguration.getBusConfiguration(record) && !system.canConfiguration.repliesOk()) {
        qDebug() << "Set  CAN Bus-Configuration failed!";
        busWriteFailed(*this, kNotRead);
        return;
    }
    // An index past the list stands for a speed the module reported that the
    // list does not hold, or one that is no number: the module keeps it.
    if (busspeed_DropdownIndex <= 8) {
        record.busSpeed = busSpeedForIndex(busspeed_DropdownIndex);
        record.busSpeedKnown = true;
    }
    record.terminationEnabled = termination;
    // A negative mode: the page has none to set (the module's is no number).
    if (busMode >= 0) {
        record.busMode = quint32(busMode);
        record.busModeKnown = true;
    }
    record.outputEnable = output_enabled;
    if (system.canConfiguration.setBusConfiguration(record)) {
        qDebug() << "Set  CAN Bus-Configuration succeeded!";
        // What the module holds now, for a page that goes back to it later.
        m_busSpeed = record.busSpeedKnown ? record.busSpeed : 0;
        m_busSpeedKnown = record.busSpeedKnown;
        m_terminationEnabled = record.terminationEnabled;
        m_busMode = record.busModeKnown ? record.busMode : 0;
        m_busModeKnown = record.busModeKnown;
        m_outputEnable = record.outputEnable;
        return;
    }
    qDebug() << "Set  CAN Bus-Configuration failed!";
    const CanWriteStop &stop = system.canConfiguration.lastWriteStop();
    busWriteFailed(*this, stop.key.empty()
                              ? QStringLiteral("The module's CAN bus settings were not all written.")
                              : stopText(stop));
}

void Network::setCANSolutionConfig_Element(zelvo_CANsolution_msg_t msg)
{
    // Each switch writes the whole mask: without a mask read from the module
    // first, one click would switch off every other message.
    if (!m_canSolutionMaskRead) {
        qDebug() << "setCANSolutionConfig_Element(): CAN solution configuration not read yet";
        return;
    }
    QString why;
    if (writeSwitch(kortuAddress(), groupOf(msg), true, m_canSolutionMask, why))
        m_enabledPackets = packetsFromMask(m_canSolutionMask);
    else
        solutionWriteFailed(*this, why);
}

void Network::unsetCANSolutionConfig_Element(zelvo_CANsolution_msg_t msg)
{
    if (!m_canSolutionMaskRead) {
        qDebug() << "unsetCANSolutionConfig_Element(): CAN solution configuration not read yet";
        return;
    }
    QString why;
    if (writeSwitch(kortuAddress(), groupOf(msg), false, m_canSolutionMask, why))
        m_enabledPackets = packetsFromMask(m_canSolutionMask);
    else
        solutionWriteFailed(*this, why);
}

void Network::setCANSolutionRate(bool b_highest_output_rate)
{
    const quint32 rate = b_highest_output_rate ? 65 : 5;
    QString why;
    if (writeSolution(
            kortuAddress(), "setCANSolutionRate(): TCP-connection failed", "setCANSolutionRate() succeeded!",
            "setCANSolutionRate() failed!",
            [rate](CanSolutionConfiguration_t &r) {
                r.solutionRateLimit = rate;
                r.rateLimitKnown = true;
                return true;
            },
            why)) {
        m_solution_rate = rate;
        m_solutionRateKnown = true;
    } else {
        solutionWriteFailed(*this, why);
    }
}

bool Network::setCANAddressOffset(QString offset)
{
    // 1 to 8 hexadecimal digits, a leading "0x" allowed; anything else (a
    // sign, blanks, a comma, more digits than 32 bits hold) is refused rather
    // than written as some other offset.
    static const QRegularExpression kOffset(QStringLiteral("\\A(0[xX])?[0-9A-Fa-f]{1,8}\\z"));
    bool ok = kOffset.match(offset).hasMatch();
    const quint32 value = ok ? offset.toUInt(&ok, 16) : 0;
    if (!ok) {
        qDebug() << "setCANAddressOffset(): CanAddressOffset-conversion failed!";
        return false;
    }
    QString why;
    const bool written = writeSolution(
        kortuAddress(), "setCANAddressOffset(): TCP-connection failed", "setCANAddressOffset(): succeeded!",
        "setCANAddressOffset(): failed!",
        [value](CanSolutionConfiguration_t &r) {
            r.canAddressOffset = value;
            r.addressOffsetKnown = true;
            return true;
        },
        why);
    if (written) {
        m_canAddressOffset = QString::number(value, 16);
        m_canAddressOffsetKnown = true;
    }
    solutionWriteFailed(*this, why);
    return written;
}
