import QtQuick 2.15

// Re-reads the series on every barometer epoch, so the page fills in as soon
// as the first barometer message (or the RTK baseline) arrives.
PlotPage {
    objectName: "barometerPage"
    cells: 1
    axisStyle: "barometer"
    refreshOn: "baro"
    plotHeight: 0.74 * height
    readList: function () {
        var b = tuk ? tuk.getRtkBaseline() : null
        return b ? b.getBaroData() : []
    }
}
