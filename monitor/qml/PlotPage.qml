import QtQuick 2.15
import QCustomPlot 2.0

// The common frame of the plot pages: a series list, its valid flag and a plot
// that is fed from the list on the page's refresh signal.
Item {
    id: page

    // Plot settings (flags of the plot view).
    readonly property int settingNone: 0
    readonly property int settingLeftAxis: 1
    readonly property int settingRightAxis: 2
    readonly property int settingNoXTickLabels: 4
    readonly property int settingStdDev: 16
    readonly property int settingNoLegend: 64

    property var tuk: window.tuk
    property var plotBuffers: []
    property bool arePlotBuffersValid: false
    // 1 or 2 cells: values, and standard deviations below.
    property int cells: 2
    // "twoCell", "accuracy", "timing", "barometer" or "odometry"
    property string axisStyle: "twoCell"
    // "tuk", "baro" or "odo": which signal refreshes the plot
    property string refreshOn: "tuk"
    property real plotY: 10
    property real plotHeight: 0.64 * height
    // Re-reads the page's series list; pages override it.
    property var readList: function () { return [] }
    property alias plot: plot
    // Bumped on every refresh so that the value texts re-read the series.
    property int epoch: 0

    Plot {
        id: plot
        objectName: "plot"
        x: 20
        y: page.plotY
        width: page.width - 20
        height: page.plotHeight
        rowSpacing: 0

        Component.onCompleted: {
            if (page.cells === 2) {
                plot.addPlot(0, 0, page.settingNoXTickLabels | page.settingLeftAxis | page.settingRightAxis)
                plot.addPlot(1, 0)
            } else {
                plot.addPlot(0, 0)
            }
            page.replaceList(page.readList())
            page.refresh()
        }
    }

    Connections {
        target: page.refreshOn === "tuk" ? page.tuk : null
        ignoreUnknownSignals: true
        function onUpdated() { page.epochUpdate() }
    }
    Connections {
        target: page.refreshOn === "baro" ? network : null
        ignoreUnknownSignals: true
        function onBaroUpdated() { page.epochUpdate() }
    }
    Connections {
        target: page.refreshOn === "odo" ? network : null
        ignoreUnknownSignals: true
        function onOdoUpdated() { page.epochUpdate() }
    }

    // One epoch: re-read the list (re-applying the axes), then plot it.
    function epochUpdate() {
        replaceList(readList())
        refresh()
    }

    function toArray(list) {
        var a = []
        if (!list)
            return a
        for (var i = 0; i < list.length; ++i)
            a.push(list[i])
        return a
    }

    function replaceList(list) {
        plotBuffers = toArray(list)
        if (plotBuffers.length > 0) {
            setUpAxes()
            arePlotBuffersValid = true
        } else {
            plot.clear()
            arePlotBuffersValid = false
        }
    }

    function legendRule() {
        plot.setLegendVisibility(!(plotBuffers[0].isSatDepend() || plotBuffers.length === 1))
    }

    function rightAxisLabel() {
        for (var i = 0; i < plotBuffers.length; ++i) {
            if (plotBuffers[i].isOnRightAxis()) {
                plot.setAxis(0, 0, plotBuffers[i].getLegend(), settingRightAxis)
                return
            }
        }
    }

    function setUpAxes() {
        var first = plotBuffers[0]
        plot.clearAxis()
        if (axisStyle === "accuracy") {
            plot.setAxis(0, 0, first.getLabel())
            plot.setLegendVisibility(false)
        } else if (axisStyle === "timing") {
            plot.setAxis(0, 0, first.getLabel())
            legendRule()
        } else if (axisStyle === "barometer" || axisStyle === "odometry") {
            plot.setAxis(0, 0, axisStyle === "odometry" ? "Rounds per Minute" : first.getLabel())
            rightAxisLabel()
            legendRule()
        } else {
            plot.setAxis(0, 0, first.getLabel())
            plot.setAxis(1, 0, first.getLabel(settingStdDev))
            rightAxisLabel()
            legendRule()
        }
    }

    function refresh() {
        if (arePlotBuffersValid) {
            if (cells === 2) {
                plot.setData(0, 0, plotBuffers)
                plot.setData(1, 0, plotBuffers, settingStdDev | settingNoLegend)
            } else {
                plot.setData(0, 0, plotBuffers)
            }
            plot.update()
        }
        epoch++
    }

    // Texts under the plot; "n/a" while the page has no series.
    function valueText(k) {
        if (!arePlotBuffersValid || k >= plotBuffers.length)
            return "n/a"
        return plotBuffers[k].getLastY(3) + "    \u00B1    " + plotBuffers[k].getLastYStdDev(3)
    }

    function normText() {
        if (!arePlotBuffersValid)
            return "n/a"
        return globals.normString(plotBuffers, 3, plotBuffers[0].unit)
    }

    function lastText() {
        if (!arePlotBuffersValid)
            return "n/a"
        return plotBuffers[0].getLastY(3)
    }
}
