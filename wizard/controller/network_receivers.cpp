// Antenna and receiver information: the stream-information job of newer
// module software, and the legacy probe that scans one receiver's relayed
// byte stream at a time for its serial number and its AGC count.

#include "network.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

#include "kortusystem.h"
#include "worker.h"

namespace
{

// Receiver ports of the legacy probe, as the keyword server on the device sees them.
const char *const kReceiverPorts[] = {"127.0.0.1:4001", "127.0.0.1:4002", "127.0.0.1:4003"};
// An AGC count from here on means no antenna is connected.
constexpr quint16 kNoAntennaAgc = 7500;
constexpr int kMaxDrainReads = 64;
constexpr int kDrainChunkBytes = 16 * 1024;

// Drops what has already arrived on the probe connection: the socket's own
// buffer and what the system holds for it. Only a read that does not wait:
// waiting for more, even for 0 ms, ends in a time-out that the socket reports
// as its error. Bounded, so that a relay that keeps streaming cannot hold the
// GUI thread.
void dropArrivedBytes(QTcpSocket *socket)
{
    socket->readAll();
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    char chunk[kDrainChunkBytes];
    for (int i = 0; i < kMaxDrainReads;) {
        const ssize_t n = ::recv(int(descriptor), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // nothing more has arrived, or the peer has closed (the socket sees that itself)
        ++i;
    }
}

} // namespace

void Network::get_KORTU_Antenna_Info(int count_antennas, zelvo_device_t device)
{
    if (putOffWhileWaiting([=] { get_KORTU_Antenna_Info(count_antennas, device); }))
        return;
    std::string host;
    if (!deviceAddress(device, "get_KORTU_Antenna_Info", host))
        return;
    KortuSystem system(host);
    if (!reachable(system)) {
        restartAliveTimer();
        qDebug() << "TCP-connection for get_KORTU_Antenna_Info() failed";
        return;
    }
    const QString maintenance = QString::fromStdString(system.version(MAINTENANCE_TOOL));
    if (configurationInterfaceIsNew(maintenance)) {
        emit signal_newConfigAPIApproach();
        startJob(&Worker::process_GetConnectionInfo,
                 {{QStringLiteral("ip_module"), QString::fromStdString(host)},
                  {QStringLiteral("countAntennas"), count_antennas}},
                 [this](Worker *w) {
                     connect(w, &Worker::finished_GetConnectionInfo, this,
                             &Network::emitSignal_GetConnectionInfo);
                 });
        return;
    }
    m_antennaCount = count_antennas;
    openKeyword(m_antennaSocket, QHostAddress(QString::fromStdString(host)));
}

void Network::emitSignal_GetConnectionInfo(TukStreamInfoWizard a, TukStreamInfoWizard b,
                                           TukStreamInfoWizard c)
{
    struct Receiver {
        const TukStreamInfoWizard &info;
        QString &antennaStatus, &serialNumber, &designator, &stream, &inputFormat, &inputType;
        int &tukId;
        bool &dataReceived, &satellitesVisible;
    };
    const Receiver receivers[] = {
        {a, m_antennaStatus1, m_serialNumber1, m_designator1, m_stream1, m_inputFormat1, m_inputType1,
         m_tukId1, m_dataReceived1, m_satellitesVisible1},
        {b, m_antennaStatus2, m_serialNumber2, m_designator2, m_stream2, m_inputFormat2, m_inputType2,
         m_tukId2, m_dataReceived2, m_satellitesVisible2},
        {c, m_antennaStatus3, m_serialNumber3, m_designator3, m_stream3, m_inputFormat3, m_inputType3,
         m_tukId3, m_dataReceived3, m_satellitesVisible3},
    };
    for (const Receiver &r : receivers) {
        r.antennaStatus = QString::fromStdString(r.info.antennaStatus);
        r.serialNumber = QString::fromStdString(r.info.serialNumber);
        r.designator = QString::fromStdString(r.info.designator);
        r.stream = QString::fromStdString(r.info.stream);
        r.inputFormat = QString::fromStdString(r.info.inputFormat);
        r.inputType = QString::fromStdString(r.info.inputType);
        r.tukId = r.info.tukId;
        r.dataReceived = r.info.dataReceived;
        r.satellitesVisible = r.info.satellitesVisible != 0;
    }
    emit signalGetConnectionInfoFinished();
}

void Network::connected_to_KORTU_for_AntennaInfo()
{
    m_KORTU_IP_Port_List.clear();
    if (m_antennaCount >= 1)
        m_KORTU_IP_Port_List << QString::fromLatin1(kReceiverPorts[0]);
    if (m_antennaCount >= 2)
        m_KORTU_IP_Port_List << QString::fromLatin1(kReceiverPorts[1]);
    if (m_antennaCount == 3)
        m_KORTU_IP_Port_List << QString::fromLatin1(kReceiverPorts[2]);
    if (m_KORTU_IP_Port_List.isEmpty())
        m_antennaCount = 0;
    emit kortu_antenna_list_changed(m_KORTU_IP_Port_List);
}

void Network::getAntennaInfo_KORTU(int tcp_port_list_idx)
{
    m_SerialNumber.clear();
    m_probeDataSeen = false;
    m_agcFound = false;
    // Whatever the previous receiver's relay left behind belongs to it, not
    // to the receiver asked for now: with the probe stopped, the reply slot
    // drops what the socket holds or the system has received for it.
    m_probeTimer->stop();
    dropArrivedBytes(m_antennaSocket);
    m_probeScanner.reset();
    if (m_antennaSocket->state() != QAbstractSocket::ConnectedState || tcp_port_list_idx < 0 ||
        tcp_port_list_idx >= m_KORTU_IP_Port_List.size())
        return;
    m_probeTimer->start(kProbeIntervalMs);
    sendKeyword(m_antennaSocket, "LISTENTOKORTU:" + m_KORTU_IP_Port_List.at(tcp_port_list_idx).toLatin1());
}

void Network::read_Response_KORTUModule_for_AntennaInfo()
{
    const QByteArray bytes = m_antennaSocket->readAll();
    // Only a probe that waits for its receiver looks at the relay; bytes
    // after its end, or before any request, belong to no receiver asked for.
    if (!m_probeTimer->isActive())
        return;
    if (!m_probeDataSeen) {
        m_probeDataSeen = true;
        m_Status = QStringLiteral("Data is coming...");
        emit tcpStatusChanged(m_Status);
    }
    m_probeScanner.feed(bytes);
    if (m_probeScanner.hasSerialNumber())
        m_SerialNumber = m_probeScanner.serialNumber();
    m_agcFound = m_probeScanner.hasAgc();
    m_agcValue = m_probeScanner.agc();
    if (m_SerialNumber.isEmpty() || !m_agcFound)
        return;

    sendKeyword(m_antennaSocket, "STOP\n");
    m_probeTimer->stop();
    qDebug().noquote() << QStringLiteral("AGC-Value (<6500): ") + QString::number(m_agcValue);
    if (m_agcValue >= kNoAntennaAgc) {
        m_Status = QStringLiteral("No Antenna Connected");
        emit tcpStatusChanged(m_Status);
        emit tcpSerialNumberNotFound();
    } else {
        emit found_serial_number(m_SerialNumber);
    }
}

void Network::timeout_KORTU_Antenna_provement()
{
    sendKeyword(m_antennaSocket, "STOP");
    m_probeTimer->stop();
    m_Status = QStringLiteral("Timeout");
    emit tcpStatusChanged(m_Status);
    emit tcpSerialNumberNotFound();
}
