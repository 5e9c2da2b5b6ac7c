/*
 * Runs a KML export on a Worker and turns the worker's signals into this item's own signals and
 * properties. read_TUKSolution gives the job and the finished handler the same result object; the
 * handler copies the outcome into the members and only then emits kmlFileCreated, so a page
 * reading the properties on that signal sees the new values. The line count has to arrive before
 * the progress, which is divided by it.
 */
#include "tuktokml.h"

#include "kmlconversion.h"
#include "worker.h"

#include <QDebug>

#include <climits>
#include <memory>

namespace
{

// Each branch ends with a line feed, as the text is written straight to a console.
QString resultText(const KmlConversionResult &r)
{
    const QString created = QStringLiteral("Zelvo RTK Position- and Attitude Solution as KML-File is created! ");
    const QString failed = QStringLiteral("Zelvo RTK Position- and Attitude Solution as KML-File couldn't be created! ");
    switch (r.problem) {
    case KmlProblem::None:
        return created + (r.pathPoints == 1 ? QStringLiteral("It holds 1 position.\n")
                                            : QStringLiteral("It holds %1 positions.\n").arg(r.pathPoints));
    case KmlProblem::LogMissing:
        return failed + QStringLiteral("The solution log is missing.\n");
    case KmlProblem::LogEmpty:
        return failed + QStringLiteral("The solution log is empty.\n");
    case KmlProblem::NoPosition:
        return failed + QStringLiteral("The solution log holds no position to export.\n");
    // These causes have no fixed sentence; they leave the switch and get the text in r.error
    // appended.
    case KmlProblem::ReadFailed:
    case KmlProblem::WriteFailed:
    case KmlProblem::Stopped:
        break;
    }
    return failed + r.error + QLatin1Char('\n');
}

} // namespace

TUKtoKML::TUKtoKML(QQuickItem *parent) : QQuickItem(parent) {}

void TUKtoKML::read_TUKSolution(QString timestamp, int output_option, QString currentUpdateRate_as_text)
{
    // Other options start no job and emit nothing, so a caller must not wait for kmlFileCreated
    // then.
    if (output_option != 0)
        return;
    QVariantHash inputs;
    inputs.insert(QStringLiteral("timestamp"), timestamp);
    inputs.insert(QStringLiteral("update_rate"), currentUpdateRate_as_text);
    // Per job, so that overlapping exports report their own outcome. The job
    // fills it on its thread before it finishes; the queued finished signal
    // hands it over.
    auto result = std::make_shared<KmlConversionResult>();
    result->problem = KmlProblem::ReadFailed; // a job that ends without a word failed
    // resultText appends this for ReadFailed, so even a job that never touches the result yields a
    // full sentence.
    result->error = QStringLiteral("KML export failed");
    inputs.insert(QLatin1String(Worker::kJobProperty), QVariant::fromValue(kmlexport::job(result)));
    // The lambda makes the connections for this job's worker. Passing this as their context drops
    // them when the item is destroyed, so no handler runs on a dead item.
    Worker::start(&Worker::process_UBX_to_KML, inputs, [this, result](Worker *worker) {
        connect(worker, &Worker::gotLineCount, this, &TUKtoKML::emitLineCountToQML);
        connect(worker, &Worker::currentlyProcLines, this, &TUKtoKML::emitCurrentlyProcLines);
        connect(worker, &Worker::error, this, [this](const QString &err) {
            emit kmlFileFailed(err.isEmpty() ? QStringLiteral("KML export failed") : err);
        });
        connect(worker, &Worker::finished, this, [this, result] {
            m_succeeded = result->ok;
            // The count is wider than the int property and is capped at INT_MAX instead of
            // wrapping.
            m_positions = result->ok ? int(qMin<qint64>(result->pathPoints, INT_MAX)) : 0;
            m_resultText = resultText(*result);
            emitSignalToQML();
        });
    });
}

// Returns the last non-empty path segment: "/data/run1/" gives "run1", and an empty text gives an
// empty one.
QString TUKtoKML::getsourcefile(QString source)
{
    const QStringList parts = source.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    m_sourceFile = parts.isEmpty() ? QString() : parts.last();
    return m_sourceFile;
}

void TUKtoKML::setSource(QUrl source)
{
    // Setting the same value again emits nothing, which keeps bindings from looping.
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged(m_source);
}

void TUKtoKML::setFolder(QUrl folder)
{
    if (m_folder == folder)
        return;
    m_folder = folder;
    emit folderChanged(m_folder);
}

void TUKtoKML::emitLineCountToQML(int line_count_KML)
{
    // Stored before the signal, since the signal also notifies the property that reads it.
    m_lineCount = line_count_KML;
    emit sendCompleteLineCount(line_count_KML);
}

void TUKtoKML::emitCurrentlyProcLines(int current_line_count_KML)
{
    // A fraction, not a percentage: 50 of 200 lines gives 0.25. Without a known line count it
    // stays 0, which avoids dividing by zero.
    m_percentage = m_lineCount > 0 ? float(current_line_count_KML) / float(m_lineCount) : 0.0f;
    emit sendCurrentPercentageKML(m_percentage);
}

// Called for failed exports too, from the finished handler.
void TUKtoKML::emitSignalToQML()
{
    qDebug() << "kmlFileCreated!!";
    emit kmlFileCreated();
}
