import QtQuick 2.15

VectorPlotPage {
    objectName: "attitudePage"
    readList: function () { return tuk ? tuk.attitude : [] }
    rowLabels: ["Heading:", "Pitch:", "Roll:"]
    bottomLabel: ""
    bottomWidth: 1 * 390
}
