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
    // Labels are kept apart: where the lines lie closer than a label needs,
    // only every n-th line (counted from the label 0) is labelled.
    readonly property int labelEveryX: Math.max(1, Math.ceil((widestLabel.advanceWidth + 8) / Math.max(1, step)))
    readonly property int labelEveryY: Math.max(1, Math.ceil((widestLabel.height + 2) / Math.max(1, step)))
    function labelShown(index, every) {
        return (index - grid.below) % every === 0
    }
    // Items drawn over the grid (the markers' pictures and names): an axis
    // label that one of them would cover is not drawn.
    property var covers: []
    function covered(x, y, w, h) {
        for (var i = 0; i < covers.length; ++i) {
            var c = covers[i]
            if (!c || !c.visible)
                continue
            // Read what places the item, so that the labels follow it.
            var placed = c.x + c.y + c.width + c.height + (c.parent ? c.parent.x + c.parent.y : 0)
            var r = c.mapToItem(root, 0, 0, c.width, c.height)
            if (isFinite(placed) && x < r.x + r.width && r.x < x + w && y < r.y + r.height && r.y < y + h)
                return true
        }
        return false
    }
    TextMetrics {
        id: widestLabel
        font.pixelSize: root.labelPixelSize
        font.family: "Arial"
        text: {
            var w = ""
            for (var i = 0; i < root.grid.labels.length; ++i) {
                var t = GridMathLabel.labelText(root.grid.labels[i])
                if (t.length > w.length)
                    w = t
            }
            return w
        }
    }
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
                visible: root.labelShown(index, root.labelEveryY) && !root.covered(x, y, width, height)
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
                visible: root.labelShown(index, root.labelEveryX) && !root.covered(x, y, width, height)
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
