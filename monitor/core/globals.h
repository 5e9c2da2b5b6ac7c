/*
 * Gives C++ and QML one shared set of constants and lookup tables. The data is static, so C++
 * reads it without an object, while a Globals object wraps it in properties and invokable methods
 * for QML. An id or parameter bit is first turned into a table index, and isKnownGnssId and
 * nameIndex tell whether it has one. Two static templates carry object lists between QVariantList
 * and typed pointer vectors.
 */
#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <vector>

#include "parameter.h"

// The monitor's constants, name tables, colour tables and the one number
// formatter every value text goes through (QML context property "globals").
class Globals : public QObject {
    Q_OBJECT
    Q_PROPERTY(int gps READ getGps CONSTANT)
    Q_PROPERTY(int glonass READ getGlonass CONSTANT)
    Q_PROPERTY(int galileo READ getGalileo CONSTANT)
    Q_PROPERTY(int sbas READ getSbas CONSTANT)
    Q_PROPERTY(int beidou READ getBeidou CONSTANT)
    Q_PROPERTY(int reloadModusFree READ getReloadModusFree CONSTANT)
    Q_PROPERTY(int reloadModusTrack READ getReloadModusTrack CONSTANT)
    Q_PROPERTY(int reloadModusMatch READ getReloadModusMatch CONSTANT)
    Q_PROPERTY(int idxRefTukSol READ getIdxRefTukSol CONSTANT)
    Q_PROPERTY(QStringList gnssName READ getGnssName CONSTANT)
    Q_PROPERTY(QVariantList availGnss READ getAvailGnss CONSTANT)
    Q_PROPERTY(QVariantList plottedGnss READ getPlottedGnss WRITE setPlottedGnss NOTIFY plottedGnssChanged)

public:
    static constexpr double nominalDeltaT = 0.2;
    static constexpr int idxRefTukSol = 0;
    static constexpr double scalingHeadingIcon = 0.3;
    static constexpr double scalingRefStationIcon = 0.3;
    static constexpr int standardZoom = 19;
    static constexpr int reloadModusFree = 0;
    static constexpr int reloadModusTrack = 1;
    static constexpr int reloadModusMatch = 2;
    static constexpr int expectedNumberOfFilters = 8;
    static constexpr double reservedPositionBufferInterval = 3600.0;
    static constexpr double plotWindowS = 120.0;

    // The ids are single bits but also serve as table positions: beidou = 32 reads entry 31, the
    // last of numGnssNames, so a larger id needs longer tables as well.
    static constexpr int gps = 1;
    static constexpr int sbas = 2;
    static constexpr int glonass = 4;
    static constexpr int galileo = 8;
    static constexpr int beidou = 32;
    static constexpr int numGnssNames = 32;
    static constexpr int numParameters = 24;

    // These tables are filled during static initialisation, so a static initialiser in another
    // source file must not read them: it might run first and find them empty.
    static const QVector<QString> gnssName;  // index = GNSS id - 1
    static const QVector<int> availGnss;
    // One selection shared by all Globals objects, whereas plottedGnssChanged reaches only
    // listeners of the object that emits it.
    static QVector<bool> plottedGnss;        // index = GNSS id - 1
    static QVector<QString> parameterNames;  // index = log2 of the Parameter bit
    static const QStringList legendBodyFrame;
    static const QStringList legendNedFrame;
    static const QStringList legendEulerAngles;
    static const QStringList legendAbsPos;

    struct Colors {
        static const QVector<QColor> graphs;
        static const QColor mapBackgroundColor;
        static const QColor mapDarkGridColor;
        static const QColor mapBrightGridColor;
    };

    explicit Globals(QObject* parent = nullptr);

    // A GNSS id that indexes gnssName/plottedGnss (1 ... 32).
    static bool isKnownGnssId(int gnssId) { return gnssId >= 1 && gnssId <= numGnssNames; }

    // log2 of the bit; -1 for 0 or a bit outside the 24 Parameters.
    static int nameIndex(quint32 parameter);
    static int nameIndex(Parameter parameter) { return nameIndex(toBits(parameter)); }
    static QString parameterName(Parameter parameter);

    // The caller scales the value to the unit: Network::getDataRateString divides bytes per second
    // by 1000 before passing kB/s.
    static QString doubleToString(double value, int decimals, const QString& unit);
    static QString lastDoubleToString(const QVector<double>& values, int decimals, const QString& unit);
    static double norm(const QVector<double>& values);
    Q_INVOKABLE double norm(const QVariantList& plotBufferList) const;
    // The norm of the newest values as a value text ("n/a" when one is NaN).
    Q_INVOKABLE QString normString(const QVariantList& plotBufferList, int decimals, const QString& unit) const;

    // An entry that is not a T becomes a null pointer instead of being dropped, so positions still
    // match the list and callers must check for null. The pointers are borrowed; ownership does
    // not move.
    template <typename T>
    static void toStdVector(const QVariantList& list, std::vector<T*>& vector)
    {
        vector.clear();
        vector.reserve(size_t(list.size()));
        for (const QVariant& v : list)
            vector.push_back(qobject_cast<T*>(v.value<QObject*>()));
    }
    // The cast stores each element as QObject*, the type toStdVector reads back. T must be a
    // complete class derived from QObject where this is used.
    template <typename T>
    static QVariantList toQVariantList(const std::vector<T*>& vector)
    {
        QVariantList list;
        list.reserve(int(vector.size()));
        for (T* p : vector)
            list.append(QVariant::fromValue(static_cast<QObject*>(p)));
        return list;
    }

    // Q_PROPERTY READ entries need functions, so these getters pass on the constants above.
    int getGps() const { return gps; }
    int getGlonass() const { return glonass; }
    int getGalileo() const { return galileo; }
    int getSbas() const { return sbas; }
    int getBeidou() const { return beidou; }
    int getReloadModusFree() const { return reloadModusFree; }
    int getReloadModusTrack() const { return reloadModusTrack; }
    int getReloadModusMatch() const { return reloadModusMatch; }
    int getIdxRefTukSol() const { return idxRefTukSol; }
    QStringList getGnssName() const;
    QVariantList getAvailGnss() const;
    QVariantList getPlottedGnss() const;
    void setPlottedGnss(const QVariantList& list);

signals:
    void plottedGnssChanged();
};
