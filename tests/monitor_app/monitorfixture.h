#pragma once
// Shared helpers of the monitor's page and program tests: a warning guard,
// a fake solution stream and look-ups of named items.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include "solution_stream.h"

class QQuickItem;
class QQuickWindow;

// Collects every warning and critical message (QML binding, type and
// reference errors arrive as warnings) so that a test can fail on them.
namespace warnings {
void install();
QStringList take();
}  // namespace warnings

// A solution stream on a fixed address: hands the same bytes to every client.
class FakeStream : public QObject {
    Q_OBJECT
public:
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 6001);
    int clientCount() const;
    void send(const QByteArray& bytes);

private:
    QTcpServer server;
    QList<QPointer<QTcpSocket>> clients;
};

// The small scene of the stream builder, adapted so that the sky plot has
// something to colour: receiver 1 tracks on frequency index 1 and the
// filters' residuals are on frequency index 1 as well.
solstream::SceneOptions testScene();
solstream::SolutionEpoch testEpoch(int index);
constexpr double kTestRateHz = 2.0;

// Finds an object by name below `root`, through object and item children.
QObject* findNamed(QObject* root, const QString& objectName);
QQuickItem* findItem(QObject* root, const QString& objectName);

// Texts as the monitor formats them (a value, a blank, the unit).
QString fixed(double value, int decimals, const QString& unit);
