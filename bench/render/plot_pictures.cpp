// plot_pictures: renders the plot item's scenes (bench_render's two epoch
// scenes and the plot's other modes) to PNG files, so that two builds can be
// compared pixel by pixel:
//   plot_pictures DIR           writes DIR/<scene>.png
//   plot_pictures --diff A B    counts differing pixels of each scene in A and B
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "channel.h"
#include "globals.h"
#include "plot.h"
#include "plotBuffer.h"
#include "satellite.h"

namespace
{

QTextStream out(stdout);

// Makes the mouse handlers callable, so a scene can deliver a click directly without a window.
class ClickablePlot : public Plot
{
public:
    using Plot::mousePressEvent;
    using Plot::mouseReleaseEvent;
};

// Owns the data of one scene and hands out plain pointers to it. Each scene declares its Model
// before the Plot, so that the buffers outlive the plot that draws them.
struct Model {
    std::vector<std::unique_ptr<PlotBuffer>> buffers;
    std::vector<std::unique_ptr<Satellite>> satellites;
    std::vector<std::unique_ptr<Channel>> channels;

    // Builds one component's series with epochs 0.2 s apart, calling value once for each. The
    // returned pointer belongs to the model.
    PlotBuffer *series(Parameter parameter, int component, const std::function<double(int)> &value,
                       int epochs)
    {
        buffers.push_back(std::make_unique<PlotBuffer>());
        PlotBuffer *b = buffers.back().get();
        b->setUpBuffer(parameter, component + 1, component);
        for (int k = 0; k < epochs; ++k) {
            const GpsTime t(2000, 1000.0 + 0.2 * k);
            // The second argument swings by 0.01 around a level that depends on the component: for
            // component 1 it runs between 0.09 and 0.11.
            b->append(value(k), 0.05 * (component + 1) + 0.01 * std::sin(0.1 * k));
            b->setTime(t);
            b->adaptBuffer(t, 0.2);
        }
        return b;
    }

    PlotBuffer *satelliteSeries(Parameter parameter, int gnssId, int svId,
                                const std::function<double(int)> &value, int epochs)
    {
        satellites.push_back(std::make_unique<Satellite>(quint8(gnssId), quint8(svId)));
        channels.push_back(std::make_unique<Channel>(satellites.back().get(), quint8(svId % 3)));
        buffers.push_back(std::make_unique<PlotBuffer>());
        PlotBuffer *b = buffers.back().get();
        b->setChannel(channels.back().get());
        // The size is read after the push, so the first series of a model gets 1, as i + 1 does in
        // bench_render.
        b->setUpBuffer(parameter, int(buffers.size()), 0);
        b->setSatLegend();
        for (int k = 0; k < epochs; ++k) {
            const GpsTime t(2000, 1000.0 + 0.2 * k);
            b->append(value(k), 0.1);
            b->setTime(t);
            b->adaptBuffer(t, 0.2);
        }
        return b;
    }
};

// bench_render's per-satellite scene: 150 series, white noise plus multipath.
std::vector<PlotBuffer *> benchSeries(Model &model, bool residualLike)
{
    std::vector<PlotBuffer *> list;
    const int systems[] = {Globals::gps, Globals::galileo, Globals::glonass, Globals::beidou};
    // A fixed seed gives two builds the same values to draw. Shape and noise are drawn series by
    // series here, while bench_render draws all shapes first, so the residual curves differ from
    // the ones timed there.
    std::mt19937 rng(7);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> elevation(5.0, 90.0), period(30.0, 300.0), phase(0.0, 6.28);
    for (int i = 0; i < 150; ++i) {
        // These defaults are the pure noise scene, which draws no elevation, period or phase from
        // the generator.
        double sigma = 0.3, multipath = 0.0, periodS = 100.0, phaseR = 0.0;
        if (residualLike) {
            const double weight = 1.0 / std::sin(elevation(rng) * M_PI / 180.0);
            sigma = std::min(0.3, 0.03 * weight);
            multipath = std::min(0.5, 0.05 * weight);
            periodS = period(rng);
            phaseR = phase(rng);
        }
        // All values are drawn before the series is built, so the order of random numbers depends
        // on these loops alone. The lambda keeps its own copy of them.
        std::vector<double> values(610);
        for (int k = 0; k < 610; ++k)
            values[size_t(k)] =
                sigma * unit(rng) + multipath * std::sin(2 * M_PI * (1000.0 + 0.2 * k) / periodS + phaseR);
        list.push_back(model.satelliteSeries(
            Parameter::CodeResiduals, systems[i % 4], i / 4 + 1,
            [values](int k) { return values[size_t(k)]; }, 610));
    }
    return list;
}

// Three different curves: one climbs from 1 to about 5, one is constant at 2, and one swings
// around -0.5 with an amplitude that grows to about 0.8. The click and zoom scenes rely on these
// values.
std::vector<PlotBuffer *> velocity(Model &model)
{
    return {model.series(
                Parameter::Velocity, 0, [](int k) { return 1.0 + 0.01 * k + 0.3 * std::sin(0.2 * k); }, 400),
            model.series(
                Parameter::Velocity, 1, [](int) { return 2.0; }, 400),
            model.series(
                Parameter::Velocity, 2, [](int k) { return -0.5 + 0.002 * k * std::cos(0.05 * k); }, 400)};
}

// Creates the two cells and their axes, so it has to run before a scene passes data to them or
// asks for a cell.
void twoCells(Plot &plot)
{
    plot.setSize(QSizeF(640, 520));
    plot.addPlot(0, 0, Plot::NoXTickLabels);
    plot.addPlot(1, 0);
    plot.setAxis(0, 0, QStringLiteral("Velocity [m/s]"));
    plot.setAxis(0, 0, QStringLiteral("Down [m/s]"), Plot::RightAxis);
    plot.setAxis(1, 0, QStringLiteral("Standard Deviation [m/s]"));
}

QImage render(Plot &plot)
{
    QImage image(int(plot.width()), int(plot.height()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content. The opaque fill gives every pixel a known value, also
    // where the plot is transparent, so the pictures can be compared.
    image.fill(QColor(40, 40, 48));
    QPainter painter(&image);
    plot.paint(&painter);
    return image;
}

using Scene = std::pair<QString, std::function<QImage()>>;

// Pairs each file name with a function that draws the picture. Nothing is drawn until that
// function is called, so diff can go through the names at no cost. A renamed scene no longer finds
// its older picture.
std::vector<Scene> scenes()
{
    std::vector<Scene> list;
    for (bool residualLike : {true, false}) {
        // The flag is captured by value, because the function is called long after the loop
        // variable is gone.
        list.emplace_back(residualLike ? "bench-residuals" : "bench-noise", [residualLike] {
            Model model;
            const std::vector<PlotBuffer *> series = benchSeries(model, residualLike);
            Plot plot;
            plot.setSize(QSizeF(640, 400));
            plot.addPlot(0, 0);
            plot.setAxis(0, 0, QStringLiteral("Code Residuals [m]"));
            plot.setData(0, 0, series);
            return render(plot);
        });
    }
    list.emplace_back("cells-legend-stddev-right-axis", [] {
        Model model;
        const std::vector<PlotBuffer *> v = velocity(model);
        Plot plot;
        twoCells(plot);
        plot.setData(0, 0, v);
        plot.setData(1, 0, v, Plot::StdDev);
        plot.setLegendVisibility(true);
        return render(plot);
    });
    list.emplace_back("selected-curve", [] {
        Model model;
        const std::vector<PlotBuffer *> v = velocity(model);
        ClickablePlot plot;
        twoCells(plot);
        plot.setData(0, 0, v);
        plot.setData(1, 0, v, Plot::StdDev);
        // The axes turn the point into pixels with their current ranges, so this has to follow
        // setData. The value 2.0 lies on component 1, which is constant, so the point hits that
        // curve without any interpolation.
        QCPAxisRect *cell = plot.cell(0, 0);
        const QPointF at(cell->axis(QCPAxis::atBottom)->coordToPixel(-5.0),
                         cell->axis(QCPAxis::atLeft)->coordToPixel(2.0));
        // Press and release share one position, which makes them a click and not a drag.
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        plot.mousePressEvent(&press);
        plot.mouseReleaseEvent(&release);
        return render(plot);
    });
    list.emplace_back("zoomed-in-curves-leave-cells", [] {
        Model model;
        const std::vector<PlotBuffer *> v = velocity(model);
        Plot plot;
        twoCells(plot);
        plot.setData(0, 0, v);
        plot.setData(1, 0, v, Plot::StdDev);
        for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)})
            cell->axis(QCPAxis::atBottom)->setRange(-31.3, -7.7);
        // Component 0 climbs from 1 to about 5, so it crosses this range and leaves it at both
        // ends, while the constant 2.0 of component 1 lies wholly outside.
        plot.cell(0, 0)->axis(QCPAxis::atLeft)->setRange(3.0, 4.5);
        plot.cell(0, 0)->axis(QCPAxis::atRight)->setRange(-0.9, -0.1);
        // The spread of component 1 swings between 0.09 and 0.11, so its curve leaves the cell at
        // the top and at the bottom.
        plot.cell(1, 0)->axis(QCPAxis::atLeft)->setRange(0.095, 0.105);
        plot.setLegendVisibility(false); // shows the changes made on the QCustomPlot
        return render(plot);
    });
    list.emplace_back("gaps-single-point-flat", [] {
        Model model;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The first series lacks epochs 40 to 79, 160 to 199 and 280 to 319, which makes long
        // gaps. The second lacks every seventh epoch from 3 on, which leaves short runs of six
        // points. The third has a single point and so no line to draw.
        std::vector<PlotBuffer *> list{
            model.series(
                Parameter::Velocity, 0, [nan](int k) { return (k / 40) % 3 == 1 ? nan : std::sin(0.05 * k); },
                400),
            model.series(
                Parameter::Velocity, 1, [nan](int k) { return k % 7 == 3 ? nan : 0.5 * std::cos(0.3 * k); },
                400),
            model.series(
                Parameter::Velocity, 2, [](int) { return 0.25; }, 1)};
        Plot plot;
        plot.setSize(QSizeF(640, 300));
        plot.addPlot(0, 0);
        plot.setAxis(0, 0, QStringLiteral("Velocity [m/s]"));
        plot.setAxis(0, 0, QStringLiteral("Down [m/s]"), Plot::RightAxis);
        plot.setData(0, 0, list);
        return render(plot);
    });
    list.emplace_back("symmetric-satellites-one-system-off", [] {
        Model model;
        std::vector<PlotBuffer *> list;
        const int systems[] = {Globals::gps, Globals::galileo, Globals::glonass};
        for (int i = 0; i < 24; ++i)
            list.push_back(model.satelliteSeries(
                Parameter::PhaseResiduals, systems[i % 3], i + 1,
                [i](int k) { return 0.02 + 0.01 * std::sin(0.1 * k + i) * (1 + i % 4); }, 500));
        // These flags are global and shared by all plots, so the scene sets every one itself and
        // does not depend on what ran before.
        Globals::plottedGnss.fill(true);
        // The flags are indexed by system id minus one. Switching this one off concerns 8 of the
        // 24 series.
        Globals::plottedGnss[Globals::glonass - 1] = false;
        Plot plot;
        plot.setSize(QSizeF(640, 400));
        plot.addPlot(0, 0);
        plot.setAxis(0, 0, QStringLiteral("Phase Residuals [m]"));
        plot.setData(0, 0, list);
        plot.setLegendVisibility(true);
        // Rendered into a local image so that the system is still off while the plot draws, and
        // the flags can be restored before returning.
        QImage image = render(plot);
        Globals::plottedGnss.fill(true);
        return image;
    });
    return list;
}

// Compares the scenes that this build knows, by file name; other files in the directories are
// ignored. Pixels must match exactly, with no tolerance.
int diff(const QString &a, const QString &b)
{
    int total = 0;
    for (const Scene &scene : scenes()) {
        const QImage x(QDir(a).filePath(scene.first + ".png")), y(QDir(b).filePath(scene.first + ".png"));
        if (x.isNull() || y.isNull() || x.size() != y.size()) {
            out << scene.first << ": missing or of another size\n";
            // Counts as one difference, so a missing picture makes the result fail even when all
            // others match.
            ++total;
            continue;
        }
        int differing = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col)
                differing += x.pixel(col, row) != y.pixel(col, row);
        out << scene.first << ": " << differing << " of " << x.width() * x.height() << " pixels differ\n";
        total += differing;
    }
    // The count itself would not do as an exit code: only its low eight bits reach the shell on
    // Unix, so 256 differing pixels would look like success.
    return total == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when the platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--diff"))
        return diff(args[1], args[2]);
    if (args.size() != 1) {
        out << "usage: plot_pictures DIR | plot_pictures --diff DIR_A DIR_B\n";
        // A usage error returns 2, apart from the 1 for differing pictures or a failed write.
        return 2;
    }
    // Also creates missing parent directories. Its result is not checked here, because a directory
    // that cannot be created shows up as a failed save below.
    QDir().mkpath(args[0]);
    for (const Scene &scene : scenes()) {
        const QString file = QDir(args[0]).filePath(scene.first + ".png");
        // Stops at the first picture that cannot be written; those saved before it stay in the
        // directory.
        if (!scene.second().save(file)) {
            out << "cannot write " << file << "\n";
            return 1;
        }
        out << file << "\n";
    }
    return 0;
}
