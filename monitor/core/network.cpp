#include "network.h"

#include "imagedecode.h"

#include "filter.h"
#include "globals.h"
#include "imagesink.h"
#include "mapsink.h"
#include "positionBuffer.h"
#include "receiver.h"
#include "tuk.h"
#include "ubxdecoder.h"

#include "dottedip.h"

#include <QStandardPaths>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

void writeLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString endpointText(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

// An address as a user types it or the address table holds it: four dotted
// decimal numbers 0-255, nothing else. The system's looser forms would dial
// another address than the one written ("192.168.1" is 192.168.0.1).
bool dottedAddress(const QString &text, QHostAddress &address)
{
    std::uint32_t value = 0;
    if (!dottedip::parse(text.toStdString(), value, true))
        return false;
    address.setAddress(value);
    return true;
}

// Why a playback file's path could not be looked at or opened.
QString pathError(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("File not found");
    return QStringLiteral("File cannot be read: ") + QString::fromLocal8Bit(std::strerror(error));
}

// Empty for a regular file, else why it cannot be played.
QString notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    const char *kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "something";
    return QStringLiteral("File cannot be read: %1, not a regular file").arg(QLatin1String(kind));
}

} // namespace

void Network::Connection::connectToHost()
{
    writeLine(QStringLiteral("Trying to connect to ") + endpointText(address, port));
    reconnectTimer->start();
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

QVector<Network::Endpoint> Network::defaultConnectionTable()
{
    return {
        {QHostAddress(QHostAddress::LocalHost), kSolutionPort},
        {QHostAddress(QStringLiteral("192.168.42.5")), kSolutionPort},
        {QHostAddress(QStringLiteral("192.168.77.1")), kVisionImagePort},
        {QHostAddress(QStringLiteral("192.168.77.1")), kVisionSolutionPort},
        {QHostAddress(QHostAddress::LocalHost), kPlaybackPort},
    };
}

QString Network::defaultAddressTablePath()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString base = documents.isEmpty() ? QString() : documents.first();
    return base + QStringLiteral("/ZelvoWizardAppData/configs/ip_table.conf");
}

QVector<QHostAddress> Network::readAddressTable(const QString &path)
{
    QVector<QHostAddress> addresses;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return addresses;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.contains(QLatin1String("IP_")))
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        const QString text = (equals >= 0 ? line.mid(equals + 1) : line).trimmed();
        // Literal addresses only: a host name is never looked up.
        QHostAddress address;
        if (dottedAddress(text, address))
            addresses.append(address);
    }
    return addresses;
}

Network::Network(QObject *parent)
    : Network(defaultConnectionTable(), defaultAddressTablePath(), kSolutionPort, parent)
{
}

Network::Network(const QVector<Endpoint> &connectionTable, const QString &addressTablePath, quint16 tablePort,
                 QObject *parent)
    : SolutionModel(parent)
{
    visOdoHeading = visionOdometry.heading();

    dataRateTimer.setInterval(kDataRateIntervalMs);
    connect(&dataRateTimer, &QTimer::timeout, this, &Network::updateDataRate);
    dataRateTimer.start();

    const QVector<Endpoint> defaults = defaultConnectionTable();
    for (int i = 0; i < defaults.size(); ++i) {
        const Endpoint &e = i < connectionTable.size() ? connectionTable[i] : defaults[i];
        connections.push_back(Connection{nullptr, nullptr, e.address, e.port});
    }
    addTableLinks(addressTablePath, tablePort);

    primary = LocalSolutionLink;
    emit ipChanged();
    emit portChanged();

    rovioSolutionBuffer.setSolutionHandler([this](const VisionSolution &s) { handleVisionSolution(s); });
    rovioImageBuffer.setImageHandler([this](const QByteArray &encoded) { handleVisionImage(encoded); });
    setUpLinks();

    connect(&postprocServer, &QTcpServer::newConnection, this, &Network::acceptPlaybackClient);
    postprocTimer.setInterval(kPlaybackIntervalMs);
    connect(&postprocTimer, &QTimer::timeout, this, &Network::sendSolution);
}

Network::~Network()
{
    postprocTimer.stop();
    dataRateTimer.stop();
    solutionFile.close();
    if (postprocClient) {
        disconnect(postprocClient, nullptr, this, nullptr);
        postprocClient->abort();
        delete postprocClient;
    }
    for (const QPointer<QTcpSocket> &socket : unverifiedPlaybackClients)
        if (socket)
            disconnect(socket, nullptr, this, nullptr);
    disconnect(&postprocServer, nullptr, this, nullptr);
    postprocServer.close();
    for (Connection &c : connections) {
        // No retries while tearing down.
        disconnect(c.socket, nullptr, this, nullptr);
        disconnect(c.reconnectTimer, nullptr, this, nullptr);
        c.socket->abort();
        delete c.socket;
        delete c.reconnectTimer;
    }
    connections.clear();
}

void Network::addTableLinks(const QString &addressTablePath, quint16 tablePort)
{
    for (const QHostAddress &address : readAddressTable(addressTablePath)) {
        bool known = false;
        for (const Connection &c : connections)
            known = known || (c.port == tablePort && sameAddress(c.address, address));
        if (!known)
            connections.push_back(Connection{nullptr, nullptr, address, tablePort});
    }
}

void Network::setUpLinks()
{
    for (int i = 0; i < int(connections.size()); ++i) {
        Connection &c = connections[size_t(i)];
        c.socket = new QTcpSocket();
        c.reconnectTimer = new QTimer();
        c.reconnectTimer->setSingleShot(true);
        c.reconnectTimer->setInterval(kReconnectIntervalMs);
        decoders.push_back(isSolutionLink(i) ? std::make_unique<UbxDecoder>(this)
                                             : std::unique_ptr<UbxDecoder>());

        if (i == VisionImageLink)
            connect(c.socket, &QIODevice::readyRead, this, &Network::decodeRovioImage);
        else if (i == VisionSolutionLink)
            connect(c.socket, &QIODevice::readyRead, this, &Network::decodeRovioSolution);
        else
            connect(c.socket, &QIODevice::readyRead, this, [this, i] { decodeUbxData(i); });
        connect(c.socket, &QAbstractSocket::stateChanged, this,
                [this, i](QAbstractSocket::SocketState s) { handleStateChange(i, s); });
        connect(c.socket, &QAbstractSocket::errorOccurred, this,
                [this, i](QAbstractSocket::SocketError e) { handleSocketError(i, e); });
        connect(c.reconnectTimer, &QTimer::timeout, this, [this, i] { reconnect(i); });

        c.connectToHost();
        setState(Connecting);
    }
}

QVector<Network::Endpoint> Network::connectionEndpoints() const
{
    QVector<Endpoint> result;
    for (const Connection &c : connections)
        result.append({c.address, c.port});
    return result;
}

const UbxDecoder *Network::solutionDecoder(int connectionIndex) const
{
    if (connectionIndex < 0 || connectionIndex >= int(decoders.size()))
        return nullptr;
    return decoders[size_t(connectionIndex)].get();
}

// --- state machine -------------------------------------------------------

void Network::setState(ConnectionState s)
{
    if (s == state)
        return;
    state = s;
    if (s == Disconnected)
        writeLine(QStringLiteral("Disconnected"));
    emit connectionStateChanged();
}

void Network::handleStateChange(int index, QAbstractSocket::SocketState socketState)
{
    Connection &c = connections[size_t(index)];
    if (socketState == QAbstractSocket::ConnectedState) {
        writeLine(QStringLiteral("Successfully connected to ") + endpointText(c.address, c.port));
        if (index == PlaybackLink) {
            playbackReceived = 0;
            pendingResets.clear();
            verifyPlaybackClients();
        }
        if (!isSolutionLink(index))
            return;
        setState(Connected);
        primary = index;
        setLinkNote(QString());
        emit ipChanged();
        emit portChanged();
        return;
    }
    if (socketState != QAbstractSocket::UnconnectedState)
        return;

    // A half-received frame of a link that is gone must not prefix the next
    // connection's bytes.
    if (index == VisionImageLink)
        rovioImageBuffer.clear();
    else if (index == VisionSolutionLink)
        rovioSolutionBuffer.clear();
    else
        decoders[size_t(index)]->reset();
    if (index == PlaybackLink) {
        verifyPlaybackClients();
        if (!pendingResets.empty()) {
            pendingResets.clear();
            resetPlaybackDecoding();
        }
    }

    if ((autoReconnect || index != primary) && !c.reconnectTimer->isActive())
        reconnectLater(index);
    updatePrimaryState();
}

// An unconnected primary that its timer will dial again is still being
// connected: the page shows Connecting with Abort, not Disconnected while
// the dialling goes on behind it.
void Network::updatePrimaryState()
{
    const Connection &p = connections[size_t(primary)];
    if (p.socket->state() != QAbstractSocket::UnconnectedState)
        return;
    setState(autoReconnect && p.reconnectTimer->isActive() ? Connecting : Disconnected);
}

void Network::handleSocketError(int index, QAbstractSocket::SocketError error)
{
    // A link that ends after it was up is only dialled again; a link that
    // cannot be made (nothing listens, no route, no such host) is said.
    if (index != primary || error == QAbstractSocket::RemoteHostClosedError)
        return;
    const Connection &c = connections[size_t(index)];
    setLinkNote(QStringLiteral("Link to %1 failed: %2")
                    .arg(endpointText(c.address, c.port), c.socket->errorString()));
}

void Network::setLinkNote(const QString &note)
{
    linkStatusNote = note;
    showLinkNote();
}

void Network::setInputNote(const QString &note)
{
    inputNote = note;
    showLinkNote();
}

void Network::showLinkNote()
{
    // What the user typed and was refused stays said over the link's own
    // news (an earlier address's retries), until the text is edited.
    const QString shown = inputNote.isEmpty() ? linkStatusNote : inputNote;
    if (shown == linkNote)
        return;
    linkNote = shown;
    emit linkNoteChanged();
}

void Network::inputEdited()
{
    setInputNote(QString());
}

void Network::reconnectLater(int index)
{
    // The timer marks the redial as due until the deferred dial restarts it.
    connections[size_t(index)].reconnectTimer->start();
    // Qt does not allow connecting again from inside the socket's own
    // stateChanged handler.
    QTimer::singleShot(0, this, [this, index] {
        if (!autoReconnect && index == primary)
            return; // aborted in between
        Connection &c = connections[size_t(index)];
        if (c.socket->state() == QAbstractSocket::UnconnectedState)
            c.connectToHost();
    });
}

void Network::reconnect(int index)
{
    if (!autoReconnect)
        return;
    Connection &c = connections[size_t(index)];
    if (c.socket->state() != QAbstractSocket::UnconnectedState)
        return;
    c.connectToHost();
    if (index == primary)
        setState(Connecting);
}

void Network::connectToPrimary()
{
    // The user wants the link back: a later drop is dialled again, as after start-up.
    autoReconnect = true;
    setInputNote(QString());
    Connection &c = connections[size_t(primary)];
    if (c.socket->state() != QAbstractSocket::UnconnectedState)
        return;
    setLinkNote(QString()); // this attempt says its own outcome
    c.connectToHost();
    if (c.socket->state() == QAbstractSocket::UnconnectedState) {
        // It failed at once (no route): nothing is under way, and retrying
        // will not help; the link note says why.
        autoReconnect = false;
        c.reconnectTimer->stop();
        setState(Disconnected);
        return;
    }
    setState(Connecting);
}

bool Network::connectTo(const QString &ip, const QString &portText)
{
    QHostAddress address;
    if (!dottedAddress(ip, address)) {
        setInputNote(QStringLiteral("Not an IP address: \"%1\"").arg(ip));
        return false;
    }
    bool ok = false;
    const uint value = portText.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 65535) {
        setInputNote(QStringLiteral("Not a port (1 to 65535): \"%1\"").arg(portText));
        return false;
    }
    setIp(ip);
    setPort(portText);
    connectToPrimary();
    return true;
}

void Network::disconnectFromPrimary()
{
    autoReconnect = false;
    Connection &c = connections[size_t(primary)];
    c.reconnectTimer->stop();
    c.socket->abort();
    // A socket between two attempts reports no change when aborted: the
    // retry it waited for was all there was to stop.
    if (c.socket->state() == QAbstractSocket::UnconnectedState)
        setState(Disconnected);
}

QString Network::getIp() const
{
    return connections[size_t(primary)].address.toString();
}

void Network::setIp(const QString &text)
{
    QHostAddress address;
    if (!dottedAddress(text, address))
        return;
    Connection &c = connections[size_t(primary)];
    if (address == c.address)
        return;
    c.address = address;
    emit ipChanged();
}

QString Network::getPort() const
{
    return QString::number(connections[size_t(primary)].port);
}

void Network::setPort(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    Connection &c = connections[size_t(primary)];
    if (!ok || value > 65535 || value == c.port)
        return;
    c.port = quint16(value);
    emit portChanged();
}

// --- solution links and data rate ---------------------------------------

void Network::decodeUbxData(int index)
{
    QTcpSocket *socket = connections[size_t(index)].socket;
    UbxDecoder *decoder = decoders[size_t(index)].get();
    const QByteArray data = socket->readAll();
    receivedBytes += data.size();

    if (index != PlaybackLink || pendingResets.empty()) {
        decoder->feed(data);
        if (index == PlaybackLink) {
            playbackReceived += data.size();
            checkPlaybackPassEnd();
        }
        return;
    }
    // A rewind happened while earlier playback bytes were still in flight:
    // decode those first, then forget the epochs exactly where the replay starts.
    qint64 offset = 0;
    while (!pendingResets.empty() && playbackReceived + (data.size() - offset) >= pendingResets.front()) {
        const qint64 take = qMax<qint64>(0, pendingResets.front() - playbackReceived);
        decoder->feed(data.constData() + offset, take);
        offset += take;
        playbackReceived += take;
        checkPlaybackPassEnd();
        pendingResets.pop_front();
        resetPlaybackDecoding();
    }
    decoder->feed(data.constData() + offset, data.size() - offset);
    playbackReceived += data.size() - offset;
    checkPlaybackPassEnd();
}

void Network::updateDataRate()
{
    dataRate = double(receivedBytes) / double(kDataRateIntervalMs) * 1000.0;
    receivedBytes = 0;
    emit dataRateChanged();
}

QString Network::getDataRateString() const
{
    if (dataRate == 0)
        return Globals::doubleToString(0, 0, QStringLiteral("kB/s"));
    return Globals::doubleToString(dataRate / 1000.0, 1, QStringLiteral("kB/s"));
}

// --- playback --------------------------------------------------------------

void Network::setSolutionFileName(const QString &name)
{
    // Another recording: whatever played ends, and its epochs are forgotten
    // as on Reset, so that an older recording is not rejected.
    const bool another = name != solutionFileName;
    if (another && postprocTimer.isActive())
        stopPostprocSolution();
    if (solutionFile.isOpen())
        solutionFile.close();
    solutionFileName = name;
    solutionFile.setFileName(name);
    QString note;
    if (!name.isEmpty()) {
        // Looked at before it is opened: a named pipe or a device is never
        // opened at all (opening one may wait for a writer, or do something).
        struct stat info;
        note = ::stat(QFile::encodeName(name).constData(), &info) != 0 ? pathError(errno)
                                                                       : notRegular(info.st_mode);
        if (note.isEmpty())
            note = openRegularFile(solutionFile, name);
    }
    playbackPassEnd = -1;
    setPlaybackNote(note);
    if (another)
        resetPostproc();
    emit solutionFileNameChanged();
}

QString Network::openRegularFile(QFile &file, const QString &path)
{
    // Typed names are opened on the window's thread: the path may have become
    // a named pipe since it was looked at, so the open does not wait for a
    // writer, and what was opened is looked at again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return pathError(errno);
    struct stat info;
    const QString why = ::fstat(fd, &info) != 0 ? pathError(errno) : notRegular(info.st_mode);
    if (!why.isEmpty()) {
        ::close(fd);
        return why;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The file owns the descriptor once it is open.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QString();
    ::close(fd);
    return QStringLiteral("File cannot be read: ") + file.errorString();
}

QString Network::getPlayButtonText() const
{
    return postprocTimer.isActive() ? QStringLiteral("Pause") : QStringLiteral("Start");
}

qint64 Network::playbackChunkBytes(qint64 bytesPerSecond)
{
    const double chunk = std::trunc(double(bytesPerSecond) * 0.001 * kPlaybackIntervalMs);
    if (!(chunk > 0))
        return 0;
    return chunk >= double(kPlaybackMaxChunkBytes) ? kPlaybackMaxChunkBytes : qint64(chunk);
}

void Network::startPostprocSolution()
{
    const Connection &link = connections[PlaybackLink];
    if (solutionFile.isOpen() && !postprocServer.isListening()) {
        if (!postprocServer.listen(link.address, link.port))
            writeLine(QStringLiteral("Playback server cannot listen on ") +
                      endpointText(link.address, link.port) + QStringLiteral(": ") +
                      postprocServer.errorString());
        else if (link.socket->state() == QAbstractSocket::UnconnectedState &&
                 (autoReconnect || primary != PlaybackLink))
            reconnectLater(PlaybackLink); // no need to wait for the link's next retry
    }
    if (solutionFile.isOpen() && solutionFile.pos() == 0) {
        playbackPassFrames = decoders[PlaybackLink]->decodedMessages();
        playbackPassEnd = -1;
        setPlaybackNote(QString());
    }
    postprocTimer.start();
    emit postprocStatusChanged();
}

void Network::setPlaybackNote(const QString &note)
{
    if (note == playbackNote)
        return;
    playbackNote = note;
    emit playbackNoteChanged();
}

// Once the last byte of a pass has been decoded: a pass that gave the model
// no frame says so, instead of ending without a word.
void Network::checkPlaybackPassEnd()
{
    if (playbackPassEnd < 0 || playbackReceived < playbackPassEnd)
        return;
    playbackPassEnd = -1;
    if (decoders[PlaybackLink]->decodedMessages() == playbackPassFrames)
        setPlaybackNote(QStringLiteral("Playback ended: no solution frame in the file"));
}

void Network::stopPostprocSolution()
{
    postprocTimer.stop();
    emit postprocStatusChanged();
}

void Network::resetPostproc()
{
    if (solutionFile.isOpen())
        solutionFile.seek(0);
    const bool inFlight = postprocClient && postprocClient->state() == QAbstractSocket::ConnectedState &&
                          connections[PlaybackLink].socket->state() == QAbstractSocket::ConnectedState &&
                          playbackSent > playbackReceived;
    if (inFlight)
        pendingResets.push_back(playbackSent);
    else
        resetPlaybackDecoding();
}

void Network::resetPlaybackDecoding()
{
    decoders[PlaybackLink]->reset();
    resetSourceTimes();
}

void Network::sendSolution()
{
    if (!postprocClient || postprocClient->state() != QAbstractSocket::ConnectedState ||
        !solutionFile.isOpen() || !solutionFile.isReadable())
        return;
    const qint64 chunk = playbackChunkBytes(postprocDataRate);
    // Never wait for the socket on the GUI thread: while the previous ticks
    // are still unsent, skip this one.
    if (postprocClient->bytesToWrite() > chunk)
        return;
    const QByteArray data = solutionFile.read(chunk);
    if (!data.isEmpty()) {
        postprocClient->write(data);
        playbackSent += data.size();
    }
    if (data.size() < chunk) {
        // End of the file: its tail has just been sent; start over next time.
        playbackPassEnd = playbackSent;
        checkPlaybackPassEnd();
        stopPostprocSolution();
        resetPostproc();
    }
}

bool Network::isOwnPlaybackLink(const QTcpSocket *accepted) const
{
    const QTcpSocket *own = connections[PlaybackLink].socket;
    return own->state() == QAbstractSocket::ConnectedState && accepted->peerPort() == own->localPort() &&
           sameAddress(accepted->peerAddress(), own->localAddress());
}

void Network::acceptPlaybackClient()
{
    while (QTcpSocket *socket = postprocServer.nextPendingConnection()) {
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        unverifiedPlaybackClients.append(socket);
    }
    verifyPlaybackClients();
}

void Network::verifyPlaybackClients()
{
    const QAbstractSocket::SocketState own = connections[PlaybackLink].socket->state();
    // Until the own link is up its local port is unknown: hold the newcomers
    // (a few at most) and decide when it is.
    if (own != QAbstractSocket::ConnectedState && own != QAbstractSocket::UnconnectedState) {
        while (unverifiedPlaybackClients.size() > kMaxUnverifiedPlaybackClients) {
            QPointer<QTcpSocket> oldest = unverifiedPlaybackClients.takeFirst();
            if (oldest) {
                oldest->abort();
                oldest->deleteLater();
            }
        }
        return;
    }
    const QList<QPointer<QTcpSocket>> waiting = unverifiedPlaybackClients;
    unverifiedPlaybackClients.clear();
    for (const QPointer<QTcpSocket> &socket : waiting) {
        if (!socket)
            continue;
        // The server exists only for this monitor's own playback link.
        if (!isOwnPlaybackLink(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (postprocClient && postprocClient != socket) {
            postprocClient->abort();
            postprocClient->deleteLater();
        }
        postprocClient = socket;
        playbackSent = 0;
        playbackPassEnd = -1;
    }
}

// --- vision ------------------------------------------------------------------

void Network::decodeRovioSolution()
{
    rovioSolutionBuffer.feed(connections[VisionSolutionLink].socket->readAll());
}

void Network::decodeRovioImage()
{
    rovioImageBuffer.feed(connections[VisionImageLink].socket->readAll());
}

QString Network::getVisOdoResetInterval() const
{
    return QString::number(visionOdometry.resetInterval());
}

void Network::setVisOdoResetInterval(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value == visionOdometry.resetInterval())
        return;
    visionOdometry.setResetInterval(value);
    emit visOdoResetIntervalChanged();
}

void Network::handleVisionSolution(const VisionSolution &solution)
{
    ++visionSolutionCount;
    VisionAnchorSource source;
    const Tuk *first = tuks.empty() ? nullptr : tuks.front();
    if (first) {
        source.valid = first->isValid();
        source.epochValid =
            first->epoch.getWeek() != GpsTime::kInvalidWeek && !std::isnan(first->epoch.getTow());
        source.week = first->epoch.getWeek();
        source.heading = first->attitude[0];
        source.pitch = first->attitude[1];
        source.roll = first->attitude[2];
        source.ecef = first->ecef;
        if (first->track && first->track->size() > 0) {
            const QPointF p = first->track->getCurrentLatLon();
            source.hasTrackPoint = true;
            source.trackPoint = {p.x(), p.y()};
        }
    }
    GeoPoint newest;
    const bool haveNewest = visOdoBuffer && visOdoBuffer->size() > 0;
    if (haveNewest) {
        const QPointF p = visOdoBuffer->getCurrentLatLon();
        newest = {p.x(), p.y()};
    }
    const VisionOdometry::Result r = visionOdometry.process(solution, source, haveNewest ? &newest : nullptr);
    visOdoHeading = visionOdometry.heading();
    if (r.hasPoint && visOdoBuffer)
        visOdoBuffer->add(r.point.latitude, r.point.longitude);
}

void Network::handleVisionImage(const QByteArray &encoded)
{
    ++cameraImageCount;
    if (!rosImage || !imageSink)
        return;
    imageSink->setImage(decodePngOrJpeg(encoded, kMaxImageSidePx));
}

void Network::registerRosImage(QObject *item)
{
    ImageSink *sink = qobject_cast<ImageSink *>(item);
    if (!sink)
        sink = dynamic_cast<ImageSink *>(item);
    rosImage = sink ? item : nullptr;
    imageSink = sink;
}

void Network::resetRosImagePointer()
{
    rosImage = nullptr;
    imageSink = nullptr;
}

// --- map ---------------------------------------------------------------------

void Network::connectMapToPositionBuffers(QObject *map)
{
    MapSink *sink = qobject_cast<MapSink *>(map);
    if (!sink)
        sink = dynamic_cast<MapSink *>(map);
    if (!sink)
        return;
    for (Tuk *tuk : tuks) {
        if (!tuk->isValid())
            continue;
        sink->setReceivers(tuk->receivers);
        sink->registerPositionBuffer(tuk->track);
        if (visOdoBuffer)
            sink->registerPositionBuffer(visOdoBuffer);
        for (Filter *filter : tuk->filters)
            if (filter->getParameterBitmask() & 0x1)
                sink->registerPositionBuffer(filter->getPositionBuffer());
    }
    connectedMaps.removeAll(nullptr);
    if (connectedMaps.contains(map))
        return;
    connectedMaps.append(map);
    // The map object is the context: its destruction ends both connections.
    connect(this, &SolutionModel::positionBufferAdded, map,
            [sink](PositionBuffer *track) { sink->registerPositionBuffer(track); });
    connect(this, &SolutionModel::receiverAdded, map,
            [sink](Receiver *receiver) { sink->registerReceiver(receiver); });
}
