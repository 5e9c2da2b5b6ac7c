#include "plot.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRunnable>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <algorithm>
#include <cmath>
#include <functional>

#include "channel.h"
#include "cpucount.h"
#include "globals.h"
#include "lineRaster.h"
#include "plotBuffer.h"
#include "satellite.h"

namespace
{

constexpr int kMaxCells = 16; // rows or columns; guards the layout grid against wild indexes
constexpr double kAmbiguityZero = 1e-13;
// Drawing threads besides the GUI thread: one per other CPU the process may
// use, up to an 8-core machine. A walk task is one curve, so a thread that
// gets no processor holds up little, and 7 against 5 takes a tenth off the frame.
constexpr int kMaxDrawWorkers = 7;
// Points below which the curves are walked and set on the GUI thread alone.
constexpr int kParallelDrawPoints = 4000;
// Narrowest strip of the image that one thread sets the curves' pixels in: 2^5 columns.
constexpr int kMinStripShift = 5;
const QColor kGridColor(170, 170, 170);
const QColor kAnnotationColor(100, 100, 100);

QFont tickFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    return font;
}

QPen gridPen()
{
    return QPen(kGridColor, 1, Qt::DotLine);
}

// Every plot draws on these: a page switch makes and ends no thread. Tasks
// hold only their own queue, so a plot that goes leaves nothing behind here.
Q_GLOBAL_STATIC(QThreadPool, sharedDrawingPool)

} // namespace

// A graph that remembers the value range of the points it was given (so the
// axes are fitted without reading every point again) and that the plot's
// drawer draws in its place on the layer.
class Plot::Graph : public QCPGraph
{
public:
    Graph(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

    // Set by fillGraph: non-NaN values, as QCPGraph::getValueRange counts them.
    bool hasValueRange = false;
    QCPRange valueRange;
    // Set while the plot's drawer draws the graphs in its place on the layer.
    bool drawnByDrawer = false;

    // Set per frame by the drawer: whether the curve is walked into runs
    // (else QCustomPlot draws it), where its pixels may go, and the runs.
    bool walked = false;
    QRect walkClip;
    unsigned walkColor = 0;
    std::vector<LineRaster::Run> runs;
    // Per strip of the picture, the first and past the last run that sets pixels in it.
    std::vector<std::pair<size_t, size_t>> stripRuns;

    // Whether QCustomPlot would draw this graph with a plain 1-px opaque
    // solid pen alone (no fill, scatters or selection), which the walk covers.
    bool plainLine() const
    {
        const QPen &p = pen();
        return lineStyle() == lsLine && scatterStyle().isNone() && brush().style() == Qt::NoBrush &&
               selection().isEmpty() && p.style() == Qt::SolidLine && p.brush().style() == Qt::SolidPattern &&
               p.color().alpha() == 255 && (p.widthF() == 0.0 || qFuzzyCompare(p.widthF(), 1.0));
    }

    // Where the layer lets this graph draw.
    QRect layerClip() const { return clipRect().translated(0, -1); }

    // The painter state the layer would give this graph.
    void prepare(QCPPainter *painter) const
    {
        painter->setClipRect(layerClip());
        applyDefaultAntialiasingHint(painter);
    }

    void drawItself(QCPPainter *painter) { QCPGraph::draw(painter); }

    // The runs of the curve as QCPGraph::draw strokes it: its pixel points,
    // broken at NaN (and infinite values), each piece one polyline; then
    // which runs fall in which strip of 2^stripShift columns. Reads the
    // graph and its axes only, so any thread may walk it.
    void walk(const QRect &device, int strips, int stripShift)
    {
        runs.clear();
        stripRuns.assign(size_t(strips), {0, 0});
        if (!keyAxis() || !valueAxis() || keyAxis()->range().size() <= 0 || data()->isEmpty())
            return;
        const QPointF *points = nullptr;
        int n = 0;
        if (pixelPoints()) {
            points = m_points.data();
            n = m_pointCount;
        } else {
            getLines(&m_lines, QCPDataRange(0, dataCount()));
            points = m_lines.constData();
            n = m_lines.size();
        }
        LineRaster::Walker walker(walkClip, device, pen().capStyle() != Qt::FlatCap);
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(points[i].y()) || std::isnan(points[i].x()) || std::isinf(points[i].y())) {
                walker.polyline(points + start, i - start, runs);
                start = i + 1;
            }
        }
        walker.polyline(points + start, n - start, runs);

        auto stripOf = [strips, stripShift](int x) {
            return std::max(0, std::min(strips - 1, x >> stripShift));
        };
        for (auto &range : stripRuns)
            range = {runs.size(), 0};
        for (size_t i = 0; i < runs.size(); ++i) {
            for (int k = stripOf(runs[i].left()), last = stripOf(runs[i].right()); k <= last; ++k) {
                auto &range = stripRuns[size_t(k)];
                range.first = std::min(range.first, i);
                range.second = i + 1;
            }
        }
    }

protected:
    void draw(QCPPainter *painter) override
    {
        if (!drawnByDrawer)
            QCPGraph::draw(painter);
    }

private:
    // The pixel points getLines gives, worked out in one pass into m_points,
    // where that is plain: linear axes, keys across, not reversed, and too
    // few points for adaptive sampling. False where getLines must do it.
    bool pixelPoints()
    {
        const QCPAxis *key = keyAxis(), *value = valueAxis();
        if (key->orientation() != Qt::Horizontal || value->orientation() != Qt::Vertical ||
            key->scaleType() != QCPAxis::stLinear || value->scaleType() != QCPAxis::stLinear ||
            key->rangeReversed() || value->rangeReversed())
            return false;
        const QCPRange keys = key->range(), values = value->range();
        const QCPGraphDataContainer::const_iterator begin = data()->findBegin(keys.lower);
        const QCPGraphDataContainer::const_iterator end = data()->findEnd(keys.upper);
        m_pointCount = 0;
        if (begin == end)
            return true;
        if (adaptiveSampling()) {
            const double span = qAbs(key->coordToPixel(begin->key) - key->coordToPixel((end - 1)->key));
            if (2 * span + 2 < double(std::numeric_limits<int>::max()) && end - begin >= int(2 * span + 2))
                return false;
        }
        // QCPAxis::coordToPixel's arithmetic, operation for operation.
        const double keyLower = keys.lower, keySize = keys.upper - keys.lower;
        const double left = key->axisRect()->left(), width = key->axisRect()->width();
        const double valueLower = values.lower, valueSize = values.upper - values.lower;
        const double bottom = value->axisRect()->bottom(), height = value->axisRect()->height();
        // Every point is written below: the buffer only grows, and is not cleared.
        m_pointCount = int(end - begin);
        if (m_points.size() < size_t(m_pointCount))
            m_points.resize(size_t(m_pointCount));
        QPointF *out = m_points.data();
        for (auto it = begin; it != end; ++it, ++out)
            *out = QPointF((it->key - keyLower) / keySize * width + left,
                           bottom - (it->value - valueLower) / valueSize * height);
        return true;
    }

    std::vector<QPointF> m_points;
    int m_pointCount = 0;
    QVector<QPointF> m_lines;
};

// Sits on the graphs' layer and, while the item renders its picture, draws
// all graphs there at once; otherwise it draws nothing and each graph draws itself.
class Plot::Drawer : public QCPLayerable
{
public:
    Drawer(QCustomPlot *plot, const QString &layer, std::function<void(QCPPainter *)> drawGraphs)
        : QCPLayerable(plot, layer), m_drawGraphs(std::move(drawGraphs))
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override {}
    void draw(QCPPainter *painter) override { m_drawGraphs(painter); }

private:
    std::function<void(QCPPainter *)> m_drawGraphs;
};

// Exposes the layout pass so axis positions can be worked out on the GUI
// thread without rendering, and the drawing of all layers into an image.
class Plot::Widget : public QCustomPlot
{
public:
    void layoutNow() { updateLayout(); }
    // Unlike toPainter, this keeps the tick-label cache (the background is transparent).
    // The layout must be done (layoutNow): drawing lays nothing out, so that the
    // geometry the drawing threads read meanwhile stays untouched.
    void drawInto(QImage &image)
    {
        QCPPainter painter(&image);
        m_laidOut = true;
        draw(&painter);
        m_laidOut = false;
    }

protected:
    void updateLayout() override
    {
        if (!m_laidOut)
            QCustomPlot::updateLayout();
    }

private:
    bool m_laidOut = false;
};

Plot::Plot(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_customPlot(new Widget), m_marginGroup(new QCPMarginGroup(m_customPlot))
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::AllButtons);

    m_customPlot->legend->setFont(QFont(QStringLiteral("Arial"), 7));
    m_customPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    m_customPlot->setBackground(Qt::transparent);
    m_customPlot->setInteractions(QCP::iSelectPlottables);
    // Curves are drawn without antialiasing: it halves the drawing time of 150 satellite series.
    m_customPlot->setNotAntialiasedElements(QCP::aePlottables);
    m_customPlot->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_customPlot->addLayer(QStringLiteral("graphs"), m_customPlot->layer(QStringLiteral("main")),
                           QCustomPlot::limAbove);
    m_graphLayer = m_customPlot->layer(QStringLiteral("graphs"));
    new Drawer(m_customPlot, m_graphLayer->name(), [this](QCPPainter *painter) { // the plot takes it
        if (m_frameBits)
            drawGraphs(painter);
    });
    drawingPool().setMaxThreadCount(std::clamp(usableCpuCount() - 1, 0, kMaxDrawWorkers));
    m_rowSpacing = m_customPlot->plotLayout()->rowSpacing();
    m_columnSpacing = m_customPlot->plotLayout()->columnSpacing();

    connect(m_customPlot, &QCustomPlot::selectionChangedByUser, this, &Plot::selectionHandler);
    connect(this, &Plot::deselectAll, m_customPlot, &QCustomPlot::deselectAll);
    connect(this, &Plot::deselectAll, this, [this] {
        m_selectedGraphName.clear();
        invalidate();
    });
    connect(this, &QQuickItem::widthChanged, this, &Plot::updateCustomPlotSize);
    connect(this, &QQuickItem::heightChanged, this, &Plot::updateCustomPlotSize);
    connect(this, &Plot::rowSpacingChanged, this, [this] {
        m_customPlot->plotLayout()->setRowSpacing(m_rowSpacing);
        relayout();
    });
    connect(this, &Plot::columnSpacingChanged, this, [this] {
        m_customPlot->plotLayout()->setColumnSpacing(m_columnSpacing);
        relayout();
    });
}

Plot::~Plot()
{
    finishTasks(m_walking);
    delete m_customPlot;
}

QThreadPool &Plot::drawingPool()
{
    return *sharedDrawingPool();
}

QCustomPlot *Plot::customPlot() const
{
    return m_customPlot;
}

void Plot::setRowSpacing(int spacing)
{
    if (spacing == m_rowSpacing)
        return;
    m_rowSpacing = spacing;
    emit rowSpacingChanged();
}

void Plot::setColumnSpacing(int spacing)
{
    if (spacing == m_columnSpacing)
        return;
    m_columnSpacing = spacing;
    emit columnSpacingChanged();
}

QCPAxisRect *Plot::cell(int row, int column) const
{
    QCPLayoutGrid *grid = m_customPlot->plotLayout();
    if (row < 0 || column < 0 || row >= grid->rowCount() || column >= grid->columnCount())
        return nullptr;
    return qobject_cast<QCPAxisRect *>(grid->element(row, column));
}

std::vector<QCPAxisRect *> Plot::cells() const
{
    std::vector<QCPAxisRect *> result;
    QCPLayoutGrid *grid = m_customPlot->plotLayout();
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (auto *rect = qobject_cast<QCPAxisRect *>(grid->element(r, c)))
                result.push_back(rect);
    return result;
}

void Plot::addPlot(int row, int col, int plotSetting)
{
    if (row < 0 || col < 0 || row >= kMaxCells || col >= kMaxCells)
        return;
    QCPAxisRect *rect = cell(row, col);
    if (!rect) {
        rect = new QCPAxisRect(m_customPlot, true);
        m_customPlot->plotLayout()->addElement(row, col, rect);
    }
    clearAxis();
    rect->setAutoMargins(QCP::msAll);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_marginGroup);

    QCPAxis *time = rect->axis(QCPAxis::atBottom);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    ticker->addTick(-120, QStringLiteral("-2 min"));
    ticker->addTick(-90, QStringLiteral("-1.5 min"));
    ticker->addTick(-60, QStringLiteral("-1 min"));
    ticker->addTick(-30, QStringLiteral("-0.5 min"));
    ticker->addTick(0, QStringLiteral("0"));
    time->setTicker(ticker);
    time->setRange(-120, 0);
    time->setLayer(QStringLiteral("axes"));
    time->grid()->setPen(gridPen());
    if (plotSetting & NoXTickLabels) {
        time->setTickLabels(false);
    } else {
        time->setTickLabels(true);
        time->setTickLabelColor(m_labelColor);
        time->setTickLabelFont(tickFont());
    }
    drawGradients();
}

void Plot::setAxis(int row, int column, const QString &label, int plotSetting)
{
    QCPAxisRect *rect = cell(row, column);
    if (!rect)
        return;
    QCPAxis *axis = rect->axis((plotSetting & RightAxis) ? QCPAxis::atRight : QCPAxis::atLeft);
    axis->setLabelPadding(m_labelPadding);
    axis->setVisible(true);
    axis->grid()->setVisible(true);
    axis->grid()->setPen(gridPen());
    axis->setRange(-1, 1);
    axis->setLabelColor(m_labelColor);
    axis->setLabel(label);
    if (plotSetting & NoYTickLabels) {
        axis->setTickLabels(false);
    } else {
        axis->setTickLabels(true);
        axis->setTickLabelColor(m_labelColor);
        axis->setTickLabelFont(tickFont());
    }
    relayout();
}

void Plot::clearAxis()
{
    for (QCPAxisRect *rect : cells()) {
        rect->axis(QCPAxis::atLeft)->setVisible(false);
        rect->axis(QCPAxis::atRight)->setVisible(false);
    }
    invalidate();
}

void Plot::clear()
{
    clearAxis();
    QCPLayoutGrid *grid = m_customPlot->plotLayout();
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            setData(r, c, std::vector<PlotBuffer *>()); // hides every graph of the cell
    m_customPlot->legend->setVisible(false);
    invalidate();
}

void Plot::setLegendVisibility(bool isVisible)
{
    m_customPlot->legend->setVisible(isVisible);
    relayout();
}

void Plot::setData(int row, int column, const QVariantList &plotBufferList, int plotSetting)
{
    std::vector<PlotBuffer *> buffers;
    buffers.reserve(size_t(plotBufferList.size()));
    for (const QVariant &v : plotBufferList)
        if (auto *b = qobject_cast<PlotBuffer *>(v.value<QObject *>()))
            buffers.push_back(b);
    setData(row, column, buffers, plotSetting);
}

void Plot::fillGraph(Graph *graph, const PlotBuffer &buffer, bool stdDev)
{
    const int n = buffer.count();
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    bool found = false;
    auto seen = [&](double v) {
        if (std::isnan(v))
            return;
        found = true;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    };
    auto remember = [&] {
        graph->hasValueRange = found;
        graph->valueRange = QCPRange(lowest, highest);
    };
    // Usual epoch: as many points as before, all placeable and in order. They
    // are written over the graph's own points, with no new storage.
    QCPGraphDataContainer &data = *graph->data();
    if (data.size() == n) {
        auto point = data.begin();
        double previous = -std::numeric_limits<double>::infinity();
        int i = 0;
        for (; i < n; ++i, ++point) {
            const double x = buffer.xAt(i);
            if (!(x >= previous)) // NaN or out of order: rebuilt below
                break;
            previous = x;
            point->key = x;
            point->value = stdDev ? buffer.stdDevAt(i) : buffer.yAt(i);
            seen(point->value);
        }
        if (i == n) {
            remember();
            return;
        }
        found = false;
        lowest = std::numeric_limits<double>::infinity();
        highest = -std::numeric_limits<double>::infinity();
    }
    // The graph is given storage that nothing else shares, so that the next
    // fill writes over its points in place instead of copying them first.
    QVector<QCPGraphData> points(n);
    int used = 0;
    bool sorted = true;
    double previous = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const double x = buffer.xAt(i);
        if (std::isnan(x)) // an age the plot cannot place
            continue;
        if (x < previous)
            sorted = false;
        previous = x;
        const double v = stdDev ? buffer.stdDevAt(i) : buffer.yAt(i);
        seen(v);
        points[used++] = QCPGraphData(x, v);
    }
    points.resize(used);
    if (!sorted) // here, while the points are still this function's alone
        std::sort(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>);
    graph->data()->set(points, true);
    remember();
}

void Plot::setData(int row, int column, const std::vector<PlotBuffer *> &plotBuffers, int plotSetting)
{
    QCPAxisRect *rect = cell(row, column);
    if (!rect)
        return;
    const bool stdDev = plotSetting & StdDev;
    QCPAxis *keyAxis = rect->axis(QCPAxis::atBottom);
    QCPAxis *leftAxis = rect->axis(QCPAxis::atLeft);
    QCPAxis *rightAxis = rect->axis(QCPAxis::atRight);
    auto onRight = [stdDev](const PlotBuffer *b) { return b->isOnRightAxis() && !stdDev; };

    int leftCount = 0, rightCount = 0;
    for (const PlotBuffer *b : plotBuffers)
        ++(onRight(b) ? rightCount : leftCount);

    auto shown = [](const PlotBuffer *b) {
        bool plotted = true;
        if (b->isSatDepend()) {
            const Satellite *sat = b->getChannel()->getSatellite();
            // Systems outside the switch table cannot be switched off.
            if (sat && Globals::isKnownGnssId(sat->getGnssId()))
                plotted = Globals::plottedGnss.value(sat->getGnssId() - 1, true);
        }
        return b->isValid() && plotted;
    };
    auto inLegend = [plotSetting](const PlotBuffer *b) {
        return b->getLegendEnabled() && !(plotSetting & NoLegend);
    };

    CellGraphs &graphs = m_graphs[rect];
    const int oldLeft = graphs.left.size(), oldRight = graphs.right.size();
    auto addGraph = [this, keyAxis](QCPAxis *valueAxis) {
        auto *graph = new Graph(keyAxis, valueAxis); // the plot takes it
        graph->setLayer(m_graphLayer);
        return graph;
    };
    // New graphs join the legend as they are made, as QCustomPlot adds them,
    // but only those that stay in it below: making and dropping a legend item
    // for each of 150 satellites took longer than the rest of the epoch.
    const bool autoLegend = m_customPlot->autoAddPlottableToLegend();
    m_customPlot->setAutoAddPlottableToLegend(false);
    while (graphs.left.size() < leftCount)
        graphs.left.append(addGraph(leftAxis));
    while (graphs.right.size() < rightCount)
        graphs.right.append(addGraph(rightAxis));
    m_customPlot->setAutoAddPlottableToLegend(autoLegend);
    if (autoLegend && (oldLeft < leftCount || oldRight < rightCount)) {
        std::vector<Graph *> joining[2];
        int left = 0, right = 0;
        for (const PlotBuffer *b : plotBuffers) {
            const bool onRightAxis = onRight(b);
            const int index = onRightAxis ? right++ : left++;
            if (index >= (onRightAxis ? oldRight : oldLeft) && shown(b) && inLegend(b))
                joining[onRightAxis].push_back(onRightAxis ? graphs.right[index] : graphs.left[index]);
        }
        for (const auto &list : joining)
            for (Graph *graph : list)
                graph->addToLegend();
    }
    auto hide = [](QCPGraph *graph) {
        graph->setVisible(false);
        graph->removeFromLegend();
        graph->setSelection(QCPDataSelection());
    };
    for (int i = leftCount; i < graphs.left.size(); ++i)
        hide(graphs.left[i]);
    for (int i = rightCount; i < graphs.right.size(); ++i)
        hide(graphs.right[i]);

    int nextLeft = 0, nextRight = 0;
    bool leftSymmetric = false, rightSymmetric = false;
    std::vector<std::pair<Graph *, const PlotBuffer *>> filling;
    int points = 0;
    for (const PlotBuffer *b : plotBuffers) {
        const bool right = onRight(b);
        Graph *graph = right ? graphs.right[nextRight++] : graphs.left[nextLeft++];
        m_lastParameter = b->getParameter();
        m_lastIsSatIndependent = b->getIsSatIndependent();
        if (b->getIsSymmetric())
            (right ? rightSymmetric : leftSymmetric) = true;

        if (!shown(b)) {
            hide(graph);
            continue;
        }
        graph->setVisible(true);
        filling.emplace_back(graph, b);
        points += b->count();
        graph->setName(b->getLegend(b->getUnitInLegend()));
        QPen pen = m_graphPen;
        pen.setColor(b->getColor());
        graph->setPen(pen);
        if (inLegend(b))
            graph->addToLegend();
        else
            graph->removeFromLegend();
    }
    // Each task fills one graph from its buffer and reads nothing else.
    runTasks(int(filling.size()), points >= kParallelDrawPoints && drawingPool().maxThreadCount() > 0,
             [&](int k) { fillGraph(filling[size_t(k)].first, *filling[size_t(k)].second, stdDev); });
    if (leftCount > 0)
        rescaleAxis(leftAxis, leftSymmetric);
    if (rightCount > 0)
        rescaleAxis(rightAxis, rightSymmetric);

    bool selectionLeft = false;
    for (int i = 0; i < m_customPlot->graphCount() && !selectionLeft; ++i) {
        const QCPGraph *graph = m_customPlot->graph(i);
        selectionLeft = graph->visible() && graph->selected();
    }
    if (selectionLeft && !plotBuffers.empty())
        selectionHandler();
    else
        m_selectedGraphName.clear();

    relayout();
    emit dataChanged();
}

void Plot::rescaleAxis(QCPAxis *axis, bool symmetric)
{
    const QCPRange remembered = axis->range();
    bool found = false;
    QCPRange values;
    for (QCPGraph *graph : axis->graphs()) {
        if (!graph->visible())
            continue;
        bool foundHere = false;
        QCPRange r;
        if (const auto *ours = dynamic_cast<const Graph *>(graph)) {
            foundHere = ours->hasValueRange;
            r = ours->valueRange;
        } else {
            r = graph->getValueRange(foundHere);
        }
        if (!foundHere)
            continue;
        values = found ? QCPRange(std::min(values.lower, r.lower), std::max(values.upper, r.upper)) : r;
        found = true;
    }
    if (found && m_lastParameter == Parameter::Ambiguities && std::fabs(values.lower) < kAmbiguityZero &&
        std::fabs(values.upper) < kAmbiguityZero) {
        axis->setRange(-1, 1);
        return;
    }
    QCPRange range = remembered; // nothing to fit: the range stays
    if (found && !QCPRange::validRange(values)) {
        // Flat data: a fixed span around the value. Fitting would keep the
        // previous span, which the widening below would then grow every epoch.
        const double value = values.center();
        const double half = value != 0.0 ? std::fabs(value) / 2.0 : 1.0;
        range = QCPRange(value - half, value + half);
    } else if (found) {
        range = values;
        if (range != remembered) {
            const double quarter = range.size() / 4.0;
            range.lower -= quarter;
            range.upper += quarter;
        }
    }
    if (symmetric) {
        if (std::fabs(range.upper) > std::fabs(range.lower))
            range.lower = -range.upper;
        else
            range.upper = -range.lower;
    }
    axis->setRange(range);
}

void Plot::selectionHandler()
{
    const QList<QCPAbstractPlottable *> selected = m_customPlot->selectedPlottables();
    if (selected.isEmpty()) {
        m_selectedGraphName.clear();
    } else {
        m_selectedGraphName = selected.first()->name();
        // The same component is highlighted in every cell.
        for (int i = 0; i < m_customPlot->graphCount(); ++i) {
            QCPGraph *graph = m_customPlot->graph(i);
            if (graph->visible() && graph->name() == m_selectedGraphName)
                graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
        }
    }
    invalidate();
}

void Plot::drawGradients()
{
    relayout();
}

void Plot::applyGradients()
{
    for (QCPAxisRect *rect : cells()) {
        QLinearGradient gradient(0, rect->top(), 0, rect->bottom());
        gradient.setColorAt(0.3, QColor(253, 253, 253));
        gradient.setColorAt(1.0, QColor(190, 190, 190));
        rect->setBackground(QBrush(gradient));
    }
}

bool Plot::computeAxisPos()
{
    int left = 0, right = 0;
    for (QCPAxisRect *rect : cells()) {
        left = std::max(left, rect->left());
        right = std::max(right, rect->right());
    }
    const bool changed = left != m_xLeftAxis || right != m_xRightAxis;
    m_xLeftAxis = left;
    m_xRightAxis = right;
    return changed;
}

void Plot::updateAxisPos()
{
    computeAxisPos();
    emit axisChanged();
}

// Lays the plot out on the GUI thread, so that axis positions, gradients and
// the annotation values are ready before the next paint.
void Plot::relayout()
{
    m_customPlot->layoutNow();
    const bool moved = computeAxisPos();
    applyGradients();
    int visible = 0;
    if (QCPAxisRect *first = cell(0, 0)) {
        m_firstCellTop = first->top();
        const auto it = m_graphs.find(first);
        if (it != m_graphs.end()) {
            for (const QCPGraph *g : it->second.left)
                visible += g->visible();
            for (const QCPGraph *g : it->second.right)
                visible += g->visible();
        }
    }
    m_visibleGraphsFirstCell = visible;
    invalidate();
    if (moved)
        emit axisChanged();
}

void Plot::updateCustomPlotSize()
{
    const int w = int(std::lround(width())), h = int(std::lround(height()));
    if (w > 0 && h > 0) {
        m_customPlot->setGeometry(0, 0, w, h);
        m_customPlot->setViewport(QRect(0, 0, w, h));
    }
    drawGradients();
}

// Any change to what the plot shows: render again, once, before the next frame.
void Plot::invalidate()
{
    m_frameStale = true;
    polish();
    update();
}

void Plot::updatePolish()
{
    if (m_frameStale)
        renderFrame();
}

void Plot::renderFrame()
{
    m_frameStale = false;
    const QSize size(int(std::lround(width())), int(std::lround(height())));
    if (size.isEmpty()) {
        m_frame = QImage();
        return;
    }
    if (m_frame.size() != size)
        m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);

    m_frameGraphs.clear();
    for (QCPLayerable *layerable : m_graphLayer->children()) {
        auto *graph = dynamic_cast<Graph *>(layerable);
        if (graph && graph->realVisibility())
            m_frameGraphs.push_back(graph);
    }
    for (Graph *graph : m_frameGraphs)
        graph->drawnByDrawer = true;
    // Laid out here rather than as the drawing begins, so that the curves
    // are walked while the GUI thread draws the background, grid and axes.
    m_customPlot->layoutNow();
    startWalk();
    m_frame.fill(Qt::transparent);
    m_frameBits = reinterpret_cast<unsigned *>(m_frame.bits());
    m_customPlot->drawInto(m_frame);
    m_frameBits = nullptr;
    finishTasks(m_walking); // if the graphs' layer was not drawn
    for (Graph *graph : m_frameGraphs)
        graph->drawnByDrawer = false;
    m_frameGraphs.clear();
}

// Tasks claimed one at a time, by the pool and by the GUI thread alike: when
// the pool's threads get no processor (a busy machine), the GUI thread runs
// the tasks itself and waits only for tasks already begun.
struct Plot::TaskQueue {
    std::function<void(int)> task;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> unfinished{0};
    std::mutex mutex;
    std::condition_variable finished;

    void runClaimed()
    {
        for (int k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
            task(k);
            if (unfinished.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

std::shared_ptr<Plot::TaskQueue> Plot::startTasks(int count, bool parallel, std::function<void(int)> task)
{
    auto queue = std::make_shared<TaskQueue>();
    queue->task = std::move(task);
    queue->count = count;
    queue->unfinished = count;
    // A runnable that starts late finds nothing left and touches nothing else.
    if (parallel)
        for (int i = 0, helpers = std::min(count - 1, drawingPool().maxThreadCount()); i < helpers; ++i)
            drawingPool().start(QRunnable::create([queue] { queue->runClaimed(); }));
    return queue;
}

void Plot::finishTasks(std::shared_ptr<TaskQueue> &queue)
{
    if (!queue)
        return;
    queue->runClaimed();
    std::unique_lock<std::mutex> lock(queue->mutex);
    queue->finished.wait(lock, [&] { return queue->unfinished == 0; });
    lock.unlock();
    queue.reset();
}

void Plot::runTasks(int count, bool parallel, const std::function<void(int)> &task)
{
    if (!parallel || count < 2) {
        for (int k = 0; k < count; ++k)
            task(k);
        return;
    }
    auto queue = startTasks(count, true, task);
    finishTasks(queue);
}

// Walks the curves that may be plain 1-px lines into runs on the drawing
// threads, from the layout alone: the painter that decides which are walked
// comes later (drawGraphs), and a curve it leaves to QCustomPlot is walked
// for nothing.
void Plot::startWalk()
{
    m_walkDevice = m_frame.rect();
    int points = 0;
    for (Graph *graph : m_frameGraphs) {
        graph->walked = graph->plainLine();
        if (!graph->walked)
            continue;
        graph->walkClip = graph->layerClip() & m_walkDevice;
        graph->walkColor = graph->pen().color().rgba();
        points += graph->dataCount();
    }
    m_walkParallel = points >= kParallelDrawPoints && drawingPool().maxThreadCount() > 0;
    // Strips of a power of two columns, about two per thread, claimed as threads come free.
    const int threads = m_walkParallel ? drawingPool().maxThreadCount() + 1 : 1;
    m_stripShift = kMinStripShift;
    while ((2 * threads << m_stripShift) < m_walkDevice.width())
        ++m_stripShift;
    m_strips = (m_walkDevice.width() + (1 << m_stripShift) - 1) >> m_stripShift;
    m_walking = startTasks(int(m_frameGraphs.size()), m_walkParallel, [this](int k) {
        Graph *graph = m_frameGraphs[size_t(k)];
        if (graph->walked)
            graph->walk(m_walkDevice, m_strips, m_stripShift);
    });
}

// Draws the frame's graphs in their order on the layer. The plain 1-px
// curves are walked into runs (the pixels QPainter's stroker would set) in
// parallel, graph by graph, and their pixels set in parallel, strip by strip
// of the image: each pixel is set by one thread, in the graphs' order, so
// the picture is the one QCustomPlot draws. Any other graph is drawn by
// QCustomPlot in its turn, on the GUI thread.
void Plot::drawGraphs(QCPPainter *painter)
{
    const std::vector<Graph *> &graphs = m_frameGraphs;
    const QRect device = m_walkDevice;
    const bool directPixels =
        painter->device() == &m_frame && m_frame.format() == QImage::Format_ARGB32_Premultiplied &&
        painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1.0;
    // Whether the painter, as the layer prepares it for a graph, draws aliased and untransformed:
    // that depends only on the graph's own antialiasing setting.
    int plainPainter[2] = {-1, -1};
    for (Graph *graph : graphs) {
        int &plain = plainPainter[graph->antialiased()];
        if (plain < 0) {
            painter->save();
            graph->prepare(painter);
            plain = !painter->testRenderHint(QPainter::Antialiasing) && painter->transform().isIdentity();
            painter->restore();
        }
    }
    finishTasks(m_walking);
    for (Graph *graph : graphs)
        graph->walked = graph->walked && directPixels && plainPainter[graph->antialiased()];
    const bool parallel = m_walkParallel;
    const int stripWidth = 1 << m_stripShift;
    const int strips = m_strips;

    const int columnWords = (device.height() + 63) / 64;
    m_covered.resize(size_t(device.width()) * size_t(columnWords));
    const LineRaster::Target target{m_frameBits, m_frame.bytesPerLine() / int(sizeof(unsigned)),
                                    m_covered.data(), columnWords};
    size_t first = 0;
    while (first < graphs.size()) {
        if (!graphs[first]->walked) {
            painter->save();
            graphs[first]->prepare(painter);
            graphs[first]->drawItself(painter);
            painter->restore();
            ++first;
            continue;
        }
        size_t last = first;
        while (last < graphs.size() && graphs[last]->walked)
            ++last;
        std::fill(m_covered.begin(), m_covered.end(), 0);
        runTasks(strips, parallel, [&](int k) {
            const QRect strip(k * stripWidth, device.top(), stripWidth, device.height());
            // Last to first: a pixel takes the colour of the last curve through it.
            for (size_t i = last; i-- > first;) {
                const Graph *graph = graphs[i];
                const QRect area = graph->walkClip & strip;
                const auto &range = graph->stripRuns[size_t(k)];
                if (!area.isEmpty() && range.first < range.second)
                    LineRaster::fillUncovered(graph->runs.data() + range.first, range.second - range.first,
                                              graph->walkColor, target, area);
            }
        });
        first = last;
    }
}

void Plot::paint(QPainter *painter)
{
    // In a window the GUI thread has rendered in updatePolish before this sync.
    // Called directly (no window, e.g. a grab into an image), render here.
    if (m_frameStale)
        renderFrame();
    if (m_frame.isNull())
        return;
    painter->drawImage(0, 0, m_frame);

    if (!m_lastIsSatIndependent) {
        painter->setFont(QFont(QStringLiteral("Arial"), 9));
        painter->setPen(kAnnotationColor);
        painter->drawText(QPointF(m_xRightAxis - 68, m_firstCellTop + 22), satelliteCountText());
        if (!m_selectedGraphName.isEmpty())
            painter->drawText(QPointF(m_xLeftAxis + 20, m_firstCellTop + 22), m_selectedGraphName);
    }
}

// Mouse events go to the plot at once (not posted), so the repaint that
// follows already shows their effect.
void Plot::forwardMouse(QMouseEvent *event)
{
    QMouseEvent copy(event->type(), event->localPos(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(m_customPlot, &copy);
    event->accept();
    invalidate();
}

void Plot::mousePressEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void Plot::mouseMoveEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void Plot::mouseReleaseEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void Plot::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (QCPAxisRect *first = cell(0, 0))
        first->axis(QCPAxis::atBottom)->setRange(-120, 0);
    forwardMouse(event);
}
