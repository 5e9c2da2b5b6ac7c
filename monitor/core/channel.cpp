/*
 * Checks channels for validity and orders them by frequency first, then by satellite.
 */
#include "channel.h"

#include "modelbinding.h"
#include "satellite.h"

Channel::Channel(SolutionModel* model) { bindToModel(this, model); }

Channel::Channel(Satellite* satellite_, quint8 frequency_) : Channel(nullptr)
{
    satellite = satellite_;
    frequency = frequency_;
}

bool Channel::isValid() const { return satellite && satellite->isValid() && frequency != 255; }

bool Channel::operator<(const Channel& o) const
{
    if (frequency != o.frequency)
        return frequency < o.frequency;
    // A channel without a satellite comes first within its frequency; two without one are
    // equivalent, which keeps the order strict.
    if (!satellite || !o.satellite)
        return !satellite && o.satellite;
    return *satellite < *o.satellite;
}
