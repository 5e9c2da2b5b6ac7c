import QtQuick 2.15

VectorPlotPage {
    objectName: "positionPage"
    readList: function () { return tuk ? tuk.baseline : [] }
    rowLabels: ["North:", "East:", "Down:"]
    bottomLabel: "Length:"
    bottomWidth: 0.7 * 390
}
