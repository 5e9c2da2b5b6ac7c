/*
 * Builds the tracking entries and orders them by receiver id, then channel, as a sorted vector
 * needs.
 */
#include "tracking.h"

#include "channel.h"
#include "modelbinding.h"

Tracking::Tracking(SolutionModel* model) : stdDevCode(qQNaN()), stdDevPhase(qQNaN()), stdDevDoppler(qQNaN())
{
    bindToModel(this, model);
}

Tracking::Tracking(quint8 rcvId_, Channel* channel_) : Tracking(nullptr)
{
    rcvId = rcvId_;
    channel = channel_;
}

bool Tracking::isValid() const { return channel && channel->isValid(); }

bool Tracking::operator<(const Tracking& o) const
{
    if (rcvId != o.rcvId)
        return rcvId < o.rcvId;
    // A missing channel sorts first; two missing ones rank as equal, so neither is dereferenced.
    if (!channel || !o.channel)
        return !channel && o.channel;
    return *channel < *o.channel;
}
