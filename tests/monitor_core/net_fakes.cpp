/*
 * Plays the remote end of the monitor's links on loopback addresses, with each peer keeping one
 * live connection: a newly accepted socket replaces the previous one, which is aborted.
 */
#include "net_fakes.h"

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

QVector<Network::Endpoint> loopbackTable(int base)
{
    return {
        {loopback(base), Network::kSolutionPort},        {loopback(base + 1), Network::kSolutionPort},
        {loopback(base + 2), Network::kVisionImagePort}, {loopback(base + 2), Network::kVisionSolutionPort},
        {loopback(base), Network::kPlaybackPort},
    };
}

FakePeer::FakePeer(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            if (latest)
                latest->abort();
            latest = s;
            ++accepted;
            emit connected();
        }
    });
}

bool FakePeer::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

void FakePeer::stop()
{
    // Closing the server only ends listening; an accepted socket stays open until aborted.
    server.close();
    if (latest)
        latest->abort();
}

void FakePeer::send(const QByteArray &bytes)
{
    if (latest)
        latest->write(bytes);
}

void FakePeer::closeCurrent()
{
    if (latest) {
        latest->flush();
        latest->disconnectFromHost();
    }
}
