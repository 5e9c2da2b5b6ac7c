// fake_solution_stream: a stand-in for the module's solution stream, so the
// monitor can be run by hand without a module.
//
// Live:      fake_solution_stream [--address A] [--port P] [--rate HZ] [--setup small|large]
//                                 [--track straight|circle] [--every-epoch-shown]
//            serves main solution, barometer and odometer frames to every client,
//            one epoch per tick, stamped with the current GPS time. Satellites of
//            four systems, some of each in use (as a receiver reports them).
// Recording: fake_solution_stream --write-recording FILE [--seconds N] [--rate HZ] ...
//            writes the same stream to FILE (for the monitor's playback page) and exits.

#include "solution_stream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

constexpr quint16 kDefaultPort = 6001;
constexpr double kDefaultRateHz = 5.0;
constexpr double kDefaultRecordingS = 60.0;
constexpr qint64 kSecondsPerWeek = 604800;
// GPS time runs ahead of UTC by the leap seconds since 1980 (18 since 2017).
constexpr qint64 kGpsLeapSeconds = 18;
// A client that lets this much pile up is not reading; it is dropped rather
// than buffered without end.
constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The current GPS time, rounded down onto the epoch grid of `rateHz`.
solstream::Time currentGpsTime(double rateHz)
{
    const QDateTime gpsEpoch(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC);
    const qint64 ms = gpsEpoch.msecsTo(QDateTime::currentDateTimeUtc()) + kGpsLeapSeconds * 1000;
    const qint64 weekMs = kSecondsPerWeek * 1000;
    solstream::Time t;
    t.week = quint16(ms / weekMs);
    t.tow = std::floor(double(ms % weekMs) / 1000.0 * rateHz) / rateHz;
    return t;
}

class StreamServer : public QObject {
public:
    StreamServer(const solstream::SceneOptions& scene, double rateHz) : m_scene(scene), m_rateHz(rateHz)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &StreamServer::accept);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(int(std::lround(1000.0 / rateHz)));
        connect(&m_timer, &QTimer::timeout, this, &StreamServer::sendEpoch);
    }

    bool listen(const QHostAddress& address, quint16 port)
    {
        if (!m_server.listen(address, port)) {
            say(QStringLiteral("Cannot listen on %1:%2: %3")
                    .arg(address.toString())
                    .arg(port)
                    .arg(m_server.errorString()));
            return false;
        }
        m_timer.start();
        return true;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
            say(QStringLiteral("Client connected: ") + peer);
            m_clients.append(socket);
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
                say(QStringLiteral("Client left: ") + peer);
                m_clients.removeOne(socket);
                socket->deleteLater();
            });
        }
    }

    void sendEpoch()
    {
        // Every epoch keeps its place in time even while nobody listens, so the
        // stream's clock follows the wall clock.
        const int index = m_index++;
        if (m_clients.isEmpty())
            return;
        const QByteArray bytes = solstream::solutionFrame(solstream::makeEpoch(m_scene, index, m_rateHz)) +
                                 solstream::baroFrame(solstream::makeBaroEpoch(m_scene, index, m_rateHz)) +
                                 solstream::odoFrame(solstream::makeOdoEpoch(m_scene, index, m_rateHz));
        const QList<QTcpSocket*> clients = m_clients;
        for (QTcpSocket* socket : clients) {
            if (socket->bytesToWrite() > kMaxPendingBytes) {
                say(QStringLiteral("Client does not read, dropping it"));
                socket->abort();  // emits disconnected, which removes it
                continue;
            }
            socket->write(bytes);
        }
    }

    solstream::SceneOptions m_scene;
    double m_rateHz;
    QTcpServer m_server;
    QTimer m_timer;
    QList<QTcpSocket*> m_clients;
    int m_index = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves or records a generated solution stream."));
    parser.addHelpOption();
    const QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Listen address."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Listen port."), QStringLiteral("port"),
                                     QString::number(kDefaultPort));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Epochs per second."),
                                     QStringLiteral("hz"), QString::number(kDefaultRateHz));
    const QCommandLineOption setupOpt(QStringLiteral("setup"), QStringLiteral("small or large."),
                                      QStringLiteral("size"), QStringLiteral("small"));
    const QCommandLineOption trackOpt(QStringLiteral("track"), QStringLiteral("straight or circle."),
                                      QStringLiteral("shape"), QStringLiteral("circle"));
    const QCommandLineOption recordOpt(QStringLiteral("write-recording"),
                                       QStringLiteral("Write a recorded solution file and exit."),
                                       QStringLiteral("file"));
    const QCommandLineOption everyEpochOpt(QStringLiteral("every-epoch-shown"),
                                           QStringLiteral("Set status bit 0: the monitor shows every epoch, "
                                                          "not only those more than 0.2 s apart."));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the recording."),
                                        QStringLiteral("s"), QString::number(kDefaultRecordingS));
    parser.addOptions({addressOpt, portOpt, rateOpt, setupOpt, trackOpt, recordOpt, secondsOpt, everyEpochOpt});
    parser.process(app);

    bool portOk = false, rateOk = false, secondsOk = false;
    const uint port = parser.value(portOpt).toUInt(&portOk);
    const double rateHz = QLocale::c().toDouble(parser.value(rateOpt), &rateOk);
    const double seconds = QLocale::c().toDouble(parser.value(secondsOpt), &secondsOk);
    const QHostAddress address(parser.value(addressOpt));
    const QString setup = parser.value(setupOpt);
    const QString track = parser.value(trackOpt);
    if (!portOk || port > 65535 || !rateOk || !(rateHz > 0.0 && rateHz <= 1000.0) || !secondsOk ||
        !(seconds > 0.0) || address.isNull() || (setup != QLatin1String("small") && setup != QLatin1String("large")) ||
        (track != QLatin1String("straight") && track != QLatin1String("circle"))) {
        std::fprintf(stderr, "Invalid option value; see --help.\n");
        return 2;
    }

    solstream::SceneOptions scene;
    scene.size = setup == QLatin1String("large") ? solstream::SetupSize::Large : solstream::SetupSize::Small;
    scene.track = track == QLatin1String("circle") ? solstream::TrackShape::Circle : solstream::TrackShape::Straight;
    scene.start = currentGpsTime(rateHz);
    scene.satellitesInUse = true;
    // Every epoch brings a GNSS update (bit 1), as in a recorded run; the KML
    // export takes its points from such epochs.
    scene.status |= 0x2;
    if (parser.isSet(everyEpochOpt))
        scene.status |= 0x1;

    if (parser.isSet(recordOpt)) {
        solstream::RecordingOptions options;
        options.scene = scene;
        options.durationS = seconds;
        options.rateHz = rateHz;
        options.withBaroOdo = true;
        const QString path = parser.value(recordOpt);
        const qint64 frames = solstream::writeRecording(path, options);
        if (frames < 0) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return 1;
        }
        say(QStringLiteral("Wrote %1 frames (%2 s at %3 Hz) to %4").arg(frames).arg(seconds).arg(rateHz).arg(path));
        return 0;
    }

    StreamServer server(scene, rateHz);
    if (!server.listen(address, quint16(port)))
        return 1;
    say(QStringLiteral("Serving the solution stream on %1:%2 at %3 Hz (%4 setup, %5 track), GPS week %6")
            .arg(address.toString())
            .arg(port)
            .arg(rateHz)
            .arg(setup, track)
            .arg(scene.start.week));
    return app.exec();
}
