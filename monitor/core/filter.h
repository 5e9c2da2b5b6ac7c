/*
 * Keeps a filter's name, state and plot series and shows them to QML. The series live in
 * seriesLists, one vector per Parameter bit; C++ code reaches them through series(), while QML
 * reads QVariantList copies that the property getters build through list(). The name is the key:
 * order, equality and validity depend on it alone. The filter deletes its track and its series,
 * but only points to the baseline and to the channels in the hints.
 */
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <vector>

#include "parameter.h"

class SolutionModel;
class Baseline;
class Channel;
class PlotBuffer;
class PositionBuffer;

// One estimation filter of a source, key name (valid when not empty).
class Filter : public QObject {
    Q_OBJECT
    Q_PROPERTY(Baseline* baselinePtr READ getBaselinePtr NOTIFY updated)
    Q_PROPERTY(uint parameterBitmask READ getParameterBitmask NOTIFY parameterBitmaskChanged)
    Q_PROPERTY(int currentIndexInComboBox READ getCurrentIndexInComboBox WRITE setCurrentIndexInComboBox
                   NOTIFY currentIndexInComboBoxChanged)
    Q_PROPERTY(QVariantList baseline READ getBaseline NOTIFY updated)
    Q_PROPERTY(QVariantList velocity READ getVelocity NOTIFY updated)
    Q_PROPERTY(QVariantList acceleration READ getAcceleration NOTIFY updated)
    Q_PROPERTY(QVariantList biasAccelerometer READ getBiasAccelerometer NOTIFY updated)
    Q_PROPERTY(QVariantList eulerAngles READ getEulerAngles NOTIFY updated)
    Q_PROPERTY(QVariantList angularRate READ getAngularRate NOTIFY updated)
    Q_PROPERTY(QVariantList biasGyroscope READ getBiasGyroscope NOTIFY updated)
    Q_PROPERTY(QVariantList troposphericZenithDelay READ getTroposphericZenithDelay NOTIFY updated)
    Q_PROPERTY(QVariantList ambiguity READ getAmbiguity NOTIFY updated)
    Q_PROPERTY(QVariantList phaseMultipath READ getPhaseMultipath NOTIFY updated)
    Q_PROPERTY(QVariantList codeMultipath READ getCodeMultipath NOTIFY updated)
    Q_PROPERTY(QVariantList codeResiduals READ getCodeResiduals NOTIFY updated)
    Q_PROPERTY(QVariantList phaseResiduals READ getPhaseResiduals NOTIFY updated)
    Q_PROPERTY(QVariantList dopplerResiduals READ getDopplerResiduals NOTIFY updated)
    Q_PROPERTY(QString name READ getName NOTIFY updated)

public:
    explicit Filter(SolutionModel* model = nullptr);
    explicit Filter(const QString& name);
    ~Filter() override;

    // Whether the filter keeps a series list for this Parameter.
    static bool carries(Parameter parameter);
    // The series list of a Parameter (empty for one the filter does not carry).
    std::vector<PlotBuffer*>& series(Parameter parameter);
    // For a parameter without a list this refers to a static empty vector, so callers can iterate
    // without a check.
    const std::vector<PlotBuffer*>& series(Parameter parameter) const;

    Baseline* getBaselinePtr() const { return baselinePtr; }
    uint getParameterBitmask() const { return parameterBitmask; }
    int getCurrentIndexInComboBox() const { return currentIndexInComboBox; }
    // Emits its signal only when the index changes, so a QML binding that writes the value back
    // comes to rest. Writing the field directly skips the signal.
    void setCurrentIndexInComboBox(int index);
    QString getName() const { return name; }
    // Null for a filter made from a name or without a model, so check before use.
    PositionBuffer* getPositionBuffer() const { return track; }
    double getHeading() const { return heading; }

    // Each read of one of these list properties builds a new QVariantList, so a loop in QML should
    // read it once and keep it.
    QVariantList getBaseline() const { return list(Parameter::Baseline); }
    QVariantList getVelocity() const { return list(Parameter::Velocity); }
    QVariantList getAcceleration() const { return list(Parameter::Acceleration); }
    QVariantList getBiasAccelerometer() const { return list(Parameter::AccelerationBias); }
    QVariantList getEulerAngles() const { return list(Parameter::EulerAngles); }
    QVariantList getAngularRate() const { return list(Parameter::AngularRate); }
    QVariantList getBiasGyroscope() const { return list(Parameter::GyroscopeBias); }
    QVariantList getTroposphericZenithDelay() const { return list(Parameter::TroposphericZenithDelay); }
    QVariantList getAmbiguity() const { return list(Parameter::Ambiguities); }
    QVariantList getPhaseMultipath() const { return list(Parameter::PhaseMultipath); }
    QVariantList getCodeMultipath() const { return list(Parameter::CodeMultipath); }
    QVariantList getCodeResiduals() const { return list(Parameter::CodeResiduals); }
    QVariantList getPhaseResiduals() const { return list(Parameter::PhaseResiduals); }
    QVariantList getDopplerResiduals() const { return list(Parameter::DopplerResiduals); }

    Q_INVOKABLE QStringList getProvidedParameters() const;
    Q_INVOKABLE QVariantList getPlotBuffer(const QString& stateName) const;
    Q_INVOKABLE bool getIsActive() const { return isActive; }

    bool isValid() const { return !name.isEmpty(); }
    bool operator<(const Filter& o) const { return name < o.name; }
    bool operator==(const Filter& o) const { return name == o.name; }
    // Takes the name only; mask, series and track stay with this object.
    void copyKey(const Filter& key) { name = key.name; }

    QString name;
    // One bit per provided parameter, which getProvidedParameters() turns into names; a set bit
    // does not imply that a series list exists.
    quint32 parameterBitmask = 0;
    bool isActive = false;
    Baseline* baselinePtr = nullptr;
    double heading = 0.0;
    int currentIndexInComboBox = 0;
    PositionBuffer* track = nullptr;  // owned

    // The decoder's memory of the previous epoch's residual entries, per list
    // and position: the next epoch usually repeats them, so their channel and
    // series are checked here before any search.
    struct ResidualHint {
        // A new entry has null pointers, so its zero ids alone do not stand for a found channel.
        quint8 gnssId = 0, svId = 0, frequency = 0;
        Channel* channel = nullptr;
        PlotBuffer* series[3] = {};  // by the list's bit slot
        quint32 recycledSeries = 0;  // the model's count when `series` were found
    };
    std::array<std::vector<ResidualHint>, 3> residualHints;

signals:
    void updated();
    // Separate from updated(), so a binding on the mask alone is not evaluated again with each
    // update of the series.
    void parameterBitmaskChanged();
    void currentIndexInComboBoxChanged();

private:
    QVariantList list(Parameter parameter) const;
    // Slots 10 to 17 stay empty because carries() refuses their bits. Index 23 (0x800000) is the
    // last, so a higher Parameter bit would need a larger array as well as a wider range in
    // carries().
    std::array<std::vector<PlotBuffer*>, 24> seriesLists;  // index = log2 of the bit
};
