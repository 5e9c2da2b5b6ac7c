import QtQuick 2.15

VectorPlotPage {
    objectName: "velocityPage"
    readList: function () { return tuk ? tuk.velocity : [] }
    rowLabels: ["North:", "East:", "Down:"]
    bottomLabel: "Speed:"
    bottomWidth: 0.7 * 390
}
