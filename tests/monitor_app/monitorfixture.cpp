/*
 * Supports the page tests with a message handler that gathers warnings, a server that writes the
 * same bytes to its connected clients, predictable epochs and a search for objects by name.
 * install() has to run before take() can return anything, and FakeStream accepts clients once
 * listen() was called.
 */
#include "monitorfixture.h"

#include <QLocale>
#include <QQuickItem>
#include <QtGlobal>

#include <cstdio>

namespace {
QStringList collected;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        collected << message;
    // Passing the message on keeps it in the test's normal log as well.
    if (previous)
        previous(type, context, message);
}
}  // namespace

namespace warnings {
void install()
{
    previous = qInstallMessageHandler(handler);
}

QStringList take()
{
    QStringList out;
    // The swap hands over the list and leaves an empty one, so a message is reported once.
    out.swap(collected);
    return out;
}
}  // namespace warnings

bool FakeStream::listen(const QHostAddress& address, quint16 port)
{
    // One signal may stand for several waiting connections, hence the loop until none is left. The
    // sockets belong to the server; QPointer turns null when one is deleted.
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server.nextPendingConnection())
            clients << s;
    });
    return server.listen(address, port);
}

int FakeStream::clientCount() const
{
    int n = 0;
    for (const auto& c : clients)
        if (c && c->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void FakeStream::send(const QByteArray& bytes)
{
    for (const auto& c : clients) {
        if (c && c->state() == QAbstractSocket::ConnectedState) {
            c->write(bytes);
            c->flush();
        }
    }
}

solstream::SceneOptions testScene()
{
    solstream::SceneOptions scene;
    scene.size = solstream::SetupSize::Small;
    return scene;
}

solstream::SolutionEpoch testEpoch(int index)
{
    solstream::SolutionEpoch e = solstream::makeEpoch(testScene(), index, kTestRateHz);
    for (auto& r : e.receivers)
        for (auto& t : r.trackings)
            t.frequency = 1;
    for (auto& f : e.filters) {
        for (auto* list : {&f.listA, &f.listB, &f.listC})
            for (auto& entry : *list)
                entry.frequency = 1;
    }
    return e;
}

QObject* findNamed(QObject* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    // Depth first, the first match wins. Object children alone are not enough: an item's visual
    // parent can differ from its QObject parent, so the item tree is searched as well.
    for (QObject* child : root->children())
        if (QObject* found = findNamed(child, objectName))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findNamed(child, objectName))
                return found;
    }
    return nullptr;
}

QQuickItem* findItem(QObject* root, const QString& objectName)
{
    return qobject_cast<QQuickItem*>(findNamed(root, objectName));
}

QString fixed(double value, int decimals, const QString& unit)
{
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + unit;
}
