#include "kmlconversion.h"

#include "datafolder.h"

#include <exception>

// The wizard's job around the conversion. It lives apart from the conversion
// so that a program that only converts does not take in the job frame.

namespace kmlexport
{

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

Worker::Job job(std::shared_ptr<KmlConversionResult> result, qint64 blockBytes)
{
    return [result, blockBytes](Worker &worker) {
        const auto fail = [&](const QString &why) {
            if (result) {
                result->ok = false;
                result->problem = KmlProblem::LogMissing;
                result->error = why;
            }
            emit worker.error(why);
        };
        const double rate = worker.property("update_rate").toDouble(); // 0 when not a number
        const QString timestamp = worker.property("timestamp").toString();
        if (!isPlainName(timestamp)) {
            fail(QStringLiteral("Not a run folder name: ") + timestamp);
            return;
        }
        const QString folder = DataFolder::runFolder(timestamp);
        if (folder.isEmpty()) {
            fail(QStringLiteral("No data folder"));
            return;
        }
        KmlProgressCallbacks progress;
        progress.total = [&worker](int n) { emit worker.gotLineCount(n); };
        progress.processed = [&worker](int k) { emit worker.currentlyProcLines(k); };
        KmlConversionResult r;
        // Out of memory, or no thread to be had: the export fails with its
        // reason, and the document in place stays as it was.
        try {
            r = convertSolutionLogToKml(folder + QLatin1Char('/') + QLatin1String(kInputName),
                                        folder + QLatin1Char('/') + QLatin1String(kOutputName), rate,
                                        progress, blockBytes);
        } catch (const std::exception &e) {
            r = KmlConversionResult();
            r.problem = KmlProblem::Stopped;
            r.error = QStringLiteral("KML export stopped: ") + QString::fromLocal8Bit(e.what());
        }
        if (result)
            *result = r;
        if (!r.ok)
            emit worker.error(r.error);
    };
}

} // namespace kmlexport
