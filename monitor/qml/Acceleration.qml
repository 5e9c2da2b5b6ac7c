import QtQuick 2.15

VectorPlotPage {
    objectName: "accelerationPage"
    readList: function () { return tuk ? tuk.acceleration : [] }
    rowLabels: ["x:", "y:", "z:"]
    bottomLabel: "Absolute Value:"
    bottomWidth: 1 * 390
}
