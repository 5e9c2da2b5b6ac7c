#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Parsers behind the readers that pre-fill the pages from the last run's
// option file. Every search is unanchored, so commented lines count too.
namespace OptionReader {

enum Sensor { Imu = 0, Lps, Cam, Lidar, Odo1, Odo2, SensorCount };

struct LeverHit {
    Sensor sensor;
    QStringList centimetres;  // x, y, z as text
};

// One hit per matching line and sensor, in file order.
QList<LeverHit> leverArms(const QStringList& lines);

// The commented correction-stream paths ("# inpstr4-path =...") in file order.
QStringList correctionHistory(const QStringList& lines);

struct LastRun {
    QString customerCode, upVelocity, headingVelocity, outputOptions, solUpdate, lowLatency;
    bool can = false;
    bool odometry = false;
};
LastRun lastRun(const QStringList& lines);

// The three antenna lines, each split at "=", "," and "#" with the
// coordinates in centimetres; an antenna without a line gives an empty list.
QList<QStringList> antennaPositions(const QStringList& lines);

// Number text in the C locale; anything that is no number reads as 0.
double number(const QString& text);
// At most 6 significant digits ("12.5", "100", "-5").
QString shortNumber(double value);

}  // namespace OptionReader
