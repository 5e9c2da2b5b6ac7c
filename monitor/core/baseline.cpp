/*
 * Orders baselines by receiver ids, matches satellites against the stored references and hands the
 * first series of each barometer list to the pages.
 */
#include "baseline.h"

#include "modelbinding.h"
#include "plotBuffer.h"
#include "receiver.h"
#include "satellite.h"

Baseline::Baseline(SolutionModel* model)
    : aprioriBaseline(3, qQNaN()), stdDevBaseline(3, qQNaN()), aprioriLength(qQNaN()), stdDevLength(qQNaN())
{
    bindToModel(this, model);
}

Baseline::Baseline(Receiver* head_, Receiver* tail_) : Baseline(nullptr)
{
    head = head_;
    tail = tail_;
}

Baseline::~Baseline()
{
    for (auto& list : baroSeries)
        PlotBuffer::deleteBuffer(list);
}

namespace {
// A missing receiver counts as id -1, so keys with a null end can still be compared.
int idOf(const Receiver* r) { return r ? r->rcvId : -1; }
bool sameSatellite(const Satellite* a, const Satellite* b) { return a && b && *a == *b; }
}  // namespace

bool Baseline::operator<(const Baseline& o) const
{
    // Head 5 sorts before head 2; the tail decides only between equal heads.
    if (idOf(head) != idOf(o.head))
        return idOf(head) > idOf(o.head);
    return idOf(tail) > idOf(o.tail);
}

bool Baseline::operator==(const Baseline& o) const { return idOf(head) == idOf(o.head) && idOf(tail) == idOf(o.tail); }

bool Baseline::isRefSat(Satellite* satellite) const
{
    return sameSatellite(satellite, refSat) || sameSatellite(satellite, gloRefSat);
}

bool Baseline::isUnlSat(Satellite* satellite) const { return sameSatellite(satellite, unlSat); }

QVariantList Baseline::getBaroData() const
{
    QVariantList list;
    for (const auto& series : baroSeries) {
        // Empty lists leave no gap: with only Bias filled, its series sits at index 0, so
        // positions in the result do not follow BaroList.
        if (!series.empty())
            list.append(QVariant::fromValue(static_cast<QObject*>(series.front())));
    }
    return list;
}

bool Baseline::isRtk() const { return (head && head->isRef()) || (tail && tail->isRef()); }
