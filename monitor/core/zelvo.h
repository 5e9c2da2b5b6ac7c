#pragma once
// The monitor's solution model: sources, receivers, satellites, channels,
// trackings, baselines, filters, their series and tracks.
#include "baseline.h"
#include "channel.h"
#include "filter.h"
#include "globals.h"
#include "gpstime.h"
#include "parameter.h"
#include "plotBuffer.h"
#include "positionBuffer.h"
#include "receiver.h"
#include "satellite.h"
#include "solutionmodel.h"
#include "tracking.h"
#include "tuk.h"
#include "ubxdecoder.h"
