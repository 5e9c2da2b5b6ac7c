import QtQuick 2.15

PlotPage {
    objectName: "timingPage"
    cells: 1
    axisStyle: "timing"
    readList: function () { return tuk ? tuk.timing : [] }
}
