/*
 * Each parser walks all the lines, tests them against a fixed set of keys, cuts a matching line at
 * its separators and takes the values by position. leverArms and correctionHistory append every
 * match, so repeated keys give repeated entries. lastRun and antennaPositions overwrite, so the
 * last matching line wins. Lengths are multiplied by 100 to become centimetres and pass through
 * shortNumber as text.
 */
#include "optionreader.h"

#include <QLocale>
#include <QRegularExpression>

namespace OptionReader {

double number(const QString& text)
{
    bool ok = false;
    // The C locale fixes "." as the decimal point, whatever language the system runs in.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

QString shortNumber(double value)
{
    // Six digits hide binary rounding: 0.07 * 100 is not exactly 7, yet gives "7". From a million
    // on the text turns to exponent form, 1234567 giving "1.23457e+06".
    return QString::number(value, 'g', 6);
}

// "TUK-imu1_pos_body=0.125,-0.05,1" yields one Imu hit with "12.5", "-5" and "100".
QList<LeverHit> leverArms(const QStringList& lines)
{
    // The order must follow the Sensor enum, because the index of the key is cast to the sensor.
    static const char* const keys[SensorCount] = {"TUK-imu1_pos_body",  "TUK-lps_pos_body", "TUK-vis_pos_body",
                                                  "TUK-lidar_pos_body", "TUK-odo_pos_body", "TUK-odo2_pos_body"};
    static const QRegularExpression separators(QStringLiteral("(\\=|\\,|\\#)"));
    QList<LeverHit> hits;
    for (const QString& line : lines) {
        for (int s = 0; s < SensorCount; ++s) {
            if (!line.contains(QLatin1String(keys[s])))
                continue;
            // Skipping empty parts keeps the key at index 0 even when the line starts with "#", so
            // the values begin at 1 either way.
            const QStringList pieces = line.split(separators, Qt::SkipEmptyParts);
            LeverHit hit{Sensor(s), {}};
            // A line with fewer values than three reads the missing ones as 0.
            for (int i = 1; i <= 3; ++i)
                hit.centimetres << shortNumber(number(pieces.value(i)) * 100.0);
            hits << hit;
        }
    }
    return hits;
}

QStringList correctionHistory(const QStringList& lines)
{
    // The "#" is required, so an active path line is not collected.
    static const QRegularExpression commented(QStringLiteral("#[^\\w]*inpstr4-path[^\\w]*="));
    QStringList paths;
    for (const QString& line : lines) {
        if (!commented.match(line).hasMatch())
            continue;
        // Everything after the first "=": a password may hold "=" itself.
        paths << line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    return paths;
}

LastRun lastRun(const QStringList& lines)
{
    static const char* const keys[] = {"customer_code",    "TUK-Up-Velocity_limitation", "TUK-Heading-Velocity_matching",
                                       "TUK-output_options", "TUK-solupdate_Hz",         "TUK-flag_low_latency"};
    static const QRegularExpression separators(QStringLiteral("[#|=]"));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    QList<QRegularExpression> patterns;
    for (const char* key : keys)
        patterns << QRegularExpression(QStringLiteral("[^\\w]*") + QRegularExpression::escape(QLatin1String(key)) +
                                       QStringLiteral("[^\\w]*="));

    LastRun run;
    // Runs parallel to keys: k picks both the pattern and the field it fills, so a new key needs
    // an entry in both arrays and a higher loop bound.
    QString* values[] = {&run.customerCode, &run.upVelocity, &run.headingVelocity,
                         &run.outputOptions, &run.solUpdate,  &run.lowLatency};
    for (const QString& line : lines) {
        for (int k = 0; k < 6; ++k) {
            if (!patterns.at(k).match(line).hasMatch())
                continue;
            const QStringList pieces = line.split(separators, Qt::SkipEmptyParts);
            // A key with nothing after "=" gives a single piece; the field then keeps what an
            // earlier line put there.
            if (pieces.size() >= 2)
                *values[k] = QString(pieces.at(1)).remove(blanks);
        }
        if (line.contains(QLatin1String("ENABLE_CAN=1")))
            run.can = true;
        if (line.contains(QLatin1String("ENABLE_ODO=1")))
            run.odometry = true;
    }
    return run;
}

QList<QStringList> antennaPositions(const QStringList& lines)
{
    static const QRegularExpression separators(QStringLiteral("=|,|#"));
    QList<QRegularExpression> patterns;
    for (int i = 1; i <= 3; ++i)
        patterns << QRegularExpression(QStringLiteral("[^\\w]*TUK-rcv%1_pos_body[^\\w]*=").arg(i));

    // Always three entries, index 0 being rcv1.
    QList<QStringList> antennas{{}, {}, {}};
    for (const QString& line : lines) {
        for (int a = 0; a < 3; ++a) {
            if (!patterns.at(a).match(line).hasMatch())
                continue;
            // Empty pieces are kept here: "TUK-rcv1_pos_body=,2,3" still has 2 in second place and
            // gives "0", "200", "300".
            QStringList parts = line.split(separators);
            // A line with fewer than four pieces is stored as it was split, without conversion.
            if (parts.size() > 3) {
                for (int i = 1; i <= 3; ++i) {
                    bool ok = false;
                    float v = QLocale::c().toFloat(parts.at(i).trimmed(), &ok);
                    if (!ok)
                        v = 0.0f;
                    parts[i] = shortNumber(double(v * 100.0f));
                }
            }
            antennas[a] = parts;
        }
    }
    return antennas;
}

}  // namespace OptionReader
