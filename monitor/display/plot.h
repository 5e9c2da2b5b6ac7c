#pragma once
#include <QColor>
#include <QImage>
#include <QPen>
#include <QQuickPaintedItem>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <qcustomplot.h>

#include "parameter.h"

class PlotBuffer;

// The time-series plot item: an off-screen QCustomPlot laid out as a grid of
// cells, fed from lists of PlotBuffer. Every change marks the picture stale;
// the GUI thread renders it once per frame (polish), and paint only draws it.
// Plain 1-px curves are not drawn by QPainter: their pixels are worked out
// as its stroker sets them and written straight into the picture, by several
// threads at once, each in its own strip of the picture.
class Plot : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(int rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)
    Q_PROPERTY(int columnSpacing READ columnSpacing WRITE setColumnSpacing NOTIFY columnSpacingChanged)
    Q_PROPERTY(int xLeftAxis READ xLeftAxis NOTIFY axisChanged)
    Q_PROPERTY(int xRightAxis READ xRightAxis NOTIFY axisChanged)

public:
    enum Setting {
        None = 0,
        LeftAxis = 1,
        RightAxis = 2,
        NoXTickLabels = 4,
        NoYTickLabels = 8,
        StdDev = 16,
        NoUnit = 32,
        NoLegend = 64,
    };
    Q_ENUM(Setting)

    explicit Plot(QQuickItem *parent = nullptr);
    ~Plot() override;

    void paint(QPainter *painter) override;

    Q_INVOKABLE void addPlot(int row, int col, int plotSetting = None);
    Q_INVOKABLE void drawGradients();
    Q_INVOKABLE void setLegendVisibility(bool isVisible);
    Q_INVOKABLE void setData(int row, int column, const QVariantList &plotBufferList, int plotSetting = None);
    Q_INVOKABLE void clearAxis();
    Q_INVOKABLE void setAxis(int row, int column, const QString &label, int plotSetting = None);
    Q_INVOKABLE void updateAxisPos();
    Q_INVOKABLE void clear();

    void setData(int row, int column, const std::vector<PlotBuffer *> &plotBuffers, int plotSetting = None);

    int rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(int spacing);
    int columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(int spacing);
    int xLeftAxis() const { return m_xLeftAxis; }
    int xRightAxis() const { return m_xRightAxis; }

    // For inspection; a change made through it shows after the next change made through the item.
    QCustomPlot *customPlot() const;
    QCPAxisRect *cell(int row, int column) const;
    QString selectedGraphName() const { return m_selectedGraphName; }
    // The per-satellite annotation, "N = " and the number of visible graphs of cell (0,0).
    QString satelliteCountText() const { return QStringLiteral("N = %1").arg(m_visibleGraphsFirstCell); }
    // The drawing threads every plot shares (for inspection): one fewer than
    // the CPUs the process may use, as of the newest plot, and at most seven.
    static QThreadPool &drawingPool();

signals:
    void rowSpacingChanged();
    void columnSpacingChanged();
    void dataChanged();
    void axisChanged();
    void deselectAll();

protected:
    void updatePolish() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void selectionHandler();
    void updateCustomPlotSize();

private:
    class Graph;
    class Drawer;
    struct TaskQueue;
    class Widget;

    struct CellGraphs {
        QVector<Graph *> left, right;
    };

    void invalidate();
    void renderFrame();
    void drawGraphs(QCPPainter *painter);
    // Runs task(0) ... task(count - 1), on the pool too when 'parallel'; returns when all are done.
    void runTasks(int count, bool parallel, const std::function<void(int)> &task);
    // The same in two halves: the pool begins at once, the caller joins in (and waits) at finishTasks.
    std::shared_ptr<TaskQueue> startTasks(int count, bool parallel, std::function<void(int)> task);
    void finishTasks(std::shared_ptr<TaskQueue> &queue);
    void startWalk();
    void forwardMouse(QMouseEvent *event);
    void rescaleAxis(QCPAxis *axis, bool symmetric);
    void relayout();
    bool computeAxisPos();
    void applyGradients();
    std::vector<QCPAxisRect *> cells() const;
    static void fillGraph(Graph *graph, const PlotBuffer &buffer, bool stdDev);

    Widget *m_customPlot;
    QCPMarginGroup *m_marginGroup;
    QColor m_labelColor = Qt::white;
    int m_xLeftAxis = 0;
    int m_xRightAxis = 0;
    int m_rowSpacing = 0;
    int m_columnSpacing = 0;
    int m_labelPadding = 0;
    Parameter m_lastParameter = Parameter::None;
    bool m_lastIsSatIndependent = true;
    QPen m_graphPen{Qt::blue, 1, Qt::SolidLine};
    QString m_selectedGraphName;
    std::map<QCPAxisRect *, CellGraphs> m_graphs;
    // All graphs, between the grid and the axes: drawn apart from the rest.
    QCPLayer *m_graphLayer;
    // Worked out on the GUI thread after every layout; paint only reads them.
    int m_visibleGraphsFirstCell = 0;
    int m_firstCellTop = 0;
    // The rendered picture. Written on the GUI thread; paint reads it while
    // the scene graph holds the GUI thread in sync.
    QImage m_frame;
    bool m_frameStale = true;
    // While the picture is rendered: its graphs in layer order, and its pixels.
    std::vector<Graph *> m_frameGraphs;
    unsigned *m_frameBits = nullptr;
    // The walk of the frame's curves, begun before the drawing, and how it cuts the picture into strips.
    std::shared_ptr<TaskQueue> m_walking;
    QRect m_walkDevice;
    bool m_walkParallel = false;
    int m_stripShift = 0;
    int m_strips = 0;
    // A bit per pixel of the picture, column by column: set once a curve has set the pixel.
    std::vector<uint64_t> m_covered;
};
