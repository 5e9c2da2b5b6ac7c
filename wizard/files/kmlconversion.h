#pragma once
// Conversion of a recorded solution log into the KML export, as a plain
// function (testable without threads) and as the job that a Worker runs.

#include <QString>

#include <functional>
#include <memory>

#include "kmlscan.h"
#include "worker.h"

// Why no document was written.
enum class KmlProblem {
    None,
    LogMissing,
    LogEmpty,
    NoPosition, // the log holds no epoch that the export takes
    ReadFailed,
    WriteFailed,
    Stopped, // the conversion threw (no memory, no thread); the job catches it
};

struct KmlConversionResult {
    bool ok = false;
    KmlProblem problem = KmlProblem::None;
    QString error; // why it failed; empty on success
    qint64 pathPoints = 0;
    int pathParts = 0;
    qint64 markers = 0;
};

struct KmlProgressCallbacks {
    std::function<void(int total)> total;         // once, before the first pass
    std::function<void(int processed)> processed; // throttled, see below
};

// Two passes over `inputPath` (path, then markers) into `outputPath`.
// Progress runs in units of blocks read: `total` is twice the per-pass count,
// `processed` rises to it, at most once per percent and at least once at the
// end of each pass. The output is replaced only when the whole document was
// written: a log that is missing, empty or holds no position gives none.
KmlConversionResult convertSolutionLogToKml(const QString &inputPath, const QString &outputPath,
                                            double rateHz, const KmlProgressCallbacks &progress = {},
                                            qint64 blockBytes = KmlFrameScanner::kDefaultBlockBytes);

namespace kmlexport
{

constexpr char kInputName[] = "TUK_solution.bin";
constexpr char kOutputName[] = "TUKinKML_solution.kml";

// A run folder name must stay below "output_data": one plain name.
bool isPlainName(const QString &name);

// The job body for Worker::process_UBX_to_KML: reads "timestamp" and
// "update_rate", converts the run folder's log next to itself, emits gotLineCount / currentlyProcLines, and
// error(reason) when the export failed. The outcome goes to `result` (when
// given) before the job ends. `blockBytes` is for tests.
Worker::Job job(std::shared_ptr<KmlConversionResult> result = {},
                qint64 blockBytes = KmlFrameScanner::kDefaultBlockBytes);

} // namespace kmlexport
