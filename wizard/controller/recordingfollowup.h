#pragma once
// What follows a run's recording download: the KML export of its solution
// log. The export lives in a library above this one, so the program hands it
// in. While the page that asked for the download is there, the end goes to
// its controller and the page makes the KML, with its progress and message;
// once it has gone, the KML is made here all the same.

#include <QString>

#include <functional>

class Network;
class Worker;

namespace RecordingFollowUp {

struct Run {
    QString name;        // the run's folder below "output_data"
    int outputType = 0;  // only the binary output (0) has a KML export
    QString rateText;    // the run's solution rate as the page gives it ("5", "55", "105")
};

// Makes the KML of `run`'s solution log; called on the GUI thread.
using Handler = std::function<void(const Run &run)>;
void setHandler(Handler handler);

// Hands the end of `job`, a run's download, to `controller` while that
// exists; once it has gone, to downloadEndedWithoutPage().
void relayEnd(Worker *job, Network *controller, const Run &run);

// A run's download ended with nobody left to follow it up: the handler makes
// the KML when the run's solution log came whole.
void downloadEndedWithoutPage(const Run &run);

}  // namespace RecordingFollowUp
