#pragma once
// Loopback stand-ins for the link manager's tests: a peer that plays the
// module or vision computer, and the two display items it hands data to.

#include "imagesink.h"
#include "mapsink.h"
#include "network.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

// The connection table of one test binary: every link on its own 127.0.0.x
// address (x = base, base + 1, base + 2), ports as in the real table.
QVector<Network::Endpoint> loopbackTable(int base);
QHostAddress loopback(int last);

// A TCP server that accepts the monitor's links and sends what it is told.
class FakePeer : public QObject
{
    Q_OBJECT
public:
    explicit FakePeer(QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    void stop(); // stop listening and drop every connection

    int connectionCount() const { return accepted; }
    QTcpSocket *current() const { return latest; }
    bool isConnected() const { return latest && latest->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    void closeCurrent();

signals:
    void connected();

private:
    QTcpServer server;
    QPointer<QTcpSocket> latest;
    int accepted = 0;
};

class FakeImageSink : public QObject, public ImageSink
{
    Q_OBJECT
    Q_INTERFACES(ImageSink)
public:
    void setImage(const QImage &image) override
    {
        last = image;
        ++images;
    }
    QImage last;
    int images = 0;
};

class FakeMap : public QObject, public MapSink
{
    Q_OBJECT
    Q_INTERFACES(MapSink)
public:
    void setReceivers(const std::vector<Receiver *> &r) override { receivers = r; }
    void registerPositionBuffer(PositionBuffer *track) override
    {
        if (std::find(tracks.begin(), tracks.end(), track) == tracks.end())
            tracks.push_back(track);
    }
    void registerReceiver(Receiver *receiver) override { receivers.push_back(receiver); }
    std::vector<Receiver *> receivers;
    std::vector<PositionBuffer *> tracks;
};
