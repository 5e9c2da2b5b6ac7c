/*
 * Maps a satellite's direction to the sky plot and finds its tracking by receiver and frequency.
 */
#include "satellite.h"

#include <cmath>

#include "channel.h"
#include "modelbinding.h"
#include "tracking.h"

Satellite::Satellite(SolutionModel* model) : azimuth(qQNaN()), elevation(qQNaN()) { bindToModel(this, model); }

Satellite::Satellite(quint8 gnssId_, quint8 svId_) : Satellite(nullptr)
{
    gnssId = gnssId_;
    svId = svId_;
}

bool Satellite::hasValidPos() const { return !std::isnan(elevation) && !std::isnan(azimuth); }

QPointF Satellite::skyplotCoordinate() const
{
    // The zenith gives r = 0 and the centre (0.5, 0.5), the horizon r = 1; azimuth 90 at elevation
    // 0 lands on (1, 0.5), the right edge.
    const double r = (90.0 - elevation) / 90.0;
    const double az = azimuth * M_PI / 180.0;
    return QPointF(0.5 * (1.0 + r * std::sin(az)), 0.5 * (1.0 - r * std::cos(az)));
}

Tracking* Satellite::getTracking(int rcvId, int frequency) const
{
    for (Tracking* t : trackings) {
        if (t->rcvId == rcvId && t->channel && t->channel->frequency == frequency)
            return t;
    }
    return nullptr;
}
