#pragma once

#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A stand-in for the web static-map image service: answers HTTP GET requests on
// loopback with an image (or a chosen failure) and records every request.
class FakeStaticMapServer : public QObject
{
    Q_OBJECT
public:
    enum class Reply {
        Good,       // a PNG of the requested size with a non-uniform picture
        GoodJpeg,   // the same as JPEG
        Blank,      // a PNG of the requested size in one flat colour (the service's "no imagery" tile)
        Bmp,        // a valid image, but in a format the map must not decode
        Garbage,    // bytes that are no image, served as image/png
        NotFound,   // HTTP 404
        Slow,       // the good image, sent only after slowDelayMs
        Half,       // headers announce the full image, half of it arrives, then the link closes
        Huge,       // a body larger than any map image (hugeBytes of padding after a PNG)
        HugeHeader, // a PNG whose header claims an enormous size
    };
    Q_ENUM(Reply)

    explicit FakeStaticMapServer(QObject *parent = nullptr);
    ~FakeStaticMapServer() override;

    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    QUrl baseUrl() const; // "http://address:port"

    void setReply(Reply reply) { m_reply = reply; }
    Reply reply() const { return m_reply; }
    void setSlowDelayMs(int ms) { m_slowDelayMs = ms; }
    void setHugeBytes(int bytes) { m_hugeBytes = bytes; }

    // Every request seen so far: path and query as sent by the client.
    QList<QUrl> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }

    // The body that a Good reply carries for the given size (tests compare pixels with it).
    static QImage goodImage(int width, int height);
    static QColor blankColor() { return QColor(229, 227, 223); }

signals:
    void requestReceived(const QUrl &url);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QUrl &url);
    static void sendWhole(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body);

    QTcpServer m_server;
    Reply m_reply = Reply::Good;
    int m_slowDelayMs = 1000;
    int m_hugeBytes = 16 * 1024 * 1024;
    QList<QUrl> m_requests;
};
