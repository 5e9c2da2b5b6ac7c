// Jobs of a positioning run: start and attach, recording download, station
// calibration.

#include "worker.h"

void Worker::thread_TUK_attaching()
{
    emit finished();
}

void Worker::thread_DataExchange()
{
    emit finished();
}

void Worker::process_RTCM_Calibration()
{
    emit finished();
}
