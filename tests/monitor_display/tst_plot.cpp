#include <QDir>
#include <QSet>
#include <QtTest>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "channel.h"
#include "globals.h"
#include "plot.h"
#include "plotBuffer.h"
#include "renderSupport.h"
#include "satellite.h"

namespace
{

// Exposes the item's mouse handlers the way a window would call them.
class ClickablePlot : public Plot
{
public:
    using Plot::mouseDoubleClickEvent;
    using Plot::mousePressEvent;
    using Plot::mouseReleaseEvent;
};

// Series of one page: the buffers and the satellites and channels they point at.
struct Model {
    std::vector<std::unique_ptr<PlotBuffer>> buffers;
    std::vector<std::unique_ptr<Satellite>> satellites;
    std::vector<std::unique_ptr<Channel>> channels;

    PlotBuffer *series(Parameter parameter, int component, const std::function<double(int)> &value,
                       int epochs = 50)
    {
        buffers.push_back(std::make_unique<PlotBuffer>());
        PlotBuffer *b = buffers.back().get();
        b->setUpBuffer(parameter, component + 1, component);
        for (int k = 0; k < epochs; ++k) {
            const GpsTime t(2000, 1000.0 + 0.2 * k);
            b->append(value(k), 0.1 * (component + 1));
            b->setTime(t);
            b->adaptBuffer(t, 0.2);
        }
        return b;
    }

    PlotBuffer *satelliteSeries(Parameter parameter, int gnssId, int svId,
                                const std::function<double(int)> &value)
    {
        satellites.push_back(std::make_unique<Satellite>(quint8(gnssId), quint8(svId)));
        channels.push_back(std::make_unique<Channel>(satellites.back().get(), quint8(1)));
        PlotBuffer *b = series(parameter, 0, value);
        b->setChannel(channels.back().get());
        b->setSatLegend();
        return b;
    }

    std::vector<PlotBuffer *> velocity()
    {
        return {series(Parameter::Velocity, 0, [](int k) { return 1.0 + 0.01 * k; }),
                series(Parameter::Velocity, 1, [](int) { return 2.0; }),
                series(Parameter::Velocity, 2, [](int k) { return -0.5 + 0.02 * k; })};
    }
};

QStringList visibleNames(QCPAxis *axis)
{
    QStringList names;
    for (QCPGraph *g : axis->graphs())
        if (g->visible() && g->valueAxis() == axis)
            names << g->name();
    return names;
}

QStringList legendNames(QCustomPlot *plot)
{
    QStringList names;
    for (int i = 0; i < plot->graphCount(); ++i)
        if (plot->legend->hasItemWithPlottable(plot->graph(i)))
            names << plot->graph(i)->name();
    return names;
}

QVariantList toList(const std::vector<PlotBuffer *> &buffers)
{
    QVariantList list;
    for (PlotBuffer *b : buffers)
        list << QVariant::fromValue(static_cast<QObject *>(b));
    return list;
}

// Pixels of the cell (and its edges) that differ from QCustomPlot's own
// drawing of the same plot; tick labels outside are cached differently.
int differingFromQCustomPlot(Plot &plot, const QImage &image, const QCPAxisRect *cell)
{
    QImage reference(image.size(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    {
        QCPPainter painter(&reference);
        plot.customPlot()->toPainter(&painter, image.width(), image.height());
    }
    const QRect area = cell->rect().adjusted(-1, -1, 1, 1);
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += image.pixel(x, y) != reference.pixel(x, y);
    return differing;
}

void setUpTwoCells(Plot &plot)
{
    plot.setSize(QSizeF(640, 520));
    plot.addPlot(0, 0, Plot::NoXTickLabels);
    plot.addPlot(1, 0);
    plot.setAxis(0, 0, QStringLiteral("Velocity [m/s]"));
    plot.setAxis(0, 0, QStringLiteral("Down [m/s]"), Plot::RightAxis);
    plot.setAxis(1, 0, QStringLiteral("Standard Deviation [m/s]"));
}

// The process's CPUs narrowed to the first `cpus` of its mask while it lives
// (the calling thread's mask, which the plot reads), and restored after.
class NarrowedAffinity
{
public:
    explicit NarrowedAffinity(int cpus)
    {
        CPU_ZERO(&m_saved);
        m_ok = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0 && CPU_COUNT(&m_saved) >= cpus;
        if (!m_ok)
            return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        m_ok = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~NarrowedAffinity() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    NarrowedAffinity(const NarrowedAffinity &) = delete;
    NarrowedAffinity &operator=(const NarrowedAffinity &) = delete;
    // False when the process has fewer CPUs than asked for (nothing narrowed).
    bool ok() const { return m_ok; }

private:
    cpu_set_t m_saved;
    bool m_ok = false;
};

// The ids of the process's threads as the kernel lists them.
QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// A plot whose curves hold enough points to be drawn on the drawing threads.
void fillManyCurves(Plot &plot, Model &model)
{
    setUpTwoCells(plot);
    std::vector<PlotBuffer *> list;
    for (int i = 0; i < 150; ++i)
        list.push_back(model.series(Parameter::Velocity, i % 3, [i](int k) { return std::sin(0.7 * k + i); }));
    plot.setData(0, 0, list);
    plot.setData(1, 0, list, Plot::StdDev);
}

} // namespace

class TestPlot : public QObject
{
    Q_OBJECT
private slots:
    void init() { Globals::plottedGnss.fill(true); }
    void seriesGoToTheirAxes_data();
    void seriesGoToTheirAxes();
    void legendListsGraphsInTheOrderTheyWereMade();
    void perSatelliteGraphsAreReusedAndCounted();
    void ranges_data();
    void ranges();
    void flatDataKeepsAFixedRange_data();
    void flatDataKeepsAFixedRange();
    void selectionSpansCellsAndShowsAtOnce();
    void doubleClickRestoresTimeAxis();
    void axisPositionsAreAnnouncedOutsidePaint();
    void clearHidesEverything();
    void newValuesReplaceOldOnes_data();
    void newValuesReplaceOldOnes();
    void manyCurvesLookAsDrawnOneByOne_data();
    void manyCurvesLookAsDrawnOneByOne();
    void walkedCurvesMatchQCustomPlot_data();
    void walkedCurvesMatchQCustomPlot();
    void drawingThreadsFollowTheAffinity_data();
    void drawingThreadsFollowTheAffinity();
    void drawingThreadsOutliveAPlot();
};

void TestPlot::seriesGoToTheirAxes_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<QStringList>("legend");
    QTest::newRow("values") << 0 << QStringList{"North", "East"} << QStringList{"Down"}
                            << QStringList{"North", "East", "Down"};
    QTest::newRow("standard deviations") << int(Plot::StdDev) << QStringList{"North", "East", "Down"}
                                         << QStringList{} << QStringList{"North", "East", "Down"};
    QTest::newRow("no legend") << int(Plot::NoLegend) << QStringList{"North", "East"} << QStringList{"Down"}
                               << QStringList{};
}

void TestPlot::seriesGoToTheirAxes()
{
    QFETCH(int, setting);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(QStringList, legend);
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    const std::vector<PlotBuffer *> velocity = model.velocity();
    plot.setData(0, 0, toList(velocity), setting);
    QCPAxisRect *cell = plot.cell(0, 0);
    QCOMPARE(visibleNames(cell->axis(QCPAxis::atLeft)), left);
    QCOMPARE(visibleNames(cell->axis(QCPAxis::atRight)), right);
    QCOMPARE(legendNames(plot.customPlot()), legend);

    // Values, or standard deviations with StdDev.
    const QCPGraph *north = cell->axis(QCPAxis::atLeft)->graphs().first();
    QCOMPARE(north->data()->size(), velocity[0]->count());
    const double expected = (setting & Plot::StdDev) ? velocity[0]->stdDevAt(0) : velocity[0]->yAt(0);
    QCOMPARE(north->data()->at(0)->value, expected);
    QCOMPARE(north->data()->at(0)->key, velocity[0]->xAt(0));
    QCOMPARE(north->pen().color(), velocity[0]->getColor());

    // A unit that belongs in the legend is shown there.
    const std::vector<PlotBuffer *> position = {
        model.series(Parameter::AbsolutePosition, 0, [](int k) { return 48.1 + 1e-6 * k; })};
    plot.setData(1, 0, toList(position));
    QCOMPARE(visibleNames(plot.cell(1, 0)->axis(QCPAxis::atLeft)),
             QStringList{QStringLiteral("Latitude [°]")});
    // A cell that does not exist is left alone.
    plot.setData(5, 3, toList(velocity));
}

void TestPlot::legendListsGraphsInTheOrderTheyWereMade()
{
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    const std::vector<PlotBuffer *> velocity = model.velocity(); // North, East left; Down right
    auto legendItems = [&plot] {                                 // in the legend's own order
        QStringList names;
        QCPLegend *legend = plot.customPlot()->legend;
        for (int i = 0; i < legend->itemCount(); ++i)
            if (auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i)))
                names << item->plottable()->name();
        return names;
    };
    plot.setData(0, 0, velocity);
    QCOMPARE(legendItems(), (QStringList{"North", "East", "Down"}));
    // Three more graphs are made, the left ones first, whatever the order of the buffers.
    PlotBuffer *down = model.series(Parameter::Velocity, 2, [](int) { return 1.0; });
    PlotBuffer *north = model.series(Parameter::Velocity, 0, [](int) { return 3.0; });
    PlotBuffer *hidden = model.series(Parameter::Velocity, 1, [](int) { return 4.0; });
    hidden->setLegendEnabled(false);
    plot.setData(0, 0, std::vector<PlotBuffer *>{down, velocity[0], velocity[1], hidden, velocity[2], north});
    QCOMPARE(legendItems(), (QStringList{"North", "East", "Down", "North", "Down"}));
}

void TestPlot::perSatelliteGraphsAreReusedAndCounted()
{
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    std::vector<PlotBuffer *> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(model.satelliteSeries(Parameter::CodeResiduals,
                                             i < 20 ? Globals::gps : Globals::galileo, i + 1,
                                             [i](int k) { return 0.01 * (i - 20) + 0.001 * k; }));
    plot.setData(0, 0, toList(many));
    QCOMPARE(plot.satelliteCountText(), QStringLiteral("N = 40"));
    const int graphs = plot.customPlot()->graphCount();

    std::vector<PlotBuffer *> few(many.begin() + 15, many.begin() + 25); // 5 GPS, 5 Galileo
    plot.setData(0, 0, toList(few));
    QCOMPARE(plot.customPlot()->graphCount(), graphs); // reused, not deleted
    QCOMPARE(plot.satelliteCountText(), QStringLiteral("N = 10"));
    QCOMPARE(visibleNames(plot.cell(0, 0)->axis(QCPAxis::atLeft)).first(), QStringLiteral("GPS 16 (f=1)"));

    Globals::plottedGnss[Globals::galileo - 1] = false;
    plot.setData(0, 0, toList(few));
    QCOMPARE(plot.satelliteCountText(), QStringLiteral("N = 5"));

    // A series whose system id is outside the switch table is still drawn.
    std::vector<PlotBuffer *> odd = {
        model.satelliteSeries(Parameter::CodeResiduals, 0, 3, [](int) { return 1.0; })};
    plot.setData(0, 0, toList(odd));
    QCOMPARE(plot.satelliteCountText(), QStringLiteral("N = 1"));

    // The annotation is painted for per-satellite plots only.
    const QImage withText = renderItem(plot);
    plot.setData(0, 0, toList(model.velocity()));
    const QImage plain = renderItem(plot);
    const QRect textArea(plot.xRightAxis() - 70, plot.cell(0, 0)->top() + 8, 70, 18);
    const QColor grey(100, 100, 100);
    QVERIFY(countPixels(withText, grey, 30, textArea) > 0);
    QCOMPARE(countPixels(plain, grey, 30, textArea), 0);
}

void TestPlot::ranges_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // 50 values first, first + step, ...
    QTest::newRow("widened by a quarter") << int(Parameter::Velocity) << 1.0 << 2.0 / 49 << 0.5 << 3.5;
    QTest::newRow("symmetric about 0") << int(Parameter::CodeResiduals) << 1.0 << 2.0 / 49 << -3.5 << 3.5;
    QTest::newRow("ambiguities all zero") << int(Parameter::Ambiguities) << 0.0 << 0.0 << -1.0 << 1.0;
}

void TestPlot::ranges()
{
    QFETCH(int, parameter);
    QFETCH(double, first);
    QFETCH(double, step);
    QFETCH(double, lower);
    QFETCH(double, upper);
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    const std::vector<PlotBuffer *> list = {
        model.series(Parameter(parameter), 0, [&](int k) { return first + step * k; })};
    plot.setData(0, 0, toList(list));
    const QCPRange range = plot.cell(0, 0)->axis(QCPAxis::atLeft)->range();
    QVERIFY2(std::fabs(range.lower - lower) < 1e-9 && std::fabs(range.upper - upper) < 1e-9,
             qPrintable(QStringLiteral("%1 ... %2").arg(range.lower).arg(range.upper)));
}

// Flat data (the filter page's standard deviations, all equal) once made the
// range grow about 1.5x per epoch up to 1e15 within 20 s.
void TestPlot::flatDataKeepsAFixedRange_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("setting");
    QTest::newRow("residual SDs") << int(Parameter::CodeResiduals) << 0.3 << int(Plot::StdDev);
    QTest::newRow("residual values") << int(Parameter::PhaseResiduals) << -2.5 << int(Plot::None);
    QTest::newRow("velocity SDs") << int(Parameter::Velocity) << 0.1 << int(Plot::StdDev);
    QTest::newRow("zero") << int(Parameter::Acceleration) << 0.0 << int(Plot::None);
    QTest::newRow("a third") << int(Parameter::Velocity) << 1.0 / 3.0 << int(Plot::None);
}

void TestPlot::flatDataKeepsAFixedRange()
{
    QFETCH(int, parameter);
    QFETCH(double, value);
    QFETCH(int, setting);
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    std::vector<PlotBuffer *> list;
    for (int i = 0; i < 3; ++i) {
        PlotBuffer *b = model.series(Parameter(parameter), 0, [&](int) { return value; });
        // Every series flat at the same value, standard deviations included.
        b->clearSeries();
        for (int k = 0; k < 50; ++k) {
            const GpsTime t(2000, 1000.0 + 0.2 * k);
            b->setTime(t);
            b->append(value, value);
            b->adaptBuffer(t, 0.2);
        }
        list.push_back(b);
    }
    const int row = setting == Plot::StdDev ? 1 : 0;
    QCPAxis *axis = plot.cell(row, 0)->axis(QCPAxis::atLeft);
    plot.setData(row, 0, toList(list), setting);
    const QCPRange first = axis->range();
    for (int epoch = 0; epoch < 100; ++epoch)
        plot.setData(row, 0, toList(list), setting);
    const QCPRange range = axis->range();
    QCOMPARE(range, first);
    QVERIFY2(range.contains(value) && range.size() > 0 && range.size() <= 4 * std::max(std::fabs(value), 1.0),
             qPrintable(QStringLiteral("%1 ... %2").arg(range.lower).arg(range.upper)));
    // The value does not sit on the edge of the range.
    QVERIFY(value - range.lower >= range.size() / 8 && range.upper - value >= range.size() / 8);
}

void TestPlot::selectionSpansCellsAndShowsAtOnce()
{
    ClickablePlot plot;
    setUpTwoCells(plot);
    Model model;
    const std::vector<PlotBuffer *> velocity = model.velocity();
    plot.setData(0, 0, toList(velocity));
    plot.setData(1, 0, toList(velocity), Plot::StdDev);
    // The East curve (constant 2.0) is drawn in its own orange until it is selected.
    QCPAxisRect *cell = plot.cell(0, 0);
    const QPointF at(cell->axis(QCPAxis::atBottom)->coordToPixel(-5.0),
                     cell->axis(QCPAxis::atLeft)->coordToPixel(2.0));
    const QRect band(cell->left(), int(at.y()) - 2, cell->width(), 5);
    auto orange = [&](const QImage &image) {
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) - qBlue(p) > 60;
            }
        return n;
    };
    const QImage before = renderItem(plot);
    QVERIFY(orange(before) > 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    plot.mousePressEvent(&press);
    plot.mouseReleaseEvent(&release);

    // Handled before the next paint, with no event loop turn in between.
    QCOMPARE(plot.selectedGraphName(), QStringLiteral("East"));
    int selectedEast = 0;
    for (int i = 0; i < plot.customPlot()->graphCount(); ++i) {
        const QCPGraph *g = plot.customPlot()->graph(i);
        if (g->visible() && g->selected())
            selectedEast += g->name() == QStringLiteral("East") ? 1 : 100;
    }
    QCOMPARE(selectedEast, 2); // the East curve of both cells, nothing else
    QVERIFY(orange(renderItem(plot)) < orange(before) / 10);

    // New data keeps the selection on the same component.
    plot.setData(0, 0, toList(velocity));
    QCOMPARE(plot.selectedGraphName(), QStringLiteral("East"));
    emit plot.deselectAll();
    QCOMPARE(plot.selectedGraphName(), QString());
    QVERIFY(orange(renderItem(plot)) > 20);
}

void TestPlot::doubleClickRestoresTimeAxis()
{
    ClickablePlot plot;
    setUpTwoCells(plot);
    QCPAxis *time = plot.cell(0, 0)->axis(QCPAxis::atBottom);
    time->setRange(-50, -10);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    plot.mouseDoubleClickEvent(&click);
    QCOMPARE(time->range(), QCPRange(-120, 0));
}

void TestPlot::axisPositionsAreAnnouncedOutsidePaint()
{
    Plot plot;
    QSignalSpy axis(&plot, &Plot::axisChanged);
    setUpTwoCells(plot);
    QVERIFY(axis.count() > 0);
    Model model;
    plot.setData(0, 0, toList(model.velocity()));
    QCOMPARE(plot.xLeftAxis(), std::max(plot.cell(0, 0)->left(), plot.cell(1, 0)->left()));
    QCOMPARE(plot.xRightAxis(), std::max(plot.cell(0, 0)->right(), plot.cell(1, 0)->right()));
    QVERIFY(plot.xLeftAxis() > 0 && plot.xRightAxis() < 640);
    // Margins are joined: both cells share their left and right edges.
    QCOMPARE(plot.cell(0, 0)->left(), plot.cell(1, 0)->left());

    const int announced = axis.count();
    const int left = plot.xLeftAxis();
    renderItem(plot);
    renderItem(plot);
    QCOMPARE(axis.count(), announced);
    QCOMPARE(plot.xLeftAxis(), left);

    plot.setSize(QSizeF(400, 300));
    QVERIFY(axis.count() > announced);
    QVERIFY(plot.xRightAxis() < 400);
}

void TestPlot::clearHidesEverything()
{
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    plot.setData(0, 0, toList(model.velocity()));
    plot.setLegendVisibility(true);
    QVERIFY(plot.customPlot()->legend->visible());
    plot.clear();
    QVERIFY(!plot.customPlot()->legend->visible());
    for (int i = 0; i < plot.customPlot()->graphCount(); ++i)
        QVERIFY(!plot.customPlot()->graph(i)->visible());
    QVERIFY(!plot.cell(0, 0)->axis(QCPAxis::atLeft)->visible());
    QVERIFY(!plot.cell(0, 0)->axis(QCPAxis::atRight)->visible());
}

void TestPlot::newValuesReplaceOldOnes_data()
{
    QTest::addColumn<double>("step");
    // As many points as before: the graph's points are written over.
    QTest::newRow("same count, new newest value") << 0.0;
    // A step back in time on the same epoch: the points that would now lie
    // in the future give way, the graph shows exactly those left.
    QTest::newRow("fewer points after a step back") << -0.5;
}

void TestPlot::newValuesReplaceOldOnes()
{
    QFETCH(double, step);
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    PlotBuffer *b = model.series(Parameter::Velocity, 0, [](int k) { return 0.01 * k; });
    plot.setData(0, 0, std::vector<PlotBuffer *>{b});
    const QCPGraph *graph = plot.cell(0, 0)->axis(QCPAxis::atLeft)->graphs().first();
    const int before = graph->data()->size();
    const QCPGraphData *storage = &*graph->data()->constBegin();

    b->setLastY(5.0);
    if (step != 0.0)
        b->adaptBuffer(b->getTime(), step);
    QCOMPARE(b->count(), step != 0.0 ? before - 2 : before);
    plot.setData(0, 0, std::vector<PlotBuffer *>{b});

    std::vector<std::pair<double, double>> expected, shown;
    for (int i = 0; i < b->count(); ++i)
        expected.emplace_back(b->xAt(i), b->yAt(i));
    std::sort(expected.begin(), expected.end());
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        shown.emplace_back(it->key, it->value);
    QVERIFY(shown == expected);
    QCOMPARE(shown.back().second, 5.0);
    if (step == 0.0) // in the graph's own storage, with no copy made first
        QCOMPARE(&*graph->data()->constBegin(), storage);
}

void TestPlot::manyCurvesLookAsDrawnOneByOne_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("change");
    // The item renders into a cached picture; it must equal QCustomPlot's own drawing.
    QTest::newRow("3 curves") << 3 << false << false << 0;
    QTest::newRow("150 curves") << 150 << false << false << 0;
    QTest::newRow("150 curves, one selected") << 150 << true << false << 0;
    QTest::newRow("150 curves cut at every edge") << 150 << true << true << 0;
    // Curves are walked before the painter is set up, and after the layout the drawing would do.
    QTest::newRow("150 curves, every fourth antialiased") << 150 << false << false << 1;
    QTest::newRow("150 curves, axes hidden, laid out as drawn") << 150 << false << false << 2;
}

void TestPlot::manyCurvesLookAsDrawnOneByOne()
{
    QFETCH(int, curves);
    QFETCH(bool, select);
    QFETCH(bool, cut);
    QFETCH(int, change);
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    std::vector<PlotBuffer *> list;
    for (int i = 0; i < curves; ++i) // crossing noisy curves in 7 colours, some on the right axis
        list.push_back(model.series(Parameter::Velocity, i % 3,
                                    [i](int k) { return std::sin(0.7 * k + i) * (1 + i % 5) + 0.05 * i; }));
    plot.setData(0, 0, list);
    plot.setData(1, 0, list, Plot::StdDev);
    if (select) {
        QCPGraph *graph = plot.cell(0, 0)->axis(QCPAxis::atLeft)->graphs().at(curves / 2);
        graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
        plot.setData(0, 0, list); // runs the selection across cells, as a click does
    }
    if (cut) { // ranges narrower than the curves, as after zooming in
        for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)}) {
            cell->axis(QCPAxis::atBottom)->setRange(-8, -2);
            cell->axis(QCPAxis::atLeft)->setRange(-0.5, 0.5);
            cell->axis(QCPAxis::atRight)->setRange(-0.5, 0.5);
        }
        plot.setLegendVisibility(false); // shows changes made on the QCustomPlot directly
    }
    if (change == 1) { // QCustomPlot draws these curves itself, among the walked ones
        plot.customPlot()->setNotAntialiasedElements(QCP::aeNone);
        for (int i = 0; i < plot.customPlot()->graphCount(); ++i)
            plot.customPlot()->graph(i)->setAntialiased(i % 4 == 0);
        plot.setLegendVisibility(false);
    }
    if (change == 2)
        plot.clearAxis(); // the margins shrink, with no layout until the picture is drawn
    const QImage image = renderItem(plot);

    for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)})
        QCOMPARE(differingFromQCustomPlot(plot, image, cell), 0);
}

void TestPlot::walkedCurvesMatchQCustomPlot_data()
{
    QTest::addColumn<int>("shape");
    // The item works out the pixels of plain curves itself; these are the
    // cases where that differs most from a straight walk along the points.
    QTest::newRow("gaps of NaN, one at each end") << 0;
    QTest::newRow("series of one point, flat series") << 1;
    QTest::newRow("steps below a pixel and jumps across the cell") << 2;
    QTest::newRow("more points than pixels (sampled)") << 3;
    QTest::newRow("curves leaving the cells on every side") << 4;
}

void TestPlot::walkedCurvesMatchQCustomPlot()
{
    QFETCH(int, shape);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Plot plot;
    setUpTwoCells(plot);
    Model model;
    std::vector<PlotBuffer *> list;
    for (int i = 0; i < 60; ++i) { // more points than the item draws on the GUI thread alone
        std::function<double(int)> value;
        switch (shape) {
        case 0:
            value = [i, nan](int k) {
                return k == 0 || k == 49 || (k + i) % 9 < 2 ? nan : std::sin(0.3 * k + i);
            };
            break;
        case 1:
            value = [i](int k) { return i % 2 ? 0.1 * i : std::cos(k + i); };
            break;
        case 2:
            value = [i](int k) { return k % 5 != 4 ? 1e-3 * k * (i % 4) : (k % 2 ? 40.0 : -40.0) + i; };
            break;
        default:
            value = [i](int k) { return std::sin(0.9 * k + i) * (1 + i % 5); };
            break;
        }
        const int epochs = shape == 1 && i % 2 ? 1 : shape == 3 ? 600 : 50;
        list.push_back(model.series(Parameter::Velocity, i % 3, value, epochs));
    }
    plot.setData(0, 0, list);
    plot.setData(1, 0, list, Plot::StdDev);
    if (shape == 3)
        plot.setSize(QSizeF(300, 520)); // under 200 pixels for 600 points
    if (shape == 4) {
        for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)}) {
            cell->axis(QCPAxis::atBottom)->setRange(-7.3, -1.9);
            cell->axis(QCPAxis::atLeft)->setRange(-0.7, 0.45);
            cell->axis(QCPAxis::atRight)->setRange(-0.3, 0.8);
        }
        plot.setLegendVisibility(false); // shows changes made on the QCustomPlot directly
    }
    const QImage image = renderItem(plot);

    for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)}) {
        QCOMPARE(differingFromQCustomPlot(plot, image, cell), 0);
        // The curves are there: the cell differs from the same plot without them.
        int curvePixels = 0;
        for (int y = cell->top(); y <= cell->bottom(); ++y)
            for (int x = cell->left(); x <= cell->right(); ++x)
                curvePixels += qRed(image.pixel(x, y)) != qGreen(image.pixel(x, y));
        QVERIFY2(curvePixels > 100, qPrintable(QString::number(curvePixels)));
    }
}

void TestPlot::drawingThreadsFollowTheAffinity_data()
{
    QTest::addColumn<int>("cpus");
    QTest::addColumn<int>("threads");
    QTest::newRow("one CPU: the GUI thread alone") << 1 << 0;
    QTest::newRow("two CPUs") << 2 << 1;
    QTest::newRow("four CPUs") << 4 << 3;
}

// The drawing threads are sized by the CPUs the process may use, not by all
// the machine has; the picture is the same whichever threads draw it.
void TestPlot::drawingThreadsFollowTheAffinity()
{
    QFETCH(int, cpus);
    QFETCH(int, threads);
    const NarrowedAffinity narrowed(cpus);
    if (!narrowed.ok())
        QSKIP("the process may not use that many CPUs");
    Plot plot;
    QCOMPARE(Plot::drawingPool().maxThreadCount(), threads);
    Model model;
    fillManyCurves(plot, model);
    const QImage image = renderItem(plot);
    for (const QCPAxisRect *cell : {plot.cell(0, 0), plot.cell(1, 0)})
        QCOMPARE(differingFromQCustomPlot(plot, image, cell), 0);
}

// The plots share their drawing threads: a plot that goes (a page switch)
// ends none of them, and the next plot draws on the same pool.
void TestPlot::drawingThreadsOutliveAPlot()
{
    const NarrowedAffinity narrowed(4);
    if (!narrowed.ok())
        QSKIP("the process may not use 4 CPUs");
    Model model;
    auto first = std::make_unique<Plot>();
    fillManyCurves(*first, model);
    renderItem(*first);
    const QSet<QString> whileShown = threadIds();
    QVERIFY(whileShown.size() > 1);
    first.reset();
    QVERIFY(threadIds().contains(whileShown)); // no thread ended with the plot

    Plot second;
    fillManyCurves(second, model);
    const QImage image = renderItem(second);
    for (const QCPAxisRect *cell : {second.cell(0, 0), second.cell(1, 0)})
        QCOMPARE(differingFromQCustomPlot(second, image, cell), 0);
}

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
