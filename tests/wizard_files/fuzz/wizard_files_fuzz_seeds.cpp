// wizard_files_fuzz_seeds TARGET DIR: empties DIR and writes the starting
// inputs of one target: solution logs built by the stream builder for
// kml_fuzzer, option files as the wizard writes them for option_reader_fuzzer.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "optionfile.h"
#include "solution_stream.h"

namespace {

using Seeds = std::vector<std::pair<QString, QByteArray>>;

// Each seed stresses a different part of the frame walk: back-to-back frames, a mixed recording,
// frames among junk, and a valid frame that selects nothing. All are built from fixed values, so
// the set does not depend on the time of the run.
Seeds kmlSeeds()
{
    using namespace solstream;
    Seeds out;
    SceneOptions scene;
    // Bits 1 and 3 select path points and markers.
    scene.status = 0x1800 | 0x600 | 0x0A;
    QByteArray run;
    for (int i = 0; i < 4; ++i)
        run += solutionFrame(makeEpoch(scene, i, 5.0));
    out.emplace_back("epochs", run);

    RecordingOptions rec;
    rec.scene = scene;
    rec.scene.track = TrackShape::Circle;
    rec.durationS = 0.6;
    rec.rateHz = 5.0;
    rec.withBaroOdo = true;
    out.emplace_back("recording", recording(rec));

    SolutionEpoch far = makeEpoch(scene, 0, 5.0);
    // The junk opens with a solution header claiming 0xFFFF, or 65535, payload bytes, far more
    // than the log holds, directly before a real frame. The later run of 33 bytes repeats the
    // first sync byte, so a search for a header meets many false starts before the next true one.
    out.emplace_back("junk-between", QByteArray("\xB5\x62\x02\xE0\xFF\xFF", 6) + solutionFrame(far) +
                                         QByteArray(33, '\xB5') + baroFrame(makeBaroEpoch(scene, 1, 5.0)) +
                                         solutionFrame(makeEpoch(scene, 2, 5.0)));
    // With the status cleared, the frame is still well formed but asks for neither a path point
    // nor a marker.
    scene.status = 0;
    out.emplace_back("unselected", solutionFrame(makeEpoch(scene, 0, 5.0)));
    return out;
}

// Lets OptionFile write the ordinary seeds, so they follow its current format without upkeep here;
// the last one is written by hand for content a writer would not produce.
Seeds optionSeeds()
{
    Seeds out;
    // A fixed time keeps the seed bytes the same from run to run.
    const QString stamp = OptionFile::runStamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    OptionFile::Live live;
    live.antennas = 3;
    live.history = QStringList{"user:pw=x@caster.example:2101/MP", OptionFile::builtInExamplePath()};
    live.antenna[1] = {12.5, -3, 100};
    live.imu = {1, 2, 3};
    live.odoFront = {-40, 0, 5};
    live.customerCode = "C0DE";
    live.updateRate = "55";
    live.can = true;
    live.odometry = true;
    live.roverStreams = QStringList{"serial://ttyACM0:115200"};
    live.correctionStream = "ntrip://user:pw@caster.example:2101/MP";
    live.lowLatency = true;
    out.emplace_back("default", OptionFile::defaultContent().toUtf8());
    out.emplace_back("live", OptionFile::liveContent(live, stamp, false).toUtf8());
    OptionFile::PostProc post;
    post.inputs = QStringList{"/data/rover1.ubx", "/data/can.log", "/data/base.rtcm"};
    out.emplace_back("post", OptionFile::postProcContent(post, stamp).toUtf8());
    OptionFile::Calibration calibration;
    calibration.customerCode = "C0DE";
    calibration.history = live.history;
    out.emplace_back("calibration", OptionFile::calibrationContent(calibration, stamp).toUtf8());
    // The explicit length is needed because the text contains a NUL, at which a plain C string
    // would end. The lines also mix CRLF with LF, include 0xFF, which is not valid UTF-8, and hold
    // 1e400, which is beyond the range of a double.
    out.emplace_back("nul-crlf-latin1", QByteArray("TUK-imu1_pos_body = 0.1,\0 0.2 ,0.3\r\n"
                                                   "# inpstr4-path =a=b\xff\r\nENABLE_CAN=1\n"
                                                   "TUK-rcv2_pos_body=1e400,-0,nan # x",
                                                   99));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A wrong argument count leaves the target empty, which then fails the name check below; one
    // usage message thus serves both mistakes, and argv[2] is not touched before the count is
    // known to be right.
    const QString target = argc == 3 ? QString::fromLatin1(argv[1]) : QString();
    if (target != "kml_fuzzer" && target != "option_reader_fuzzer") {
        std::fprintf(stderr, "usage: wizard_files_fuzz_seeds kml_fuzzer|option_reader_fuzzer DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[2]));
    // Inputs the last run added go too, so every run starts from the same set.
    if ((dir.exists() && !dir.removeRecursively()) || !dir.mkpath(".")) {
        std::fprintf(stderr, "wizard_files_fuzz_seeds: cannot empty %s\n", argv[2]);
        return 1;
    }
    const Seeds inputs = target == "kml_fuzzer" ? kmlSeeds() : optionSeeds();
    qint64 total = 0;
    for (const auto &[name, bytes] : inputs) {
        QSaveFile file(dir.filePath(name));
        // An empty seed is treated as an error too. QSaveFile puts the file under its final name
        // only on commit(), so a failed write leaves no partial seed behind.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            std::fprintf(stderr, "wizard_files_fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        total += bytes.size();
    }
    std::printf("wizard_files_fuzz_seeds: %d inputs, %lld bytes in %s\n", int(inputs.size()), total, argv[2]);
    return 0;
}
