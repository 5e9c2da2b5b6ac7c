/*
 * Maps Parameter bits to lists of plot series and serves them to QML by bit or by display name.
 * carries() decides which bits have a list, series() picks it through Globals::nameIndex() and
 * list() converts it. The names from getProvidedParameters() can be passed back to
 * getPlotBuffer(), as both use the table in Globals.
 */
#include "filter.h"

#include "globals.h"
#include "modelbinding.h"
#include "plotBuffer.h"
#include "positionBuffer.h"

Filter::Filter(SolutionModel* model) : track(model ? new PositionBuffer : nullptr) { bindToModel(this, model); }

Filter::Filter(const QString& name_) : Filter(nullptr) { name = name_; }

Filter::~Filter()
{
    delete track;
    for (auto& list : seriesLists)
        PlotBuffer::deleteBuffer(list);
}

bool Filter::carries(Parameter parameter)
{
    const quint32 bit = toBits(parameter);
    // Slots 0 to 9 and 18 to 23 have lists; 0x400 (slot 10) to 0x20000 (slot 17) do not.
    return Globals::nameIndex(bit) >= 0 && ((bit >= 0x1 && bit <= 0x200) || (bit >= 0x40000 && bit <= 0x800000));
}

std::vector<PlotBuffer*>& Filter::series(Parameter parameter)
{
    static std::vector<PlotBuffer*> none;
    // This list is shared by all filters, so anything a caller added to it is dropped on the next
    // call.
    none.clear();
    return carries(parameter) ? seriesLists[size_t(Globals::nameIndex(parameter))] : none;
}

const std::vector<PlotBuffer*>& Filter::series(Parameter parameter) const
{
    static const std::vector<PlotBuffer*> none;
    return carries(parameter) ? seriesLists[size_t(Globals::nameIndex(parameter))] : none;
}

void Filter::setCurrentIndexInComboBox(int index)
{
    if (currentIndexInComboBox == index)
        return;
    currentIndexInComboBox = index;
    emit currentIndexInComboBoxChanged();
}

QVariantList Filter::list(Parameter parameter) const { return Globals::toQVariantList(series(parameter)); }

QStringList Filter::getProvidedParameters() const
{
    QStringList names;
    const quint32 firstShown[] = {toBits(Parameter::PhaseResiduals), toBits(Parameter::CodeResiduals),
                                  toBits(Parameter::DopplerResiduals)};
    for (quint32 bit : firstShown) {
        if (parameterBitmask & bit)
            names.append(Globals::parameterName(Parameter(bit)));
    }
    // The loop can stop at 0x200000 because the two higher bits, the code and Doppler residuals,
    // were handled above.
    for (quint32 bit = 0x1; bit <= 0x200000; bit <<= 1) {
        if (bit == firstShown[0] || bit == firstShown[1] || bit == firstShown[2])
            continue;
        if (parameterBitmask & bit)
            names.append(Globals::parameterName(Parameter(bit)));
    }
    return names;
}

QVariantList Filter::getPlotBuffer(const QString& stateName) const
{
    for (int i = 0; i < Globals::numParameters; ++i) {
        const Parameter p = Parameter(1u << i);
        // A parameter can be provided yet have no list, as with "Accuracy" (slot 10); the result
        // is then empty.
        if (Globals::parameterNames.value(i) == stateName && carries(p))
            return list(p);
    }
    return QVariantList();
}
