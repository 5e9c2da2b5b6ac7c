/*
 * Builds a receiver with NaN geometry, frees the trackings and odometer series it owns, and packs
 * its lists into variants for QML.
 */
#include "receiver.h"

#include "globals.h"
#include "modelbinding.h"
#include "plotBuffer.h"
#include "tracking.h"

Receiver::Receiver(SolutionModel* model)
    : posBody(3, qQNaN()), posGeo(3, qQNaN()), misalignBody(3, qQNaN()), bufferStatus(5, 0.0)
{
    bindToModel(this, model);
}

Receiver::Receiver(quint8 rcvId_) : Receiver(nullptr) { rcvId = rcvId_; }

Receiver::~Receiver()
{
    for (Tracking* t : trackings)
        delete t;
    for (auto& list : odoSeries)
        PlotBuffer::deleteBuffer(list);
}

QVariantList Receiver::getTrackingList() const { return Globals::toQVariantList(trackings); }

QPointF Receiver::getLatLon() const { return QPointF(posGeo.value(0, qQNaN()), posGeo.value(1, qQNaN())); }

QVariantList Receiver::getOdoData() const
{
    QVariantList list;
    // Lists still without a series are left out, so a position in the result matches OdoList only
    // when no earlier list is empty.
    for (const auto& series : odoSeries) {
        if (!series.empty())
            list.append(QVariant::fromValue(static_cast<QObject*>(series.front())));
    }
    return list;
}
