#pragma once
// The monitor's link manager (QML context property "network"): TCP links to
// the solution streams, the vision computer and the local playback server,
// one decoder per link, the receive data rate and the playback of a recorded
// solution file. The solution model it feeds is its base class.
//
// For the display: `connectMapToPositionBuffers` and `registerRosImage` take
// a QObject* so that QML can pass the `Map` / `RosImage` item; the items must
// implement MapSink (mapsink.h) / ImageSink (imagesink.h) with Q_INTERFACES.

#include "solutionmodel.h"
#include "visionframe.h"
#include "visionodometry.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <deque>
#include <memory>
#include <vector>

class ImageSink;
class UbxDecoder;

class Network : public SolutionModel
{
    Q_OBJECT
    Q_PROPERTY(QString dataRateString READ getDataRateString NOTIFY dataRateChanged)
    Q_PROPERTY(bool solutionFileOpened READ getSolutionFileOpened NOTIFY solutionFileNameChanged)
    Q_PROPERTY(QString ip READ getIp WRITE setIp NOTIFY ipChanged)
    Q_PROPERTY(QString solutionFileName READ getSolutionFileName WRITE setSolutionFileName NOTIFY
                   solutionFileNameChanged)
    Q_PROPERTY(QString port READ getPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(ConnectionState state READ getState NOTIFY connectionStateChanged)
    Q_PROPERTY(QString visOdoResetInterval READ getVisOdoResetInterval WRITE setVisOdoResetInterval NOTIFY
                   visOdoResetIntervalChanged)
    Q_PROPERTY(qint64 postprocDataRate MEMBER postprocDataRate NOTIFY postprocDataRateChanged)
    Q_PROPERTY(qint64 isPostprocRunning READ getIsPostprocRunning NOTIFY postprocStatusChanged)
    Q_PROPERTY(QString playButtonText READ getPlayButtonText NOTIFY postprocStatusChanged)
    // Why the file cannot be played, or why playback showed nothing ("" otherwise).
    Q_PROPERTY(QString playbackNote READ getPlaybackNote NOTIFY playbackNoteChanged)
    // Why the shown solution link failed ("" while it is connected, or not yet failed).
    Q_PROPERTY(QString linkNote READ getLinkNote NOTIFY linkNoteChanged)

public:
    enum ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(ConnectionState)

    // Fixed roles of the first five links; further ones come from the address table.
    enum LinkIndex {
        LocalSolutionLink = 0,
        ModuleSolutionLink = 1,
        VisionImageLink = 2,
        VisionSolutionLink = 3,
        PlaybackLink = 4
    };

    static constexpr quint16 kSolutionPort = 6001;
    static constexpr quint16 kPlaybackPort = 6002;
    static constexpr quint16 kVisionImagePort = 56712;
    static constexpr quint16 kVisionSolutionPort = 56713;
    static constexpr int kReconnectIntervalMs = 1500;
    static constexpr int kDataRateIntervalMs = 3000;
    static constexpr int kPlaybackIntervalMs = 100;
    static constexpr qint64 kPlaybackMaxChunkBytes = 100000;
    static constexpr qint64 kDefaultPlaybackRateBytesPerS = 350000;
    // Camera images beyond this are not decoded (pixels per side).
    static constexpr int kMaxImageSidePx = 8192;

    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };

    struct Connection {
        QTcpSocket *socket = nullptr;
        QTimer *reconnectTimer = nullptr;
        QHostAddress address;
        quint16 port = 0;
        void connectToHost();
    };

    // The monitor's own table and address table.
    explicit Network(QObject *parent = nullptr);
    // `connectionTable` holds the five fixed links in index order (missing
    // entries take the defaults); address-table links use `tablePort`.
    Network(const QVector<Endpoint> &connectionTable, const QString &addressTablePath,
            quint16 tablePort = kSolutionPort, QObject *parent = nullptr);
    ~Network() override;

    static QVector<Endpoint> defaultConnectionTable();
    static QString defaultAddressTablePath();
    // Every valid address of the address table, in file order (duplicates kept).
    static QVector<QHostAddress> readAddressTable(const QString &path);

    QVector<Endpoint> connectionEndpoints() const;
    int primaryIndex() const { return primary; }
    // Bytes the link's solution decoder has taken (null for the vision links).
    const UbxDecoder *solutionDecoder(int connectionIndex) const;
    // Complete frames received from the vision computer since construction.
    qint64 visionSolutionFrames() const { return visionSolutionCount; }
    qint64 cameraImageFrames() const { return cameraImageCount; }

    QString getDataRateString() const;
    double getDataRate() const { return dataRate; }
    bool getSolutionFileOpened() const { return solutionFile.isOpen(); }
    QString getIp() const;
    void setIp(const QString &text);
    QString getSolutionFileName() const { return solutionFileName; }
    void setSolutionFileName(const QString &name);
    QString getPort() const;
    void setPort(const QString &text);
    ConnectionState getState() const { return state; }
    QString getVisOdoResetInterval() const;
    void setVisOdoResetInterval(const QString &text);
    qint64 getIsPostprocRunning() const { return postprocTimer.isActive() ? 1 : 0; }
    QString getPlaybackNote() const { return playbackNote; }
    QString getLinkNote() const { return linkNote; }
    QString getPlayButtonText() const;

    // Opens `path` into `file` for reading when it is a regular file, without
    // waiting (a named pipe is never waited on); returns "" or why not.
    static QString openRegularFile(QFile &file, const QString &path);
    // Bytes one playback tick sends at `bytesPerSecond` (0 for a rate of 0 or below).
    static qint64 playbackChunkBytes(qint64 bytesPerSecond);

    Q_INVOKABLE void stopPostprocSolution();
    Q_INVOKABLE void resetPostproc();
    Q_INVOKABLE void startPostprocSolution();
    Q_INVOKABLE void connectMapToPositionBuffers(QObject *map);
    Q_INVOKABLE void disconnectFromPrimary();
    Q_INVOKABLE void connectToPrimary();
    // The settings page's Connect: a text that is no address or port is
    // said in the link note and nothing changes or is dialled (false);
    // otherwise both are taken and the primary is connected.
    Q_INVOKABLE bool connectTo(const QString &ip, const QString &port);
    // The user changed the address or port text: a refusal of the earlier
    // text is no longer said.
    Q_INVOKABLE void inputEdited();
    Q_INVOKABLE void registerRosImage(QObject *rosImage);
    Q_INVOKABLE void resetRosImagePointer();

signals:
    void dataRateChanged();
    void solutionFileNameChanged();
    void ipChanged();
    void portChanged();
    void connectionStateChanged();
    void visOdoResetIntervalChanged();
    void postprocDataRateChanged();
    void postprocStatusChanged();
    void playbackNoteChanged();
    void linkNoteChanged();

private slots:
    void updateDataRate();
    void sendSolution();
    void acceptPlaybackClient();

private:
    void setUpLinks();
    void addTableLinks(const QString &addressTablePath, quint16 tablePort);
    void handleStateChange(int index, QAbstractSocket::SocketState socketState);
    void handleSocketError(int index, QAbstractSocket::SocketError error);
    void setLinkNote(const QString &note);
    void setInputNote(const QString &note);
    void showLinkNote();
    void updatePrimaryState();
    void reconnect(int index);
    void reconnectLater(int index);
    void setState(ConnectionState s);
    void decodeUbxData(int index);
    void decodeRovioSolution();
    void decodeRovioImage();
    void handleVisionSolution(const VisionSolution &solution);
    void handleVisionImage(const QByteArray &encoded);
    void resetPlaybackDecoding();
    void setPlaybackNote(const QString &note);
    void checkPlaybackPassEnd();
    bool isOwnPlaybackLink(const QTcpSocket *accepted) const;
    void verifyPlaybackClients();
    bool isSolutionLink(int index) const { return index != VisionImageLink && index != VisionSolutionLink; }

    QString solutionFileName;
    QFile solutionFile;
    QTcpServer postprocServer;
    QTimer postprocTimer;
    QPointer<QTcpSocket> postprocClient;
    qint64 postprocDataRate = kDefaultPlaybackRateBytesPerS;
    // PlaybackLink bytes written to the current client / received on the playback
    // link; a rewind takes effect where the stream reaches `pendingResets`.
    qint64 playbackSent = 0;
    // End of the file's pass in playback bytes (-1: none pending) and the
    // playback decoder's frame count when that pass began.
    qint64 playbackPassEnd = -1;
    qint64 playbackPassFrames = 0;
    QString playbackNote;
    // The note shown: a refused Connect text (`inputNote`) until the user
    // edits it or connects anew, otherwise what the link last said.
    QString linkNote;
    QString linkStatusNote;
    QString inputNote;
    qint64 playbackReceived = 0;
    std::deque<qint64> pendingResets;
    // Accepted connections not yet matched against the playback link.
    QList<QPointer<QTcpSocket>> unverifiedPlaybackClients;
    static constexpr int kMaxUnverifiedPlaybackClients = 4;

    VisionOdometry visionOdometry;
    qint64 visionSolutionCount = 0;
    qint64 cameraImageCount = 0;
    VisionFrameDecoder rovioSolutionBuffer{VisionFrameDecoder::Link::Solution};
    VisionFrameDecoder rovioImageBuffer{VisionFrameDecoder::Link::Image};

    qint64 receivedBytes = 0;
    double dataRate = 0;
    QTimer dataRateTimer;

    std::vector<Connection> connections;
    std::vector<std::unique_ptr<UbxDecoder>> decoders; // per link; null for the vision links
    int primary = 0;
    ConnectionState state = Disconnected;
    bool autoReconnect = true;

    QPointer<QObject> rosImage;
    ImageSink *imageSink = nullptr;
    QVector<QPointer<QObject>> connectedMaps;
};
