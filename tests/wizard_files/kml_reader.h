#pragma once
// Test helper of the KML export: a reader that checks a document line by line
// and hands back its path parts and markers, and the number texts it should
// hold, formatted independently of the exporter.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kmltest
{

// A text stream's default format (6 significant digits, C locale).
QString general(double value);
// "lon,lat,height" as a path line or a marker shows it.
QString coordinates(double longitude, double latitude, double height);

struct Marker {
    QString tow, state, height, speed, acceleration, heading, pitch, roll, coordinates;
};

struct Document {
    QString problem;          // empty when every line is where it belongs
    QList<QStringList> parts; // coordinates of each path part
    QList<Marker> markers;
};

Document readKml(const QByteArray &text);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace kmltest
