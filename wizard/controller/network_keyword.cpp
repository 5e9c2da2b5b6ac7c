// Client of the keyword command server (port 6010) for the run: option-file
// upload, legacy start with its start log and throttling report, and the
// recording download.

#include "network.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "datafolder.h"
#include "devicegate.h"
#include "partialdownload.h"
#include "secrets.h"
#include "wirenumbers.h"

namespace {

constexpr qint64 kReadBytes = 256 * 1024;
constexpr qint64 kStartLineMaxBytes = 1024;  // 1023 bytes and the terminating zero

const QString kStartLog = QStringLiteral("log_TUK_output.txt");

void warnMissing(const QString &path)
{
    qWarning().noquote() << QStringLiteral("File does not exist: ") + path;
}

// The throttling text of a start reply line "...throttled...=<flags>": the
// part after "=" when it is a whole number ("0x" hexadecimal or decimal
// digits); a line without one leaves the state unknown, not "not throttled".
QString throttlingLineText(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
    std::uint64_t flags = 0;
    if (parts.size() < 2 || !wirenum::readUnsignedLine(parts.at(1).toStdString(), 0xFFFFFFFFu, flags))
        return Network::throttlingUnknownText();
    return Network::throttlingText(unsigned(flags));
}

// Bytes written to `socket` that the peer has not taken yet: those still in
// the socket's buffer and those the system has sent but not seen
// acknowledged (or not sent).
qint64 unsentBytes(QTcpSocket *socket)
{
    qint64 bytes = socket->bytesToWrite();
    int queued = 0;
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0 && ::ioctl(int(fd), SIOCOUTQ, &queued) == 0 && queued > 0)
        bytes += queued;
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------- option-file upload

// The upload counts from the moment its connection is opened and has one
// idle bound: it ends as failed only when nothing has moved for that long, no
// byte received, none written, none of the file taken by the module. So a
// slow link that trickles "READY", or takes the file slowly, is never cut;
// the wait for "SUCCESS" begins once the whole file has gone out. The reply
// words are found wherever the reads split them.
void Network::uploadOpening()
{
    if (!m_configReplyTimer) {
        m_configReplyTimer = new QTimer(this);
        m_configReplyTimer->setSingleShot(true);
        connect(m_configReplyTimer, &QTimer::timeout, this, &Network::timeout_ConfigReply);
        connect(m_configSocket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_uploadActive)
                m_configReplyTimer->start(m_options.keywordReplyMs);
        });
    }
    m_uploadActive = true;
    m_uploadUnsent = 0;
    m_uploadReplies.reset();
    m_configReplyTimer->start(m_options.keywordReplyMs);
}

void Network::connected_to_KORTU_for_Config()
{
    if (!m_uploadActive)
        return;
    const QString path = DataFolder::optionFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        warnMissing(path);
        finishUpload(false);
        emit tcpConnectionFailed();
        return;
    }
    // The announced size is the number of bytes that follow "READY".
    sendKeyword(m_configSocket, QByteArrayLiteral("SENDCONFIG:") + QByteArray::number(info.size()));
    m_configReplyTimer->start(m_options.keywordReplyMs);
}

bool Network::sendOptionFile()
{
    const QString path = DataFolder::optionFilePath();
    QFile file(path);
    if (!file.exists()) {
        warnMissing(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Raw bytes, one write per line: the file may hold credentials and any
    // encoding; it goes out exactly as it lies on disk and is never logged.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        sendKeyword(m_configSocket, line);
    }
    return true;
}

void Network::readResponseConfigKORTU()
{
    const QByteArray chunk = m_configSocket->readAll();
    if (!m_uploadActive)
        return;
    m_configReplyTimer->start(m_options.keywordReplyMs);  // every byte received
    const UploadReplies::Step step = m_uploadReplies.feed(chunk);
    if (step.ready) {
        if (!sendOptionFile()) {
            finishUpload(false);
            emit tcpConnectionFailed();
            return;
        }
        m_uploadUnsent = unsentBytes(m_configSocket);
    }
    if (step.success)
        finishUpload(true);
}

void Network::timeout_ConfigReply()
{
    if (!m_uploadActive)
        return;
    // Bytes the module took from the link since the last look are progress
    // too: the socket hands the file to the system at once, and a slow link
    // drains it from there.
    const qint64 unsent = unsentBytes(m_configSocket);
    if (unsent < m_uploadUnsent) {
        m_uploadUnsent = unsent;
        m_configReplyTimer->start(m_options.keywordReplyMs);
        return;
    }
    qWarning().noquote() << QStringLiteral("Option-file upload: nothing moved on the link for %1 ms")
                                .arg(m_options.keywordReplyMs);
    finishUpload(false);
    emit tcpConnectionFailed();
}

bool Network::uploadLinkEnded()
{
    if (!m_uploadActive)
        return false;  // the upload was over; its link may end
    if (m_configSocket->bytesAvailable() > 0)
        readResponseConfigKORTU();
    if (!m_uploadActive)
        return false;
    finishUpload(false);
    return true;
}

void Network::finishUpload(bool success)
{
    if (!m_uploadActive)
        return;
    m_uploadActive = false;
    m_configReplyTimer->stop();
    m_uploadReplies.reset();
    if (success) {
        m_configSocket->close();
        // The page starts the run on it: not inside another exchange's wait.
        DeviceGate::runWhenIdle(this, [this] { emit configToKORTUisSended(); });
    } else {
        qWarning() << "The option file could not be sent to the module";
        m_configSocket->abort();
    }
}

// ---------------------------------------------------------------- start and stop

void Network::connected_to_KORTU_for_StartTUK()
{
    if (!m_startTookKeywordPath) {
        sendKeyword(m_startSocket, QByteArrayLiteral("DISABLEAUTOSTART"));
        m_startSocket->close();
        return;
    }
    DataFolder::writeLog(kStartLog, m_legacyStartCommand.toLatin1() + '\n', DataFolder::LogWrite::Replace);
    m_startLineMask = std::make_shared<secrets::StreamMask>();
    sendKeyword(m_startSocket, m_legacyStartCommand.toLatin1());
}

void Network::readResponseStartTUK_KORTU()
{
    while (m_startSocket->canReadLine()) {
        const QByteArray read = m_startSocket->readLine(kStartLineMaxBytes);
        if (read.isEmpty())
            break;
        // The software repeats the correction stream it starts with; a line
        // cut at the read bound may cut a secret too, so the lines are masked
        // as one stream.
        if (!m_startLineMask)
            m_startLineMask = std::make_shared<secrets::StreamMask>();
        const QByteArray line = QByteArray::fromStdString(m_startLineMask->feed(read.toStdString()));
        DataFolder::writeLog(kStartLog, line);
        if (line.isEmpty())
            continue;  // held back until the rest of a possible secret comes
        QString text = QString::fromLatin1(line);
        // A line longer than one read comes in pieces; only its last piece
        // ends the line.
        const bool lineEnds = text.endsWith(QLatin1Char('\n'));
        if (lineEnds) {
            text.chop(1);
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
        }
        if (line.contains("throttled")) {
            m_consoleOutputTUK = text;
            m_throttling_List = throttlingLineText(text);
            emit throttling_occured(m_throttling_List);
        } else {
            // The console shows what it gets as it comes, so each line
            // brings its own line feed.
            m_consoleOutputTUK = lineEnds ? text + QLatin1Char('\n') : text;
            emit consoleOutputTUK(m_consoleOutputTUK);
        }
    }
}

// ---------------------------------------------------------------- recording download

// Each file is asked for on a connection of its own, the one before closed
// first. The device marks a file's end only by the end word, which a log may
// hold too; a file whose end was taken too early may still be arriving on its
// link, and closing that link drops the rest with it, so no byte of one file
// ever lands in another. A link lost in the middle of a file costs that file
// alone: the next one is asked for on a new link.

namespace {

QString recordingName(const QString &entry)
{
    return entry.section(QLatin1Char('/'), -1);
}

}  // namespace

// The download counts from the moment its connection is opened, so that a
// connection refused or never standing ends it like any other failure.
void Network::recordingOpening()
{
    finishRecording(false);  // one still running from an earlier stop
    m_recordingActive = true;
    m_recordingFailed = false;
    m_recordingIndex = 0;
    m_recordingFetched = 0;
    m_recordingAddress.clear();
    ++m_recordingLink;
    m_recordingStream.reset();
    m_recordingLastData.start();
    m_recordingIdleTimer->start(m_options.keywordReplyMs);
}

void Network::connected_to_KORTUModule_for_RawDataExchange()
{
    if (!m_recordingActive) {
        m_recordingSocket->abort();
        return;
    }
    if (m_recordingList.isEmpty()) {
        finishRecording(true);
        return;
    }
    // The later files' links go where the first one went.
    if (m_recordingAddress.isNull())
        m_recordingAddress = m_recordingSocket->peerAddress();
    QDir().mkpath(DataFolder::path(QLatin1Char('/') + m_recordingFolder));
    requestRecording();
}

void Network::requestRecording()
{
    const QString entry = m_recordingList.at(m_recordingIndex);
    m_recordingStream.reset();
    m_recordingFileBytes = 0;
    // Written under its ".part" name; a download repeated into the same run
    // folder replaces the file once it came whole.
    // The device's name of the file may hold a folder other than the local one.
    m_recordingFile = std::make_unique<PartialDownload::File>(DataFolder::path(
        QLatin1Char('/') + m_recordingFolder + QLatin1Char('/') + entry.section(QLatin1Char('/'), -1)));
    if (!m_recordingFile->open()) {
        qWarning().noquote() << QStringLiteral("Cannot write ") + m_recordingFile->partPath();
        recordingProblem(QStringLiteral("it cannot be written to the run's folder"));
        recordingNotFetched();
        finishRecording(false);
        return;
    }
    m_recordingLastData.start();
    m_recordingIdleTimer->start(m_options.downloadIdleMs);
    sendKeyword(m_recordingSocket, QByteArrayLiteral("SENDRAWDATABACK:") + entry.toLatin1());
}

// The next file on a link of its own (or the end of the download).
void Network::nextRecording()
{
    ++m_recordingIndex;
    // What came, not what was asked for: a file cut off adds nothing.
    slotSendPercentageRawExchange(double(m_recordingFetched) / double(m_recordingList.size()));
    if (m_recordingIndex >= m_recordingList.size()) {
        finishRecording(!m_recordingFailed);
        return;
    }
    m_recordingEndTimer->stop();
    m_recordingSocket->abort();  // the earlier file's link, with whatever is still on it
    m_recordingStream.reset();
    m_recordingFileBytes = 0;
    m_recordingLastData.start();
    m_recordingIdleTimer->start(m_options.keywordReplyMs);  // until the new link stands
    // Not from inside a handler of the old link: the socket may still be
    // tidying that one up when its handler returns.
    const quint64 link = ++m_recordingLink;
    QMetaObject::invokeMethod(
        this,
        [this, link] {
            if (m_recordingActive && link == m_recordingLink)
                m_recordingSocket->connectToHost(m_recordingAddress, m_options.keywordPort,
                                                 QIODevice::ReadWrite);
        },
        Qt::QueuedConnection);
}

// Why the current file did not come whole; a line of the page's box.
void Network::recordingProblem(const QString &why)
{
    m_recordingFailed = true;
    slotDownloadProblem(recordingName(m_recordingList.value(m_recordingIndex)) + QStringLiteral(": ") + why);
}

// The files after the current one, which this download will not ask for;
// `why` (when given) is what stopped it.
void Network::recordingNotFetched(const QString &why)
{
    const QString said =
        why.isEmpty() ? QStringLiteral(": not fetched") : QStringLiteral(": not fetched: ") + why;
    for (int i = m_recordingIndex + 1; i < m_recordingList.size(); ++i)
        slotDownloadProblem(recordingName(m_recordingList.at(i)) + said);
}

// The current file ends here without having come whole: what came stays
// "<name>.part".
void Network::recordingFileCut(const QString &why)
{
    const qint64 bytes = m_recordingFileBytes;
    m_recordingFile.reset();
    if (bytes > 0)
        recordingProblem(QStringLiteral("cut off after %1 bytes (kept as %2.part): %3")
                             .arg(bytes)
                             .arg(recordingName(m_recordingList.value(m_recordingIndex)), why));
    else
        recordingProblem(QStringLiteral("nothing came: ") + why);
}

bool Network::writeRecording(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    // Raw bytes whatever the output type: recordings are binary logs.
    if (m_recordingFile && m_recordingFile->write(bytes)) {
        m_recordingFileBytes += bytes.size();
        return true;
    }
    qWarning().noquote() << QStringLiteral("Cannot write ") +
                                (m_recordingFile ? m_recordingFile->partPath() : QString());
    recordingProblem(QStringLiteral("it could not be written to disk"));
    recordingNotFetched();
    finishRecording(false);
    return false;
}

void Network::read_Response_KORTUModule_for_RawDataExchange()
{
    if (!m_recordingActive || !m_recordingFile) {
        m_recordingSocket->readAll();
        return;
    }
    // Both bounds (idle, end word) look at this when their timer fires.
    m_recordingLastData.start();
    while (m_recordingActive && m_recordingSocket->bytesAvailable() > 0) {
        if (!writeRecording(m_recordingStream.feed(m_recordingSocket->read(kReadBytes))))
            return;
    }
    // The end word counts once nothing follows it for a while: the server
    // waits for the next request after it, while the same bytes inside a log
    // are followed by more of the log, even after a stall of the server.
    if (m_recordingActive && m_recordingStream.endsWithWord() && !m_recordingEndTimer->isActive())
        m_recordingEndTimer->start(m_options.endWordQuietMs);
}

void Network::timeout_RawDataFileEnd()
{
    if (!m_recordingActive || !m_recordingFile)
        return;
    if (m_recordingSocket->bytesAvailable() > 0) {
        read_Response_KORTUModule_for_RawDataExchange();
        return;
    }
    if (!m_recordingStream.endsWithWord())
        return;
    // Quiet since the last bytes, not since the timer started.
    const qint64 quietMs = m_recordingLastData.elapsed();
    if (quietMs < m_options.endWordQuietMs) {
        m_recordingEndTimer->start(int(m_options.endWordQuietMs - quietMs));
        return;
    }
    completeRecordingFile();
}

void Network::completeRecordingFile()
{
    m_recordingStream.reset();  // the end word is not part of the file
    // The end word alone is a whole empty file (an input that recorded
    // nothing): it takes its name as any file does, and the page is told.
    const bool empty = m_recordingFile->size() == 0;
    // A file whose last bytes did not reach the disk, or that cannot take
    // its name (its folder went), fails the download.
    const bool whole = m_recordingFile->commit();
    m_recordingFile.reset();
    if (whole && empty)
        slotDownloadEmpty(recordingName(m_recordingList.value(m_recordingIndex)));
    if (!whole) {
        recordingProblem(QStringLiteral("it could not be stored in the run's folder"));
        recordingNotFetched();
        finishRecording(false);
        return;
    }
    ++m_recordingFetched;
    nextRecording();
}

bool Network::recordingLinkEnded()
{
    if (!m_recordingActive)
        return false;  // the download was over; its link may end
    if (!m_recordingFile) {
        // This file's link never stood: the module cannot be reached now.
        recordingProblem(QStringLiteral("not fetched: ") + m_recordingSocket->errorString());
        recordingNotFetched();
        finishRecording(false);
        return true;
    }
    // Bytes that arrived before the link ended are still the file's.
    while (m_recordingActive && m_recordingFile && m_recordingSocket->bytesAvailable() > 0) {
        if (!writeRecording(m_recordingStream.feed(m_recordingSocket->readAll())))
            return true;
    }
    if (!m_recordingActive)
        return true;
    if (m_recordingStream.endsWithWord()) {
        // A server may end the link after a file: the file is whole.
        completeRecordingFile();
        return false;
    }
    if (!writeRecording(m_recordingStream.takeHeld()))
        return true;
    recordingFileCut(m_recordingSocket->error() == QAbstractSocket::RemoteHostClosedError
                         ? QStringLiteral("the module closed the connection")
                         : m_recordingSocket->errorString());
    nextRecording();
    return true;
}

void Network::timeout_RawDataExchange()
{
    if (!m_recordingActive)
        return;
    if (m_recordingSocket->state() != QAbstractSocket::ConnectedState) {
        qWarning().noquote() << QStringLiteral("Recording download: no connection within %1 ms, giving up")
                                    .arg(m_options.keywordReplyMs);
        recordingProblem(QStringLiteral("not fetched: no connection to the module within %1 s")
                             .arg(QLocale::c().toString(m_options.keywordReplyMs / 1000.0)));
        recordingNotFetched();
        finishRecording(false);
        emit tcpConnectionFailed();
        return;
    }
    // Restarting the timer for every arrival would cost more than the data;
    // it fires once per bound and checks how long the link has been quiet.
    const qint64 quietMs = m_recordingLastData.elapsed();
    if (quietMs < m_options.downloadIdleMs) {
        m_recordingIdleTimer->start(int(m_options.downloadIdleMs - quietMs));
        return;
    }
    qWarning().noquote() << QStringLiteral("Recording download: no data for %1 ms, giving up")
                                .arg(m_options.downloadIdleMs);
    if (!m_recordingFile || writeRecording(m_recordingStream.takeHeld())) {
        recordingFileCut(QStringLiteral("the module sent nothing for %1 s")
                             .arg(QLocale::c().toString(m_options.downloadIdleMs / 1000.0)));
        recordingNotFetched(QStringLiteral("the module went quiet"));
        finishRecording(false);
    }
}

void Network::finishRecording(bool success)
{
    if (!m_recordingActive)
        return;  // reported once
    m_recordingActive = false;
    ++m_recordingLink;
    m_recordingIdleTimer->stop();
    m_recordingEndTimer->stop();
    // The file that did not come whole stays "<name>.part" (when it holds bytes).
    m_recordingFile.reset();
    m_recordingSocket->abort();
    slotRawExchangeFinished(success);
}
