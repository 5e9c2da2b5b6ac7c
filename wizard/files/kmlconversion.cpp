#include "kmlconversion.h"

#include "kmldocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(lcKml, "zelvo.kml")

namespace
{

constexpr double kLowestFloat = -3.4028234663852886e38;

// Why a position cannot go into the document, or nullptr when it can.
const char *positionFault(double latitude, double longitude, double height)
{
    if (std::isinf(latitude) || std::isinf(longitude) || std::isinf(height))
        return "qIsInf";
    if (std::isnan(latitude) || std::isnan(longitude) || std::isnan(height))
        return "qIsNaN";
    if (latitude < kLowestFloat || longitude < kLowestFloat || height < kLowestFloat)
        return "float-Limit";
    return nullptr;
}

void logSkipped(const char *fault, int pass, const KmlSolutionFields &f)
{
    qCDebug(lcKml).noquote()
        << QStringLiteral("Mistake in Conversation (%1) (PART%2):").arg(QLatin1String(fault)).arg(pass)
        << f.longitude << f.latitude << f.height;
}

// Progress over two passes, in units of blocks. The GUI only needs a percent,
// so emissions are held to one per percent plus one at the end of each pass.
class Progress
{
public:
    Progress(const KmlProgressCallbacks &callbacks, qint64 fileBytes, qint64 blockBytes)
        : m_callbacks(callbacks), m_unitBytes(blockBytes)
    {
        // Every block read plus the final read that finds the end.
        while ((fileBytes / m_unitBytes + 2) * 2 > INT_MAX)
            m_unitBytes *= 2;
        m_perPass = (fileBytes + m_unitBytes - 1) / m_unitBytes + 1;
        if (m_callbacks.total)
            m_callbacks.total(int(2 * m_perPass));
    }

    void at(int pass, qint64 position)
    {
        const qint64 units = qMin((position + m_unitBytes - 1) / m_unitBytes, m_perPass - 1);
        report(pass * m_perPass + units, false);
    }
    void endOfPass(int pass) { report((pass + 1) * m_perPass, true); }

private:
    void report(qint64 processed, bool always)
    {
        if (processed <= m_lastProcessed)
            return;
        const qint64 percent = processed * 100 / (2 * m_perPass);
        if (!always && percent <= m_lastPercent)
            return;
        m_lastPercent = percent;
        m_lastProcessed = processed;
        if (m_callbacks.processed)
            m_callbacks.processed(int(processed));
    }

    const KmlProgressCallbacks &m_callbacks;
    qint64 m_unitBytes;
    qint64 m_perPass = 1;
    qint64 m_lastPercent = -1;
    qint64 m_lastProcessed = 0;
};

KmlConversionResult failure(KmlProblem problem, const QString &why)
{
    KmlConversionResult r;
    r.problem = problem;
    r.error = why;
    return r;
}

} // namespace

KmlConversionResult convertSolutionLogToKml(const QString &inputPath, const QString &outputPath,
                                            double rateHz, const KmlProgressCallbacks &progressCallbacks,
                                            qint64 blockBytes)
{
    if (!QFileInfo::exists(inputPath)) {
        qWarning().noquote() << "File does not exist:" << inputPath;
        return failure(KmlProblem::LogMissing, QStringLiteral("File does not exist: ") + inputPath);
    }
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly))
        return failure(KmlProblem::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(inputPath, input.errorString()));
    const qint64 size = input.size();
    // A run that recorded nothing: there is nothing to show on a map.
    if (size == 0)
        return failure(KmlProblem::LogEmpty, QStringLiteral("Empty solution log: ") + inputPath);
    KmlDocumentWriter doc(outputPath);
    if (!doc.open())
        return failure(KmlProblem::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(outputPath, doc.errorString()));

    KmlFrameScanner scanner(input, size, blockBytes);
    Progress progress(progressCallbacks, size, qMax<qint64>(blockBytes, 16));
    KmlSelector selector(rateHz);

    // Pass 1 writes the path, pass 2 the markers; the selection runs on across both.
    const auto pass = [&](int number) {
        const bool ok = scanner.scan(
            [&](const uchar *payload, int) {
                const KmlSolutionFields f = KmlSolutionFields::read(payload);
                if (!selector.select(f.status))
                    return;
                if (const char *fault = positionFault(f.latitude, f.longitude, f.height))
                    logSkipped(fault, number, f);
                else if (number == 1)
                    doc.writePathPoint(f.longitude, f.latitude, f.height);
                else
                    doc.writeMarker(f);
            },
            [&](qint64 position) { progress.at(number - 1, position); });
        progress.endOfPass(number - 1);
        return ok;
    };
    doc.writeHead();
    bool read = pass(1);
    doc.writeMarkersStart();
    read = read && pass(2);

    // Failures discard the save file uncommitted: an older output stays.
    if (!read)
        return failure(KmlProblem::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(inputPath, input.errorString()));
    qCDebug(lcKml) << "Processing UBX to KML: finished...";
    // A document without a path would read as an export of nothing.
    if (doc.pointCount() == 0)
        return failure(KmlProblem::NoPosition, QStringLiteral("No position to export in ") + inputPath);
    doc.writeTail();
    if (!doc.commit())
        return failure(KmlProblem::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(outputPath, doc.errorString()));

    KmlConversionResult r;
    r.ok = true;
    r.pathPoints = doc.pointCount();
    r.pathParts = doc.partCount();
    r.markers = doc.markerCount();
    return r;
}
