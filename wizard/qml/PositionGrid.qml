import QtQuick 2.15
import "GridMath.js" as GridMathLabel

// Square grid of the antenna-position and a-priori drawings: factor + 1 lines
// each way, the labels of the horizontal lines on the left and of the vertical
// lines below, values growing upwards and to the right, and the two origin
// lines. `grid` is a GridMath layout.
Item {
    id: root
    property real side: 300
    property var grid: ({ spacing: 10, below: 0, factor: 12, labels: [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120] })
    // true: origin lines cross at the label 0; false: along the bottom and left edges.
    property bool originAtZero: false
    property int labelPixelSize: 14

    readonly property real step: side / Math.max(1, grid.factor)
    readonly property real originX: originAtZero ? grid.below * step : 0
    readonly property real originY: originAtZero ? side - grid.below * step : side

    width: side
    height: side

    Repeater {
        model: root.grid.factor + 1
        Item {
            Rectangle {
                objectName: "gridLineH" + index
                x: 0
                y: root.side - index * root.step - height / 2
                width: root.side
                height: 3
                color: "slategray"
            }
            Text {
                objectName: "gridLabelY" + index
                text: GridMathLabel.labelText(root.grid.labels[index])
                font.pixelSize: root.labelPixelSize
                font.family: "Arial"
                x: -width - 8
                y: root.side - index * root.step - height / 2
            }
            Rectangle {
                objectName: "gridLineV" + index
                x: index * root.step - width / 2
                y: 0
                width: 3
                height: root.side
                color: "slategray"
            }
            Text {
                objectName: "gridLabelX" + index
                text: GridMathLabel.labelText(root.grid.labels[index])
                font.pixelSize: root.labelPixelSize
                font.family: "Arial"
                x: index * root.step - width / 2
                y: root.side + 6
            }
        }
    }

    Rectangle {
        objectName: "originLineV"
        x: root.originX - width / 2
        y: 0
        width: 5
        height: root.side
        color: "slategray"
    }
    Rectangle {
        objectName: "originLineH"
        x: 0
        y: root.originY - height / 2
        width: root.side
        height: 5
        color: "slategray"
    }
}
