/*
 * Minimal HTTP server that answers image requests with a picture or with one deliberately broken
 * reply. Each connection gathers its bytes until the header is complete, then the GET target is
 * recorded, announced by signal and answered according to the reply mode set at that moment. A
 * connection serves one request and is then closed. Listening has to succeed before the base URL
 * is useful, because the port may be picked by the system.
 */
#include "fakeStaticMapServer.h"

#include <QBuffer>
#include <QPainter>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace
{

constexpr int kMaxRequestBytes = 64 * 1024;
constexpr int kMaxImageSide = 2048;

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Takes "size=640x480" as 640 by 480. A missing value, "640", "640x0" or a side above the limit
// falls back to 540 by 540, so a malformed size still gets a picture.
QSize requestedSize(const QUrl &url)
{
    const QString size = QUrlQuery(url).queryItemValue(QStringLiteral("size"));
    const QStringList parts = size.split(QLatin1Char('x'));
    if (parts.size() == 2) {
        bool okW = false, okH = false;
        const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
        if (okW && okH && w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide)
            return QSize(w, h);
    }
    return QSize(540, 540);
}

} // namespace

FakeStaticMapServer::FakeStaticMapServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeStaticMapServer::onNewConnection);
}

FakeStaticMapServer::~FakeStaticMapServer() = default;

bool FakeStaticMapServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QUrl FakeStaticMapServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server.serverAddress().toString());
    url.setPort(m_server.serverPort());
    return url;
}

QImage FakeStaticMapServer::goodImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Red grows with x and green with y, so shifted or flipped pixels show up. At width 540
        // the last column has red 20 + 107800 / 540 = 219, which keeps the channel within a byte.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(20 + (x * 200) / qMax(1, width), 40 + (y * 180) / qMax(1, height), 90);
    }
    return image;
}

void FakeStaticMapServer::onNewConnection()
{
    // One signal can stand for several waiting connections, hence the loop.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Progress is kept in properties on the socket itself, so parallel connections don't mix. A header
// split over two reads just returns after the first and is completed by the second.
void FakeStaticMapServer::onReadyRead(QTcpSocket *socket)
{
    // The request has been read whole when the buffered header ends in a blank line.
    QByteArray buffered = socket->property("request").toByteArray() + socket->readAll();
    if (buffered.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("request", buffered);
    if (!buffered.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    // Set before replying, so bytes arriving later on this connection can't trigger a second
    // answer.
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = buffered.left(buffered.indexOf("\r\n")).split(' ');
    if (requestLine.size() < 2 || requestLine[0] != "GET") {
        sendWhole(socket, 400, "text/plain", "bad request");
        return;
    }
    const QUrl url = QUrl::fromEncoded(requestLine[1]);
    // Recorded before the signal, so a directly connected slot already finds the request in the
    // list, and a reply mode it sets there still applies to this request.
    m_requests.append(url);
    emit requestReceived(url);
    answer(socket, url);
}

void FakeStaticMapServer::answer(QTcpSocket *socket, const QUrl &url)
{
    const QSize size = requestedSize(url);
    switch (m_reply) {
    case Reply::Good:
        sendWhole(socket, 200, "image/png", encode(goodImage(size.width(), size.height()), "PNG"));
        break;
    case Reply::GoodJpeg:
        sendWhole(socket, 200, "image/jpeg", encode(goodImage(size.width(), size.height()), "JPEG"));
        break;
    case Reply::Blank: {
        QImage image(size, QImage::Format_RGB32);
        image.fill(blankColor());
        sendWhole(socket, 200, "image/png", encode(image, "PNG"));
        break;
    }
    case Reply::Bmp:
        sendWhole(socket, 200, "image/png", encode(goodImage(size.width(), size.height()), "BMP"));
        break;
    case Reply::Garbage: {
        QByteArray junk(4096, '\0');
        // The factor 131 is odd, so every 256 bytes run through all byte values; the data starts
        // 7, 138, 13.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + 7) & 0xFF);
        sendWhole(socket, 200, "image/png", junk);
        break;
    }
    case Reply::NotFound:
        sendWhole(socket, 404, "text/plain", "not found");
        break;
    case Reply::Slow: {
        const QByteArray body = encode(goodImage(size.width(), size.height()), "PNG");
        // The client may hang up during the delay and the socket is then deleted; the guarded
        // pointer turns null instead of dangling. The body is encoded now, so later mode changes
        // don't affect it.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(m_slowDelayMs, this, [guard, body] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                sendWhole(guard, 200, "image/png", body);
        });
        break;
    }
    case Reply::Half: {
        const QByteArray body = encode(goodImage(size.width(), size.height()), "PNG");
        // The length announces the full body: for 1001 bytes, 500 are sent before the close.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(body.left(body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        break;
    }
    case Reply::Huge: {
        QByteArray body = encode(goodImage(size.width(), size.height()), "PNG");
        // The padding counts in Content-Length, so the transfer itself is well formed.
        body.append(QByteArray(m_hugeBytes, '\0'));
        sendWhole(socket, 200, "image/png", body);
        break;
    }
    case Reply::HugeHeader: {
        // A real PNG whose IHDR is rewritten to claim 60000 x 60000 pixels.
        QByteArray body = encode(goodImage(8, 8), "PNG");
        const int ihdr = body.indexOf("IHDR");
        if (ihdr >= 0) {
            const quint32 side = 60000;
            for (int i = 0; i < 2; ++i) {
                // Width and height follow the four-letter chunk type as big-endian 32-bit numbers;
                // 60000 becomes 00 00 EA 60, written once for each.
                body[ihdr + 4 + i * 4 + 0] = char((side >> 24) & 0xFF);
                body[ihdr + 4 + i * 4 + 1] = char((side >> 16) & 0xFF);
                body[ihdr + 4 + i * 4 + 2] = char((side >> 8) & 0xFF);
                body[ihdr + 4 + i * 4 + 3] = char(side & 0xFF);
            }
        }
        sendWhole(socket, 200, "image/png", body);
        break;
    }
    }
}

void FakeStaticMapServer::sendWhole(QTcpSocket *socket, int status, const QByteArray &type,
                                    const QByteArray &body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
    socket->write(body);
    socket->flush();
    // Closes only after the pending bytes are written, unlike abort, which drops them.
    socket->disconnectFromHost();
}
