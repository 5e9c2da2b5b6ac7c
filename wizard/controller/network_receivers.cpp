// Antenna and receiver information: the stream-information job of newer
// module software, and the legacy probe that scans one receiver's relayed
// byte stream at a time for its serial number and its AGC count.

#include "network.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include "kortusystem.h"
#include "worker.h"

namespace
{

// Receiver ports of the legacy probe, as the keyword server on the device sees them.
const char *const kReceiverPorts[] = {"127.0.0.1:4001", "127.0.0.1:4002", "127.0.0.1:4003"};
// An AGC count from here on means no antenna is connected.
constexpr quint16 kNoAntennaAgc = 7500;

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
    m_probeAddress = QHostAddress(QString::fromStdString(host));
    ++m_probeLink;
    m_probeLinkUsed = false;
    m_probeAwaiting = -1;
    m_probeTimer->stop();
    openKeyword(m_antennaSocket, m_probeAddress);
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
    if (m_probeAwaiting >= 0) {
        // A receiver's own link: its relay is asked for on it.
        const int index = m_probeAwaiting;
        m_probeAwaiting = -1;
        listenToReceiver(index);
        return;
    }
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

// The keyword server's relay has no marks of its own: bytes that a receiver's
// relay still sends after its STOP are indistinguishable from the next
// receiver's. So no relay is read on a link that carried another: the earlier
// link is closed, and with it whatever of that relay is still under way, and
// the receiver is asked for on a new one.
void Network::getAntennaInfo_KORTU(int tcp_port_list_idx)
{
    m_SerialNumber.clear();
    m_probeDataSeen = false;
    m_agcFound = false;
    m_probeTimer->stop();
    m_probeScanner.reset();
    m_probeAwaiting = -1;
    if (tcp_port_list_idx < 0 || tcp_port_list_idx >= m_KORTU_IP_Port_List.size())
        return;
    if (!m_probeLinkUsed && m_antennaSocket->state() == QAbstractSocket::ConnectedState) {
        listenToReceiver(tcp_port_list_idx);
        return;
    }
    // A used link, or one that went: the receiver gets a new one. The
    // probe's bound holds from the request on, so a link that does not stand
    // ends the probe too.
    m_antennaSocket->abort();
    m_probeLinkUsed = false;
    m_probeAwaiting = tcp_port_list_idx;
    m_probeTimer->start(kProbeIntervalMs);
    // Not from inside a handler of the old link (the page asks for the next
    // receiver from the result of the last).
    const quint64 link = ++m_probeLink;
    QMetaObject::invokeMethod(
        this,
        [this, link] {
            if (link == m_probeLink && m_probeAwaiting >= 0)
                m_antennaSocket->connectToHost(m_probeAddress, m_options.keywordPort, QIODevice::ReadWrite);
        },
        Qt::QueuedConnection);
}

void Network::listenToReceiver(int index)
{
    m_probeLinkUsed = true;
    m_probeTimer->start(kProbeIntervalMs);
    sendKeyword(m_antennaSocket, "LISTENTOKORTU:" + m_KORTU_IP_Port_List.at(index).toLatin1());
}

void Network::read_Response_KORTUModule_for_AntennaInfo()
{
    const QByteArray bytes = m_antennaSocket->readAll();
    // Only a probe that waits for its receiver looks at the relay; bytes
    // after its end, or before any request, belong to no receiver asked for.
    if (!m_probeTimer->isActive() || m_probeAwaiting >= 0)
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
    if (m_probeScanner.mixed()) {
        // Two serial numbers in one relay: which is this receiver's cannot
        // be told, and neither is shown for it.
        sendKeyword(m_antennaSocket, "STOP\n");
        m_probeTimer->stop();
        m_SerialNumber.clear();
        m_Status = QStringLiteral("Unknown");
        emit tcpStatusChanged(m_Status);
        emit tcpSerialNumberNotFound();
        return;
    }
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
