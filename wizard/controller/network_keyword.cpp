// Client of the keyword command server (port 6010) for the run: option-file
// upload, legacy start with its start log and throttling report, and the
// recording download.

#include "network.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include "datafolder.h"

namespace {

constexpr qint64 kReadBytes = 256 * 1024;
constexpr qint64 kStartLineMaxBytes = 1024;  // 1023 bytes and the terminating zero

QString startLogPath()
{
    return DataFolder::logs() + QStringLiteral("/log_TUK_output.txt");
}

void warnMissing(const QString &path)
{
    qWarning().noquote() << QStringLiteral("File does not exist: ") + path;
}

// The flags of a start reply line "...throttled...=<hex>": the part after
// "=", read as hexadecimal ("0x" allowed); 0 when missing or unreadable.
unsigned throttlingFlags(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return 0;
    bool ok = false;
    const unsigned value = parts.at(1).trimmed().toUInt(&ok, 16);
    return ok ? value : 0u;
}

}  // namespace

// ---------------------------------------------------------------- option-file upload

void Network::connected_to_KORTU_for_Config()
{
    const QString path = DataFolder::optionFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        warnMissing(path);
        return;
    }
    // The announced size is the number of bytes that follow "READY".
    sendKeyword(m_configSocket, QByteArrayLiteral("SENDCONFIG:") + QByteArray::number(info.size()));
}

void Network::readResponseConfigKORTU()
{
    const QByteArray chunk = m_configSocket->readAll();
    if (chunk.contains("READY")) {
        const QString path = DataFolder::optionFilePath();
        QFile file(path);
        if (!file.exists()) {
            warnMissing(path);
        } else if (file.open(QIODevice::ReadOnly)) {
            // Raw bytes, one write per line: the file may hold credentials and
            // any encoding; it goes out exactly as it lies on disk and is
            // never logged.
            while (!file.atEnd()) {
                const QByteArray line = file.readLine();
                if (line.isEmpty())
                    break;
                sendKeyword(m_configSocket, line);
            }
        }
    }
    if (chunk.contains("SUCCESS")) {
        m_configSocket->close();
        emit configToKORTUisSended();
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
    QDir().mkpath(DataFolder::logs());
    QFile log(startLogPath());
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.write(m_legacyStartCommand.toLatin1() + '\n');
        log.close();
    }
    sendKeyword(m_startSocket, m_legacyStartCommand.toLatin1());
}

void Network::readResponseStartTUK_KORTU()
{
    while (m_startSocket->canReadLine()) {
        const QByteArray line = m_startSocket->readLine(kStartLineMaxBytes);
        if (line.isEmpty())
            break;
        m_consoleOutputTUK = QString::fromLatin1(line);
        QFile log(startLogPath());
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(line);
        if (m_consoleOutputTUK.endsWith(QLatin1Char('\n')))
            m_consoleOutputTUK.chop(1);
        if (line.contains("throttled")) {
            m_throttling_List = throttlingText(throttlingFlags(m_consoleOutputTUK));
            emit throttling_occured(m_throttling_List);
        } else {
            emit consoleOutputTUK(m_consoleOutputTUK);
        }
    }
}

// ---------------------------------------------------------------- recording download

void Network::connected_to_KORTUModule_for_RawDataExchange()
{
    m_recordingIndex = 0;
    m_recordingActive = true;
    if (m_recordingList.isEmpty()) {
        finishRecording(true);
        return;
    }
    QDir().mkpath(DataFolder::path(QLatin1Char('/') + m_recordingFolder));
    requestRecording();
}

void Network::requestRecording()
{
    const QString entry = m_recordingList.at(m_recordingIndex);
    m_recordingStream.reset();
    // Truncated at the start of its download: a download repeated into the
    // same run folder replaces the file instead of adding to it.
    m_recordingFile = std::make_unique<QFile>(DataFolder::path(QLatin1Char('/') + entry));
    if (!m_recordingFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << QStringLiteral("Cannot write ") + m_recordingFile->fileName();
        finishRecording(false);
        return;
    }
    m_recordingLastData.start();
    m_recordingIdleTimer->start(m_options.downloadIdleMs);
    sendKeyword(m_recordingSocket, QByteArrayLiteral("SENDRAWDATABACK:") + entry.toLatin1());
}

bool Network::writeRecording(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    // Raw bytes whatever the output type: recordings are binary logs.
    if (m_recordingFile && m_recordingFile->write(bytes) == bytes.size())
        return true;
    qWarning().noquote() << QStringLiteral("Cannot write ") +
                                (m_recordingFile ? m_recordingFile->fileName() : QString());
    finishRecording(false);
    return false;
}

void Network::read_Response_KORTUModule_for_RawDataExchange()
{
    if (!m_recordingActive) {
        m_recordingSocket->readAll();
        return;
    }
    if (m_recordingEndTimer->isActive())
        m_recordingEndTimer->stop();
    m_recordingLastData.start();  // the idle timer looks at this when it fires
    while (m_recordingActive && m_recordingSocket->bytesAvailable() > 0) {
        if (!writeRecording(m_recordingStream.feed(m_recordingSocket->read(kReadBytes))))
            return;
    }
    // The end word counts once nothing follows it: the server waits for the
    // next request after it, while the same bytes inside a log are followed by
    // more of the log.
    if (m_recordingActive && m_recordingStream.endsWithWord())
        m_recordingEndTimer->start(m_options.endWordQuietMs);
}

void Network::timeout_RawDataFileEnd()
{
    if (!m_recordingActive)
        return;
    if (m_recordingSocket->bytesAvailable() > 0) {
        read_Response_KORTUModule_for_RawDataExchange();
        return;
    }
    if (m_recordingStream.endsWithWord())
        completeRecordingFile();
}

void Network::completeRecordingFile()
{
    m_recordingStream.reset();  // the end word is not part of the file
    m_recordingFile->close();
    m_recordingFile.reset();
    ++m_recordingIndex;
    slotSendPercentageRawExchange(double(m_recordingIndex) / double(m_recordingList.size()));
    if (m_recordingIndex < m_recordingList.size())
        requestRecording();
    else
        finishRecording(true);
}

void Network::recordingLinkEnded()
{
    // Bytes that arrived before the link ended are still the file's.
    while (m_recordingActive && m_recordingSocket->bytesAvailable() > 0) {
        if (!writeRecording(m_recordingStream.feed(m_recordingSocket->readAll())))
            return;
    }
    if (!m_recordingActive)
        return;
    if (m_recordingStream.endsWithWord()) {
        completeRecordingFile();
        if (!m_recordingActive)
            return;  // that was the last file
    } else {
        writeRecording(m_recordingStream.takeHeld());
    }
    finishRecording(false);
}

void Network::timeout_RawDataExchange()
{
    if (!m_recordingActive)
        return;
    // Restarting the timer for every arrival would cost more than the data;
    // it fires once per bound and checks how long the link has been quiet.
    const qint64 quietMs = m_recordingLastData.elapsed();
    if (quietMs < m_options.downloadIdleMs) {
        m_recordingIdleTimer->start(int(m_options.downloadIdleMs - quietMs));
        return;
    }
    qWarning().noquote() << QStringLiteral("Recording download: no data for %1 ms, giving up")
                                .arg(m_options.downloadIdleMs);
    writeRecording(m_recordingStream.takeHeld());
    finishRecording(false);
}

void Network::finishRecording(bool success)
{
    if (!m_recordingActive)
        return;  // reported once
    m_recordingActive = false;
    m_recordingIdleTimer->stop();
    m_recordingEndTimer->stop();
    if (m_recordingFile) {
        m_recordingFile->close();
        m_recordingFile.reset();
    }
    m_recordingSocket->abort();
    slotRawExchangeFinished(success);
}
