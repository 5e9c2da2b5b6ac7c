// The controller object itself: construction, device selection, the job
// creator, the version gates, the alive timer and the addresses and status
// role.

#include "network.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include "configcall.h"
#include "datafolder.h"
#include "devicegate.h"
#include "iptable.h"
#include "kortusystem.h"
#include "tukconfiguration.h"
#include "worker.h"

namespace {

constexpr const char *kDefaultAddress = "192.168.42.1";

// a.b.c split at "." with empty parts kept; anything but three parts is no
// version. A part that is no number counts as 0.
bool versionParts(const QString &text, unsigned &a, unsigned &b, unsigned &c)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    unsigned values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const unsigned v = parts.at(i).toUInt(&ok, 10);
        values[i] = ok ? v : 0u;
    }
    a = values[0];
    b = values[1];
    c = values[2];
    return true;
}

}  // namespace

Network::Network(QQuickItem *parent) : QQuickItem(parent)
{
    construct();
}

Network::Network(const NetworkOptions &options, QQuickItem *parent) : QQuickItem(parent), m_options(options)
{
    construct();
}

Network::~Network()
{
    *m_gone = true;
    // The monitor ends with its process object; sockets and timers go with
    // their parent (this object), so nothing of theirs outlives the page.
    if (m_monitorProcess && m_monitorProcess->state() != QProcess::NotRunning) {
        m_monitorProcess->terminate();
        if (!m_monitorProcess->waitForFinished(1000))
            m_monitorProcess->kill();
        m_monitorProcess->waitForFinished(1000);
    }
}

void Network::construct()
{
    // 1. Properties are initialised in the class; the geometry record.
    m_geometrySettings = std::make_unique<GeometrySettings>();

    // 2. The five keyword-server connections, each wired to its dialogue.
    m_antennaSocket = new QTcpSocket(this);
    m_configSocket = new QTcpSocket(this);
    m_startSocket = new QTcpSocket(this);
    m_recordingSocket = new QTcpSocket(this);
    m_wifiStatusSocket = new QTcpSocket(this);
    connect(m_antennaSocket, &QTcpSocket::connected, this, &Network::connected_to_KORTU_for_AntennaInfo);
    connect(m_antennaSocket, &QTcpSocket::readyRead, this, &Network::read_Response_KORTUModule_for_AntennaInfo);
    connect(m_configSocket, &QTcpSocket::connected, this, &Network::connected_to_KORTU_for_Config);
    connect(m_configSocket, &QTcpSocket::readyRead, this, &Network::readResponseConfigKORTU);
    connect(m_startSocket, &QTcpSocket::connected, this, &Network::connected_to_KORTU_for_StartTUK);
    connect(m_startSocket, &QTcpSocket::readyRead, this, &Network::readResponseStartTUK_KORTU);
    connect(m_recordingSocket, &QTcpSocket::connected, this,
            &Network::connected_to_KORTUModule_for_RawDataExchange);
    connect(m_recordingSocket, &QTcpSocket::readyRead, this,
            &Network::read_Response_KORTUModule_for_RawDataExchange);
    for (QTcpSocket *socket : {m_antennaSocket, m_configSocket, m_startSocket, m_recordingSocket,
                               m_wifiStatusSocket})
        connect(socket, &QAbstractSocket::errorOccurred, this, &Network::connection_error);

    // 3. Probe and alive timers.
    m_probeTimer = new QTimer(this);
    connect(m_probeTimer, &QTimer::timeout, this, &Network::timeout_KORTU_Antenna_provement);
    m_aliveTimer = new QTimer(this);
    connect(m_aliveTimer, &QTimer::timeout, this, &Network::timeout_AliveKORTU);
    m_recordingIdleTimer = new QTimer(this);
    m_recordingIdleTimer->setSingleShot(true);
    connect(m_recordingIdleTimer, &QTimer::timeout, this, &Network::timeout_RawDataExchange);
    m_recordingEndTimer = new QTimer(this);
    m_recordingEndTimer->setSingleShot(true);
    connect(m_recordingEndTimer, &QTimer::timeout, this, &Network::timeout_RawDataFileEnd);

    // 4. The monitor process.
    m_monitorProcess = new QProcess(this);

    // 5. Default addresses and the two UBX headers of the antenna probe.
    m_kortuAddress = QHostAddress(QString::fromLatin1(kDefaultAddress));
    m_rtcmAddress = QHostAddress(QString::fromLatin1(kDefaultAddress));
    m_serialHeader = QByteArray("\xB5\x62\x02\xFA", 4);
    m_monHwHeader = QByteArray("\xB5\x62\x0A\x09", 4);

    if (QCoreApplication::instance()) {
        const auto gone = m_gone;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [gone] { *gone = true; });
    }

    // 6. The address table.
    readAddressTable();

    // 7. Device exchanges started on the window's thread keep it answering.
    DeviceGate::installForMainThread();
    if (DeviceGate *gate = DeviceGate::instance(); gate && gate->thread() == QThread::currentThread()) {
        gate->newStep();
        connect(gate, &DeviceGate::heldChanged, this, &Network::deviceBusyChanged);
    }
}

bool Network::deviceBusy() const
{
    const DeviceGate *gate = DeviceGate::instance();
    return gate && gate->thread() == thread() && gate->heldShown();
}

void Network::readAddressTable()
{
    const QString path = DataFolder::ipTablePath();
    if (!QFileInfo::exists(path)) {
        emit no_file_exist();
        // A missing table is left behind empty (and private, like its siblings).
        DataFolder::writePrivate(path, QByteArray());
    }
    // Only read: a table that cannot be written still names the devices.
    bool readable = false;
    const QList<IpTable::Entry> entries = IpTable::load(path, &readable);
    if (!readable)
        emit no_admin_rights();
    for (const IpTable::Entry &entry : entries) {
        QHostAddress address;
        // An entry that is no address keeps what the controller held: an
        // empty address would send every operation nowhere.
        if (!address.setAddress(entry.address))
            continue;
        if (entry.key == IpTable::Key::KortuModule)
            m_kortuAddress = address;
        else
            m_rtcmAddress = address;
    }
}

// ---------------------------------------------------------------- helpers

QString Network::kortuAddress() const
{
    return m_kortuAddress.isNull() ? QString() : m_kortuAddress.toString();
}

QString Network::rtcmAddress() const
{
    return m_rtcmAddress.isNull() ? QString() : m_rtcmAddress.toString();
}

bool Network::deviceAddress(zelvo_device_t device, const char *operation, std::string &host) const
{
    switch (device) {
    case KORTU_DEVICE:
        host = kortuAddress().toStdString();
        return true;
    case RTCM_STATION_DEVICE:
        host = rtcmAddress().toStdString();
        return true;
    }
    qDebug().noquote() << QString::fromLatin1(operation) + QStringLiteral("(): Unknown device");
    return false;
}

bool Network::reachable(KortuSystem &system)
{
    const QString host = QString::fromStdString(system.getHost());
    if (m_unreachableHosts.contains(host))
        return false;
    if (system.testConnection())
        return true;
    // Not sent is not silent: the device was never asked.
    if (refusedUnsent())
        return false;
    // Forgotten once the event loop turns, so the next step tries afresh.
    if (m_unreachableHosts.isEmpty())
        QMetaObject::invokeMethod(this, [this] { m_unreachableHosts.clear(); }, Qt::QueuedConnection);
    m_unreachableHosts << host;
    return false;
}

void Network::restartAliveTimer()
{
    m_aliveTimer->stop();
    m_aliveTimer->start(kAliveIntervalMs);
}

void Network::startJob(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                       const std::function<void(Worker *)> &connectResults)
{
    Worker::start(jobSlot, inputs, connectResults);
}

void Network::startHeldJob(void (Worker::*jobSlot)(), const QVariantHash &inputs,
                           const std::function<void(Worker *)> &connectResults)
{
    DeviceGate *gate = DeviceGate::instance();
    if (!gate || gate->thread() != QThread::currentThread() || !gate->inAction()) {
        startJob(jobSlot, inputs, connectResults);
        return;
    }
    gate->hold();
    // Every job ends with finished(), after its results: the hold goes with
    // it, also when the page that asked has gone meanwhile.
    startJob(jobSlot, inputs, [gate, connectResults](Worker *w) {
        connectResults(w);
        connect(w, &Worker::finished, gate, &DeviceGate::release);
    });
}

bool Network::refusedUnsent()
{
    return DeviceGate::lastRefusedBusy();
}

QString Network::notSentText(const QString &what)
{
    return QStringLiteral("Not sent: the window was still waiting for the module's answer to an earlier "
                          "request. Nothing was written to %1; please try again.")
        .arg(what);
}

bool Network::putOffWhileWaiting(const std::function<void()> &again)
{
    if (!DeviceGate::busyHere())
        return false;
    DeviceGate::instance()->whenIdle(this, again);
    return true;
}

void Network::openKeyword(QTcpSocket *socket, const QHostAddress &address, bool abortFirst)
{
    if (abortFirst)
        socket->abort();
    // The upload and the download are bounded from here on: a connection
    // that is refused or never stands ends them as failed.
    if (socket == m_recordingSocket)
        recordingOpening();
    else if (socket == m_configSocket)
        uploadOpening();
    socket->connectToHost(address, m_options.keywordPort, QIODevice::ReadWrite);
}

void Network::sendKeyword(QTcpSocket *socket, const QByteArray &command)
{
    // Commands travel without terminator; a closed connection drops them.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(command);
    socket->flush();
}

void Network::delay(int seconds)
{
    delay_ms(seconds * 1000);
}

void Network::delay_ms(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // A local loop serves the GUI thread's events while it waits; to the
    // gate it is a wait of the step like an exchange.
    const auto wait = [milliseconds] {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    DeviceGate *gate = DeviceGate::instance();
    if (gate && gate->thread() == QThread::currentThread())
        gate->pause(wait);
    else
        wait();
}

bool Network::deviceSilent(const std::string &host)
{
    const DeviceGate *gate = DeviceGate::instance();
    return gate && gate->thread() == QThread::currentThread() && gate->silent(QString::fromStdString(host));
}


bool Network::isPlainName(const QString &name)
{
    if (name.isEmpty())
        return true;
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    constexpr int kNameMaxBytes = 255;  // NAME_MAX of the usual file systems
    return (name + QStringLiteral(".zip")).toUtf8().size() <= kNameMaxBytes;
}

TukConfiguration::navigation_mode_t Network::navigationModeForStartIndex(int index)
{
    switch (index) {
    case 4:
        return TukConfiguration::TUK_1D_RTCM;
    case 5:
        return TukConfiguration::TUK_2D_RTCM;
    case 6:
        return TukConfiguration::TUK_3D_RTCM;
    default:
        return TukConfiguration::UNMANAGED;
    }
}

QString Network::throttlingText(unsigned flags)
{
    if ((flags & 0x7u) == 0)
        return QString();
    QString text = QStringLiteral("KORTU-MODULE INSTABLE:\n");
    if (flags & 0x1u)
        text += QStringLiteral("* Under-Voltage\n");
    if (flags & 0x2u)
        text += QStringLiteral("* ARM frequency capped\n");
    if (flags & 0x4u)
        text += QStringLiteral("* Currently Throttled\n");
    return text;
}

// Unreadable flags are not "not throttled": the user is told that nothing is known.
QString Network::throttlingUnknownText()
{
    return QStringLiteral("KORTU-MODULE throttling state unknown: no readable answer from the module\n");
}

bool Network::configurationInterfaceIsNew(const QString &maintenanceVersion)
{
    unsigned a = 0, b = 0, c = 0;
    if (!versionParts(maintenanceVersion, a, b, c))
        return false;
    return a >= 5 || (a == 4 && b >= 4) || (a == 4 && b == 3 && c >= 1);
}

bool Network::networkInterfaceIsNew(const QString &maintenanceVersion)
{
    unsigned a = 0, b = 0, c = 0;
    if (!versionParts(maintenanceVersion, a, b, c))
        return false;
    return a >= 5 || (a == 4 && b >= 2) || (a == 4 && b == 1 && c >= 3902);
}

// ---------------------------------------------------------------- addresses, status

void Network::set_KORTU_ip(QString ip)
{
    m_kortuAddress.setAddress(ip);  // unparsable text leaves the address empty
}

void Network::set_RTCM_ip(QString ip)
{
    m_rtcmAddress.setAddress(ip);
}

void Network::getTukVersion()
{
    if (putOffWhileWaiting([this] { getTukVersion(); }))
        return;
    startJob(&Worker::get_TUKversion, {{QStringLiteral("ip_module"), kortuAddress()}}, [this](Worker *w) {
        connect(w, &Worker::gotTUKVersionOutput, this, &Network::emitTUKVersionOutput);
        connect(w, &Worker::tcpconnectionTUKVersionFailed, this, &Network::emitTCPconnectionTUKFailed);
        connect(w, &Worker::finished, this, &Network::emitSignalTUKVersionFinished);
    });
}

void Network::proveTCPConnRTCM()
{
    if (putOffWhileWaiting([this] { proveTCPConnRTCM(); }))
        return;
    startJob(&Worker::get_RTCMConn, {{QStringLiteral("ip_module"), rtcmAddress()}}, [this](Worker *w) {
        connect(w, &Worker::gotRTCMConnection, this, &Network::emitGotRTCMConnection);
        connect(w, &Worker::tcpconnectionRTCMFailed, this, &Network::emitTCPconnectionRTCMFailed);
    });
}

bool Network::exportDBCFile(zelvo_device_t device, QString folder)
{
    Q_UNUSED(folder)
    std::string host;
    if (!deviceAddress(device, "exportDBCFile", host))
        return false;
    KortuSystem system(host);
    if (!reachable(system)) {
        qDebug() << "TCP-connection for exportDBCFile failed";
        return false;
    }
    return true;
}

void Network::emitTUKVersionOutput(QString version, QString navmode)
{
    m_kortu_tcp_status = QStringLiteral("OK ") + navmode;
    m_tuk_version = version;
    if (navmode.contains(QLatin1String("TUK")))
        m_AustartActiv = true;  // latched for the page's lifetime
    emit signalAutostartEnabled(m_AustartActiv);
    emit tuk_version_number_changed(m_tuk_version);
    emit kortu_tcp_status_changed(m_kortu_tcp_status);
}

void Network::emitTCPconnectionTUKFailed()
{
    m_tuk_version = QStringLiteral("N/A");
    m_kortu_tcp_status = QStringLiteral("N/A");
    emit tuk_version_number_changed(m_tuk_version);
    emit kortu_tcp_status_changed(m_kortu_tcp_status);
}

void Network::emitSignalTUKVersionFinished() {}

void Network::emitGotRTCMConnection(QString navmode)
{
    m_rtcm_tcp_status = QStringLiteral("OK ") + navmode;
    emit rtcm_tcp_status_changed(m_rtcm_tcp_status);
}

void Network::emitTCPconnectionRTCMFailed()
{
    m_rtcm_tcp_status = QStringLiteral("N/A");
    emit rtcm_tcp_status_changed(m_rtcm_tcp_status);
}

void Network::timeout_AliveKORTU()
{
    m_aliveTimer->stop();
    emit tcpConnectionFailed();
}

void Network::connection_error(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    m_aliveTimer->stop();
    // The download and the upload end with their own result; a link that
    // ends after its dialogue completed is no failure.
    bool failed = true;
    if (sender() == m_recordingSocket)
        failed = recordingLinkEnded();
    else if (sender() == m_configSocket)
        failed = uploadLinkEnded();
    if (failed)
        emit tcpConnectionFailed();
}
