#include "plot.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRunnable>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

#include <algorithm>
#include <cmath>
#include <functional>

#include "channel.h"
#include "globals.h"
#include "plotBuffer.h"
#include "satellite.h"

namespace
{

constexpr int kMaxCells = 16; // rows or columns; guards the layout grid against wild indexes
constexpr double kAmbiguityZero = 1e-13;
// Drawing threads besides the GUI thread; more gain little against the cost of laying the groups over each other.
constexpr int kMaxDrawWorkers = 5;
// Points below which the curves are drawn one by one on the GUI thread.
constexpr int kParallelDrawPoints = 4000;
// Fewest points per group of curves drawn in parallel.
constexpr int kPointsPerGroup = 2000;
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

} // namespace

// A graph that remembers the value range of the points it was given (so the
// axes are fitted without reading every point again) and that can be drawn
// alone, exactly as its layer draws it, on any thread: drawing reads the
// graph, its axes and its pen, and changes nothing.
class Plot::Graph : public QCPGraph
{
public:
    Graph(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

    void drawAsLayerDoes(QCPPainter *painter)
    {
        painter->save();
        painter->setClipRect(clipRect().translated(0, -1));
        applyDefaultAntialiasingHint(painter);
        QCPGraph::draw(painter);
        painter->restore();
    }

    // Set by fillGraph: non-NaN values, as QCPGraph::getValueRange counts them.
    bool hasValueRange = false;
    QCPRange valueRange;
    // Set while the plot's drawer draws the graphs in its place on the layer.
    bool drawnByDrawer = false;

protected:
    void draw(QCPPainter *painter) override
    {
        if (!drawnByDrawer)
            QCPGraph::draw(painter);
    }
};

// Sits on the graphs' layer and, during a parallel render, draws all graphs
// there at once; otherwise it draws nothing and each graph draws itself.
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
    void drawInto(QImage &image)
    {
        QCPPainter painter(&image);
        draw(&painter);
    }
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
        if (m_parallelGroups > 1)
            drawGraphsInParallel(painter);
    });
    m_pool.setMaxThreadCount(std::max(1, std::min(QThread::idealThreadCount() - 1, kMaxDrawWorkers)));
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
    m_pool.waitForDone();
    delete m_customPlot;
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
    m_scratch.resize(n);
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
        m_scratch[used++] = QCPGraphData(x, v);
    }
    m_scratch.resize(used);
    graph->data()->set(m_scratch, sorted);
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

    CellGraphs &graphs = m_graphs[rect];
    auto addGraph = [this, keyAxis](QCPAxis *valueAxis) {
        auto *graph = new Graph(keyAxis, valueAxis); // the plot takes it
        graph->setLayer(m_graphLayer);
        return graph;
    };
    while (graphs.left.size() < leftCount)
        graphs.left.append(addGraph(leftAxis));
    while (graphs.right.size() < rightCount)
        graphs.right.append(addGraph(rightAxis));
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
    for (const PlotBuffer *b : plotBuffers) {
        const bool right = onRight(b);
        Graph *graph = right ? graphs.right[nextRight++] : graphs.left[nextLeft++];
        m_lastParameter = b->getParameter();
        m_lastIsSatIndependent = b->getIsSatIndependent();
        if (b->getIsSymmetric())
            (right ? rightSymmetric : leftSymmetric) = true;

        bool plotted = true;
        if (b->isSatDepend()) {
            const Satellite *sat = b->getChannel()->getSatellite();
            // Systems outside the switch table cannot be switched off.
            if (sat && Globals::isKnownGnssId(sat->getGnssId()))
                plotted = Globals::plottedGnss.value(sat->getGnssId() - 1, true);
        }
        if (!b->isValid() || !plotted) {
            hide(graph);
            continue;
        }
        graph->setVisible(true);
        fillGraph(graph, *b, stdDev);
        graph->setName(b->getLegend(b->getUnitInLegend()));
        QPen pen = m_graphPen;
        pen.setColor(b->getColor());
        graph->setPen(pen);
        if (b->getLegendEnabled() && !(plotSetting & NoLegend))
            graph->addToLegend();
        else
            graph->removeFromLegend();
    }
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
    m_frame.fill(Qt::transparent);

    m_parallelGraphs.clear();
    int points = 0;
    for (QCPLayerable *layerable : m_graphLayer->children()) {
        auto *graph = dynamic_cast<Graph *>(layerable);
        if (!graph || !graph->realVisibility())
            continue;
        m_parallelGraphs.push_back(graph);
        points += graph->data()->size();
    }
    const int groups = std::min({m_pool.maxThreadCount() + 1, points / kPointsPerGroup, int(m_parallelGraphs.size())});
    m_parallelGroups = points >= kParallelDrawPoints ? groups : 0;
    if (m_parallelGroups < 2)
        m_parallelGraphs.clear();
    for (Graph *graph : m_parallelGraphs)
        graph->drawnByDrawer = true;
    m_customPlot->drawInto(m_frame);
    for (Graph *graph : m_parallelGraphs)
        graph->drawnByDrawer = false;
    m_parallelGraphs.clear();
    m_parallelGroups = 0;
}

// Groups of curves claimed one at a time, by the pool and by the GUI thread
// alike: when the pool's threads get no processor (a busy machine), the GUI
// thread draws the groups itself and waits only for groups already begun.
struct Plot::GroupQueue {
    std::vector<Graph *> graphs;
    std::vector<size_t> bounds;  // group k: graphs[bounds[k]] up to graphs[bounds[k + 1]]
    std::vector<QImage *> images; // group k > 0 draws onto images[k - 1]
    std::mutex mutex;
    std::condition_variable finished;
    size_t next = 1; // group 0 is the GUI thread's, straight into the frame
    int drawing = 0;

    size_t groups() const { return bounds.size() - 1; }

    void drawGroup(QCPPainter &painter, size_t k) const
    {
        for (size_t i = bounds[k]; i < bounds[k + 1]; ++i)
            graphs[i]->drawAsLayerDoes(&painter);
    }

    // Draws unclaimed groups until none is left; false at once when none is.
    void drawClaimed(bool counted)
    {
        for (;;) {
            size_t k;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= groups())
                    return;
                k = next++;
                drawing += counted;
            }
            {
                QCPPainter painter(images[k - 1]);
                drawGroup(painter, k);
            }
            if (counted) {
                std::lock_guard<std::mutex> lock(mutex);
                --drawing;
                finished.notify_all();
            }
        }
    }
};

void Plot::drawGraphsInParallel(QCPPainter *painter)
{
    // Consecutive groups of about equal points.
    auto queue = std::make_shared<GroupQueue>();
    queue->graphs = m_parallelGraphs;
    const std::vector<Graph *> &graphs = queue->graphs;
    const int groups = m_parallelGroups;
    int points = 0;
    for (const Graph *g : graphs)
        points += g->data()->size();
    queue->bounds = {0};
    int sum = 0;
    for (size_t i = 0; i < graphs.size() && int(queue->bounds.size()) < groups; ++i) {
        sum += graphs[i]->data()->size();
        if (sum >= points * int(queue->bounds.size()) / groups)
            queue->bounds.push_back(i + 1);
    }
    queue->bounds.push_back(graphs.size());

    m_groupImages.resize(queue->groups() - 1);
    for (QImage &image : m_groupImages) {
        if (image.size() != m_frame.size())
            image = QImage(m_frame.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        queue->images.push_back(&image);
    }
    // A task that starts late finds nothing left and touches nothing else.
    for (size_t k = 1; k < queue->groups(); ++k)
        m_pool.start(QRunnable::create([queue] { queue->drawClaimed(true); }));
    queue->drawGroup(*painter, 0);
    queue->drawClaimed(false);
    {
        std::unique_lock<std::mutex> lock(queue->mutex);
        queue->finished.wait(lock, [&] { return queue->drawing == 0; });
    }

    painter->save();
    painter->setClipping(false);
    for (const QImage &image : m_groupImages)
        painter->drawImage(0, 0, image);
    painter->restore();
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
