#pragma once
// Helpers of the run pages' tests (live run, station calibration,
// post-processing start): shared page state, console, files and solution logs.
// Header-only, so that the other page tests' binaries do not carry them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include "pageharness.h"
#include "solution_stream.h"

namespace runpages {

// Evaluates `js` in the page's own scope (its ids, its imports, so also
// GlobalVariables), e.g. "GlobalVariables.kortu_att_dim = 2".
inline QVariant evaluate(PageHarness& h, const QString& js)
{
    QQuickItem* page = h.page();
    if (!page)
        return QVariant();
    QQmlExpression expr(qmlContext(page), page, js);
    const QVariant result = expr.evaluate();
    if (expr.hasError())
        qWarning("expression failed: %s: %s", qPrintable(js), qPrintable(expr.error().toString()));
    return result;
}

inline QVariant pageValue(PageHarness& h, const char* name)
{
    return h.page() ? h.page()->property(name) : QVariant();
}

inline QString consoleText(PageHarness& h)
{
    return h.property("consoleArea", "text").toString();
}

// `lines` console lines of 99 characters and a line feed, marked with `tag`.
inline QString consoleLines(int lines, QChar tag)
{
    QString chunk;
    chunk.reserve(lines * 100);
    for (int i = 0; i < lines; ++i)
        chunk += QString(99, tag) + QLatin1Char('\n');
    return chunk;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A solution log of `count` main solution messages that the KML export takes
// (status bit 1 set), near the given position.
inline QByteArray solutionLog(int count, double latitude, double longitude)
{
    QByteArray log;
    for (int i = 0; i < count; ++i) {
        solstream::SolutionEpoch e;
        e.status = 0x2;
        e.epoch.week = 2300;
        e.epoch.tow = 100.0 + i * 0.2;
        e.latitude = latitude + i * 1e-6;
        e.longitude = longitude;
        e.height = 300.5;
        for (int k = 0; k < 3; ++k) {
            e.velocity[k] = 0.5;
            e.acceleration[k] = 0.1;
            e.euler[k] = 10.0 * (k + 1);
        }
        log += solstream::frame(solstream::kIdSolution, solstream::solutionPayload(e));
    }
    return log;
}

// The longitude and latitude of a path point as the KML export writes them.
inline QByteArray kmlPoint(double longitude, double latitude)
{
    return QByteArray::number(longitude, 'f', 10) + "," + QByteArray::number(latitude, 'f', 10);
}

// A deliberate press of the run pages' start/stop button: the button takes no
// press for a moment after a press or after a start or stop was reported, so
// the press waits until that is over (bounded), as a user would.
inline bool pressStartStop(PageHarness& h, int timeoutMs = 5000)
{
    if (!QTest::qWaitFor([&] { return !h.property("startStopButton", "holding").toBool(); }, timeoutMs))
        return false;
    return h.click("startStopButton");
}

// The rows of a double-press case: Start or Stop pressed twice, the second
// press 150, 400 or 700 ms after the first.
inline void addDoublePressRows()
{
    QTest::addColumn<bool>("onStop");
    QTest::addColumn<int>("gapMs");
    for (int gap : {150, 400, 700}) {
        QTest::addRow("start pressed twice, %d ms", gap) << false << gap;
        QTest::addRow("stop pressed twice, %d ms", gap) << true << gap;
    }
}

// Presses the start/stop button (once it takes presses) and again `gapMs`
// later, as a hasty user does; returns once both presses are made.
inline bool doublePressStartStop(PageHarness& h, int gapMs)
{
    if (!QTest::qWaitFor([&] { return !h.property("startStopButton", "holding").toBool(); }, 5000))
        return false;
    bool secondDone = false;
    QTimer::singleShot(gapMs, h.page(), [&] {
        h.click("startStopButton");
        secondDone = true;
    });
    if (!h.click("startStopButton"))
        return false;
    return QTest::qWaitFor([&] { return secondDone; }, 10000);
}

}  // namespace runpages
