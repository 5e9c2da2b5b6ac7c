import QtQuick 2.15

PlotPage {
    id: page
    objectName: "accuracyPage"
    cells: 1
    axisStyle: "accuracy"
    plotY: 20
    plotHeight: 400
    readList: function () { return tuk ? tuk.accuracy : [] }

    PlotValueRow {
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.plotY + page.plotHeight + 65
        width: 280
        fontSize: 25
        label: "Accuracy:"
        value: (page.epoch, page.lastText())
    }
}
