// bench_render: (1) full map redraw after a view change with 10 tracks of
// 18,000 points (one hour at 5 Hz) against QPainter::drawPolyline of the same
// points; (2) per-epoch setData + render (polish) + paint of a plot with 150
// per-satellite series of 600 points against a plain QCustomPlot setData +
// replot of the same data. The plot's budget per epoch: 5 ms typical (median)
// and 10 ms worst (slowest epoch), for both data shapes; the program exits
// with 1 when either misses it.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <qcustomplot.h>

#include "channel.h"
#include "globals.h"
#include "map.h"
#include "mapProjection.h"
#include "plot.h"
#include "plotBuffer.h"
#include "positionBuffer.h"
#include "satellite.h"

namespace
{

constexpr int kTracks = 10;
constexpr int kTrackPoints = 18000;
constexpr int kMapWidth = 640;
constexpr int kMapHeight = 750;
// An odd number, so the median is the true middle sample, index 7 of 15.
constexpr int kMapRuns = 15;
constexpr int kSeries = 150;
constexpr int kSeriesPoints = 600;
constexpr int kPlotWidth = 640;
constexpr int kPlotHeight = 400;
constexpr int kEpochs = 60;
constexpr double kTypicalBudgetMs = 5.0;
constexpr double kWorstBudgetMs = 10.0;

QTextStream out(stdout);
// Off for profiling our own drawing alone ("--no-reference").
bool withReference = true;

// Drives the item as a window does before each frame: polish (render), then paint.
class WindowedPlot : public Plot
{
public:
    using Plot::updatePolish;
};

// Takes a copy because sorting reorders it. The vector must not be empty. With an even count the
// upper of the two middle values is returned: for 60 epochs that is index 30, the 31st smallest.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The vector must not be empty, since the end iterator would be dereferenced otherwise.
double maxMs(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

// CPU of all threads of the process: the drawing threads count too.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time of one call, in milliseconds with a nanosecond source. Calls can be nested, as
// benchPlot does to split an epoch into its parts.
double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// A drive of one hour at 5 Hz: about 10 m/s with slowly turning heading.
void fillDrive(PositionBuffer &track, int seed)
{
    // The seed makes the drive repeatable and also shifts its start, so the tracks do not lie on
    // top of each other. Seed 3 starts at 48.106, 11.509 with a heading of 1.8 rad.
    std::mt19937 rng(seed);
    std::normal_distribution<double> turn(0.0, 0.03);
    double lat = 48.10 + 0.002 * seed, lon = 11.50 + 0.003 * seed, heading = seed * 0.6;
    for (int i = 0; i < kTrackPoints; ++i) {
        heading += turn(rng);
        // Metres become degrees through the 111,320 m of one degree of latitude. A degree of
        // longitude is shorter by the cosine of the latitude, about 74 km here, hence the extra
        // factor in the longitude step.
        const double stepM = 2.0;
        lat += stepM * std::cos(heading) / 111320.0;
        lon += stepM * std::sin(heading) / (111320.0 * std::cos(lat * MapProjection::kPi / 180.0));
        track.add(lat, lon);
    }
}

// Median time of drawing the tracks without the map item. The points are projected with the view
// the map has at the time of the call, so call it while the case to compare with is still set.
double plainPolylineMs(Map &map, const std::vector<std::unique_ptr<PositionBuffer>> &tracks)
{
    // Same points, same pen, projected beforehand: only the drawing is timed.
    std::vector<QPolygonF> lines;
    for (const auto &t : tracks) {
        QPolygonF line;
        line.reserve(t->size());
        for (int i = 0; i < t->size(); ++i)
            line << map.latLonToPixel(QPointF(t->getLatitudes()[i], t->getLongitudes()[i]));
        lines.push_back(line);
    }
    QImage image(kMapWidth, kMapHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> runs;
    for (int r = 0; r < kMapRuns; ++r) {
        // Clearing the image is part of the timed work here, whereas the paint timed in benchMap
        // draws over the previous picture.
        runs.push_back(timeMs([&] {
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (size_t i = 0; i < lines.size(); ++i) {
                QPen pen(tracks[i]->getPathColor(), 3.0);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                p.drawPolyline(lines[i]);
            }
        }));
    }
    return medianMs(runs);
}

void benchMap()
{
    // The map is handed raw pointers to these buffers. Locals are destroyed in reverse order, so
    // declaring the tracks first keeps them alive longer than the map.
    std::vector<std::unique_ptr<PositionBuffer>> tracks;
    for (int i = 0; i < kTracks; ++i) {
        tracks.push_back(std::make_unique<PositionBuffer>());
        fillDrive(*tracks.back(), i);
        tracks.back()->setUpBuffer(nullptr, QStringLiteral("track %1").arg(i), nullptr);
        // The colour index wraps after seven, so tracks 7 to 9 reuse the colours of tracks 0 to 2.
        tracks.back()->setMapSettings(Globals::Colors::graphs[i % 7], true, false, false, true, qint8(i));
    }
    Map map;
    map.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:1"))); // never reached: no event loop runs
    map.setIsSatelliteImageVisible(false);
    map.setSize(QSizeF(kMapWidth, kMapHeight));
    for (const auto &t : tracks)
        map.registerPositionBuffer(t.get());

    out << "map: " << kTracks << " tracks x " << kTrackPoints << " points, view " << kMapWidth << " x "
        << kMapHeight << "\n";
    struct Case {
        const char *name;
        std::function<void()> setView;
    };
    const QPointF middle = map.pixelToLatLon(QPointF(kMapWidth / 2.0, kMapHeight / 2.0));
    const std::vector<Case> cases = {
        {"all tracks in view (match)", [&] { map.setReloadModus(Map::Match); }},
        {"zoom 16, part in view",
         [&] {
             // The zoom 19 case sets no mode of its own and runs in the one chosen here, so the
             // order of the cases matters.
             map.setReloadModus(Map::Free);
             map.zoom(16, map.latLonToPixel(QPointF(48.11, 11.52)));
         }},
        {"zoom 19 (standard)", [&] { map.zoom(19, map.latLonToPixel(QPointF(48.11, 11.52))); }},
    };
    Q_UNUSED(middle);
    QImage target(kMapWidth, kMapHeight, QImage::Format_ARGB32_Premultiplied);
    for (const Case &c : cases) {
        c.setView();
        // Read after setView, so that the small shifts below stay around the view of this case.
        const QPointF centre = map.centre();
        std::vector<double> redraws, paints;
        // The offset alternates between 0 and 1e-9, so from the second run on the centre differs
        // from the one before and cannot be taken as unchanged.
        for (int r = 0; r < kMapRuns; ++r) {
            // A view change of a billionth of a degree: the same picture, a full redraw.
            const QPointF moved = centre + QPointF(0, (r % 2) * 1e-9);
            redraws.push_back(timeMs([&] { map.setCentre(moved); }));
            paints.push_back(timeMs([&] {
                QPainter p(&target);
                map.paint(&p);
            }));
        }
        // Each part has its own median, so the sum in the report need not equal the time of any
        // single run.
        const double redraw = medianMs(redraws), paint = medianMs(paints);
        const double plain = plainPolylineMs(map, tracks);
        // A ratio above 1 means that the map takes longer than the plain polylines.
        out << QStringLiteral("  %1 (zoom %2): redraw %3 ms + paint %4 ms = %5 ms; plain drawPolyline %6 ms; "
                              "ratio %7\n")
                   .arg(QLatin1String(c.name))
                   .arg(map.zoomLevel())
                   .arg(redraw, 0, 'f', 2)
                   .arg(paint, 0, 'f', 2)
                   .arg(redraw + paint, 0, 'f', 2)
                   .arg(plain, 0, 'f', 2)
                   .arg((redraw + paint) / plain, 0, 'f', 2);
    }
}

// Values of one series at an epoch: white noise of sigmaM plus a slow multipath term.
struct SeriesShape {
    // Scales the noise and is also passed to the buffer with each value as its second argument.
    double sigmaM;
    double multipathM;
    // A divisor in the sine term, so it must not be zero even when multipathM is.
    double periodS;
    double phase;
};

// Returns whether the plot met its budget.
bool benchPlot(const char *title, const std::function<SeriesShape(int, std::mt19937 &)> &shapeOf)
{
    // Channels point to satellites and buffers to channels. Destruction runs in reverse order of
    // declaration, so nothing is destroyed while something that points to it still exists.
    std::vector<std::unique_ptr<Satellite>> satellites;
    std::vector<std::unique_ptr<Channel>> channels;
    std::vector<std::unique_ptr<PlotBuffer>> buffers;
    // Plain pointers to the objects that buffers owns. They stay valid while that vector grows,
    // because only the unique_ptrs move. The index i means the same series here and in shapes.
    std::vector<PlotBuffer *> list;
    std::vector<SeriesShape> shapes;
    const int systems[] = {Globals::gps, Globals::galileo, Globals::glonass, Globals::beidou};
    // The fixed seed repeats the same data in each run. The same generator serves shapeOf and the
    // noise, so an added draw in either changes all values after it.
    std::mt19937 rng(7);
    std::normal_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < kSeries; ++i) {
        // Every pair of system and number occurs once: series 0 to 3 are number 1 of the four
        // systems, and series 149 is number 38 of the second.
        satellites.push_back(std::make_unique<Satellite>(quint8(systems[i % 4]), quint8(i / 4 + 1)));
        channels.push_back(std::make_unique<Channel>(satellites.back().get(), quint8(i % 3)));
        buffers.push_back(std::make_unique<PlotBuffer>());
        PlotBuffer *b = buffers.back().get();
        b->setChannel(channels.back().get());
        b->setUpBuffer(Parameter::CodeResiduals, i + 1, 0);
        b->setSatLegend();
        list.push_back(b);
        shapes.push_back(shapeOf(i, rng));
    }
    int epoch = 0;
    auto step = [&] {
        // The counter runs on from the filling loop into the timed epochs, so time rises without a
        // jump: the first epoch is at 1000.0 s and epoch 600 at 1120.0 s.
        const double tow = 1000.0 + 0.2 * epoch++;
        const GpsTime t(2000, tow);
        for (int i = 0; i < kSeries; ++i) {
            const SeriesShape &s = shapes[size_t(i)];
            const double value = s.sigmaM * unit(rng) +
                                 s.multipathM * std::sin(2 * MapProjection::kPi * tow / s.periodS + s.phase);
            // The value goes in first, then its time, then the buffer is adapted to that time. All
            // series get the same t, so they share their epochs.
            list[size_t(i)]->append(value, s.sigmaM);
            list[size_t(i)]->setTime(t);
            list[size_t(i)]->adaptBuffer(t, 0.2);
        }
    };
    // Fills the buffers before anything is timed, so the first measured epoch already draws
    // full-length series of 120 s.
    for (int k = 0; k < kSeriesPoints; ++k)
        step();

    WindowedPlot plot;
    plot.setSize(QSizeF(kPlotWidth, kPlotHeight));
    plot.addPlot(0, 0);
    plot.setAxis(0, 0, QStringLiteral("Code Residuals [m]"));
    QImage target(kPlotWidth, kPlotHeight, QImage::Format_ARGB32_Premultiplied);

    QCustomPlot plain;
    plain.setGeometry(0, 0, kPlotWidth, kPlotHeight);
    plain.setViewport(QRect(0, 0, kPlotWidth, kPlotHeight));
    for (int i = 0; i < kSeries; ++i)
        plain.addGraph()->setPen(QPen(list[size_t(i)]->getColor(), 1));

    auto paint = [&] {
        // Without clearing, the antialiased curves of earlier epochs would remain under the new
        // ones. The clearing counts as paint time.
        target.fill(Qt::transparent);
        QPainter p(&target);
        plot.paint(&p);
    };
    std::vector<double> ours, oursCpu, setDataOnly, renderOnly, paintOnly, reference;
    for (int e = 0; e < kEpochs; ++e) {
        // Adding the new epoch stays outside the timed block, so only the work of the plot counts
        // against the budget.
        step();
        double setDataMs = 0, renderMs = 0, paintMs = 0;
        const double cpuBefore = processCpuMs();
        // The outer time is what the budget is checked against. The three inner times only explain
        // it, and their sum can be slightly smaller.
        ours.push_back(timeMs([&] {
            setDataMs = timeMs([&] { plot.setData(0, 0, list); });
            renderMs = timeMs([&] { plot.updatePolish(); });
            paintMs = timeMs(paint);
        }));
        oursCpu.push_back(processCpuMs() - cpuBefore);
        setDataOnly.push_back(setDataMs);
        renderOnly.push_back(renderMs);
        paintOnly.push_back(paintMs);
        // Leaves reference empty, which is why the report checks it before asking for a median.
        if (!withReference)
            continue;
        reference.push_back(timeMs([&] {
            for (int i = 0; i < kSeries; ++i) {
                const PlotBuffer *b = list[size_t(i)];
                QVector<double> x(b->count()), y(b->count());
                for (int k = 0; k < b->count(); ++k) {
                    x[k] = b->xAt(k);
                    y[k] = b->yAt(k);
                }
                // The last argument tells QCustomPlot that the keys are sorted already, so it
                // skips its own sort. The keys from xAt must therefore rise with k.
                plain.graph(i)->setData(x, y, true);
            }
            plain.rescaleAxes(true);
            // Repaints within the call. A queued refresh would need an event loop, and none runs
            // here, so its cost would be missing from the time.
            plain.replot(QCustomPlot::rpImmediateRefresh);
        }));
    }
    // The fixed part: axes, grid, gradients and the image, with no series shown.
    std::vector<double> empty;
    for (int e = 0; e < kEpochs; ++e)
        empty.push_back(timeMs([&] {
            plot.setData(0, 0, std::vector<PlotBuffer *>());
            plot.updatePolish();
            paint();
        }));
    out << "plot (" << title << "): " << kSeries << " per-satellite series x " << list.front()->count()
        << " points, " << kPlotWidth << " x " << kPlotHeight << ", " << kEpochs << " epochs\n";
    const double typical = medianMs(ours), worst = maxMs(ours);
    // Both limits are inclusive, and one slow epoch among the 60 is enough to miss the worst-case
    // budget even if the median is fine.
    const bool met = typical <= kTypicalBudgetMs && worst <= kWorstBudgetMs;
    out << QStringLiteral("  per epoch (median): setData %1 ms, render %2 ms, paint %3 ms; all without series %4 ms\n")
               .arg(medianMs(setDataOnly), 0, 'f', 2)
               .arg(medianMs(renderOnly), 0, 'f', 2)
               .arg(medianMs(paintOnly), 0, 'f', 2)
               .arg(medianMs(empty), 0, 'f', 2);
    out << QStringLiteral("  setData + render + paint: typical %1 ms (budget %2 ms), worst %3 ms (budget %4 ms), "
                          "CPU of all threads %5 ms: %6\n")
               .arg(typical, 0, 'f', 2)
               .arg(kTypicalBudgetMs, 0, 'f', 0)
               .arg(worst, 0, 'f', 2)
               .arg(kWorstBudgetMs, 0, 'f', 0)
               .arg(medianMs(oursCpu), 0, 'f', 2)
               .arg(met ? QStringLiteral("within budget") : QStringLiteral("MISSED"));
    if (!reference.empty())
        out << QStringLiteral("  plain QCustomPlot setData + replot: typical %1 ms, worst %2 ms\n")
                   .arg(medianMs(reference), 0, 'f', 2)
                   .arg(maxMs(reference), 0, 'f', 2);
    return met;
}

bool benchPlots()
{
    // The &= below always evaluates its right side, so the second scene runs and is reported even
    // when the first misses its budget.
    bool met = true;
    // Code residuals as a receiver sees them: noise and multipath grow towards low elevations.
    met &= benchPlot("residual-like: sigma 0.03-0.3 m by elevation, multipath up to 0.5 m", [](int,
                                                                                        std::mt19937 &rng) {
        // The weight is 1 at the zenith, giving 0.03 m noise and 0.05 m multipath, and 2 at 30
        // degrees, giving 0.06 m and 0.10 m. At 5 degrees it is about 11.5, so both caps apply:
        // 0.3 m and 0.5 m.
        std::uniform_real_distribution<double> elevation(5.0, 90.0), period(30.0, 300.0), phase(0.0, 6.28);
        const double e = elevation(rng);
        const double weight = 1.0 / std::sin(e * MapProjection::kPi / 180.0);
        // Braces evaluate their items from left to right, so the period is drawn before the phase
        // and the sequence is the same with any compiler.
        return SeriesShape{std::min(0.3, 0.03 * weight), std::min(0.5, 0.05 * weight), period(rng),
                           phase(rng)};
    });
    // Worst case: every series white noise of 0.3 m across the whole axis.
    met &= benchPlot("worst case: white noise sigma 0.3 m on every series", [](int, std::mt19937 &) {
        return SeriesShape{0.3, 0.0, 100.0, 0.0};
    });
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "map" or "plot" runs one half alone (for profiling).
    QStringList args = app.arguments().mid(1);
    // The flag is read and then removed, so that an empty list below still means that both halves
    // run.
    withReference = !args.contains(QStringLiteral("--no-reference"));
    args.removeAll(QStringLiteral("--no-reference"));
    if (args.isEmpty() || args.contains(QStringLiteral("map")))
        benchMap();
    // Stays true when only the map half runs, because the map has no budget to miss.
    bool met = true;
    if (args.isEmpty() || args.contains(QStringLiteral("plot")))
        met = benchPlots();
    out.flush();
    return met ? 0 : 1;
}
