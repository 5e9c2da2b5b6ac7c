/*
 * Provides the names, colours and number formatting that the pages share, and the choice of
 * satellite systems to plot. Parameter names are found by bit position: nameIndex() turns a bit
 * into a table index, and Filter picks its series lists by the same index. The tables and plot
 * flags are static, hence common to all Globals objects, while a change of the flags is signalled
 * only by the object whose setter was called.
 */
#include "globals.h"

#include <QQmlEngine>

#include <cmath>

#include "plotBuffer.h"

const QVector<QString> Globals::gnssName = [] {
    QVector<QString> names(numGnssNames);
    // A system's slot is its enumerator minus one, so ids from availGnss need the same shift
    // before they index this table.
    names[gps - 1] = QStringLiteral("GPS");
    names[sbas - 1] = QStringLiteral("SBAS");
    names[glonass - 1] = QStringLiteral("GLONASS");
    names[galileo - 1] = QStringLiteral("Galileo");
    names[beidou - 1] = QStringLiteral("Beidou");
    return names;
}();

const QVector<int> Globals::availGnss = {galileo, gps, glonass, beidou, sbas};
QVector<bool> Globals::plottedGnss(numGnssNames, true);

namespace {
// The position is the log2 of the Parameter bit: 0x4 is entry 2, "Baseline". Reordering entries
// would give parameters the wrong names.
const char* const kParameterNames[Globals::numParameters] = {
    "Absolute Position",
    "Receiver Clock Error",
    "Baseline",
    "Velocity",
    "Acceleration",
    "Acceleration Bias",
    "Euler Angles",
    "Angular Rate",
    "Gyroscope Bias",
    "Tropospheric Zenith Delay",
    "Accuracy",
    "Barometer Height",
    "Barometer Height Filtered",
    "Barometer Bias",
    "Rounds Per Minute (Left Wheel)",
    "Rounds Per Minute (Right Wheel)",
    "Velocity (Odometry)",
    "Processing Time per Second",
    "Ambiguities",
    "Phase Multipath",
    "Phase Residuals",
    "Code Multipath",
    "Code Residuals",
    "Doppler Residuals",
};

QVector<QString> namedParameters()
{
    QVector<QString> names;
    for (const char* n : kParameterNames)
        names.append(QString::fromUtf8(n));
    return names;
}
}  // namespace

// Filled statically so that series made before the Globals object exists
// (tests, benchmarks) carry their names too.
QVector<QString> Globals::parameterNames = namedParameters();

const QStringList Globals::legendBodyFrame = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
const QStringList Globals::legendNedFrame = {QStringLiteral("North"), QStringLiteral("East"), QStringLiteral("Down")};
const QStringList Globals::legendEulerAngles = {QStringLiteral("Heading"), QStringLiteral("Pitch"),
                                                QStringLiteral("Roll")};
const QStringList Globals::legendAbsPos = {QStringLiteral("Latitude"), QStringLiteral("Longitude"),
                                           QStringLiteral("Height")};

const QVector<QColor> Globals::Colors::graphs = {QColor(0, 114, 189),  QColor(217, 83, 25),  QColor(237, 177, 32),
                                                 QColor(126, 47, 147), QColor(119, 172, 48), QColor(77, 190, 238),
                                                 QColor(162, 20, 47)};
const QColor Globals::Colors::mapBackgroundColor(240, 240, 240);
const QColor Globals::Colors::mapDarkGridColor(180, 180, 180);
const QColor Globals::Colors::mapBrightGridColor(255, 255, 255, 80);

Globals::Globals(QObject* parent) : QObject(parent)
{
    // Keeps the QML engine from deleting this object, which main() holds on the stack.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    parameterNames = namedParameters();
}

int Globals::nameIndex(quint32 parameter)
{
    // Zero and bits beyond the table give -1, which callers must test before indexing.
    if (parameter == 0 || parameter >= (1u << numParameters))
        return -1;
    // 0x40000 has 13 leading zeros, so the index is 31 - 13 = 18, "Ambiguities"; a mask of several
    // bits yields its highest.
    return 31 - int(qCountLeadingZeroBits(parameter));  // the highest set bit
}

QString Globals::parameterName(Parameter parameter)
{
    const int index = nameIndex(parameter);
    return index < 0 ? QStringLiteral("Unnamed") : parameterNames.value(index, QStringLiteral("Unnamed"));
}

QString Globals::doubleToString(double value, int decimals, const QString& unit)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    // 12.346 with 2 decimals and "m" gives "12.35 m". The unit is added after arg(), so a percent
    // sign in it stays as written.
    return QStringLiteral("%1 ").arg(value, 0, 'f', decimals) + unit;
}

QString Globals::lastDoubleToString(const QVector<double>& values, int decimals, const QString& unit)
{
    return values.isEmpty() ? QStringLiteral("n/a") : doubleToString(values.last(), decimals, unit);
}

double Globals::norm(const QVector<double>& values)
{
    // 3 and 4 give 5; an empty list gives 0, and a NaN carries through, so that normString() shows
    // "n/a".
    double sum = 0.0;
    for (double v : values)
        sum += v * v;
    return std::sqrt(sum);
}

double Globals::norm(const QVariantList& plotBufferList) const
{
    QVector<double> lasts;
    for (const QVariant& v : plotBufferList) {
        // Entries that are not a PlotBuffer drop out, so a list without any has norm 0, not NaN.
        if (auto* pb = qobject_cast<PlotBuffer*>(v.value<QObject*>()))
            lasts.append(pb->last());
    }
    return norm(lasts);
}

QString Globals::normString(const QVariantList& plotBufferList, int decimals, const QString& unit) const
{
    return doubleToString(norm(plotBufferList), decimals, unit);
}

QStringList Globals::getGnssName() const { return QStringList(gnssName.toList()); }

QVariantList Globals::getAvailGnss() const
{
    QVariantList list;
    for (int id : availGnss)
        list.append(id);
    return list;
}

QVariantList Globals::getPlottedGnss() const
{
    QVariantList list;
    for (bool b : plottedGnss)
        list.append(b);
    return list;
}

void Globals::setPlottedGnss(const QVariantList& list)
{
    QVector<bool> next = plottedGnss;
    // A shorter list changes only the leading flags and surplus entries are ignored, so the number
    // of flags stays fixed.
    for (int i = 0; i < list.size() && i < next.size(); ++i)
        next[i] = list[i].toBool();
    // Without this check, a page that writes the flags back on plottedGnssChanged could loop.
    if (next == plottedGnss)
        return;
    plottedGnss = next;
    emit plottedGnssChanged();
}
