#include "tuktokml.h"

#include "kmlconversion.h"
#include "worker.h"

#include <QDebug>

#include <memory>

TUKtoKML::TUKtoKML(QQuickItem *parent) : QQuickItem(parent) {}

void TUKtoKML::read_TUKSolution(QString timestamp, int output_option, QString currentUpdateRate_as_text)
{
    if (output_option != 0)
        return;
    QVariantHash inputs;
    inputs.insert(QStringLiteral("timestamp"), timestamp);
    inputs.insert(QStringLiteral("update_rate"), currentUpdateRate_as_text);
    inputs.insert(QLatin1String(Worker::kJobProperty), QVariant::fromValue(kmlexport::job()));
    Worker::start(&Worker::process_UBX_to_KML, inputs, [this](Worker *worker) {
        // Per job, so that overlapping exports report their own outcome.
        auto error = std::make_shared<QString>();
        connect(worker, &Worker::gotLineCount, this, &TUKtoKML::emitLineCountToQML);
        connect(worker, &Worker::currentlyProcLines, this, &TUKtoKML::emitCurrentlyProcLines);
        connect(worker, &Worker::error, this, [this, error](const QString &err) {
            *error = err.isEmpty() ? QStringLiteral("KML export failed") : err;
            emit kmlFileFailed(*error);
        });
        connect(worker, &Worker::finished, this, [this, error] {
            m_succeeded = error->isEmpty();
            emitSignalToQML();
        });
    });
}

QString TUKtoKML::getsourcefile(QString source)
{
    const QStringList parts = source.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    m_sourceFile = parts.isEmpty() ? QString() : parts.last();
    return m_sourceFile;
}

void TUKtoKML::setSource(QUrl source)
{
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
    m_lineCount = line_count_KML;
    emit sendCompleteLineCount(line_count_KML);
}

void TUKtoKML::emitCurrentlyProcLines(int current_line_count_KML)
{
    m_percentage = m_lineCount > 0 ? float(current_line_count_KML) / float(m_lineCount) : 0.0f;
    emit sendCurrentPercentageKML(m_percentage);
}

void TUKtoKML::emitSignalToQML()
{
    qDebug() << "kmlFileCreated!!";
    emit kmlFileCreated();
}
