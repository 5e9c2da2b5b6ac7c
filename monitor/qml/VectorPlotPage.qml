import QtQuick 2.15

// Two-cell plot page of a three-component quantity with its value rows and
// an optional bottom row (the norm of the components).
PlotPage {
    id: page
    property var rowLabels: []
    property string bottomLabel: ""
    property real bottomWidth: 390

    Column {
        id: rows
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.plotY + page.plotHeight + 40
        spacing: 6
        Repeater {
            model: page.rowLabels
            PlotValueRow {
                label: modelData
                value: (page.epoch, page.valueText(index))
            }
        }
    }

    PlotValueRow {
        visible: page.bottomLabel !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: rows.y + rows.height + 40
        width: page.bottomWidth
        fontSize: 25
        label: page.bottomLabel
        value: (page.epoch, page.normText())
    }
}
