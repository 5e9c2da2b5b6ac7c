import QtQuick 2.15

// One antenna's X, Y and Z fields, each with its note: "Please define!" while
// the field holds no number, "[cm]" once it does.
Item {
    id: root
    property int antenna: 1
    readonly property alias xField: xRow.field
    readonly property alias yField: yRow.field
    readonly property alias zField: zRow.field
    signal edited(string axis, string text)

    width: 290
    height: 150

    Text {
        objectName: "antenna" + root.antenna + "Heading"
        y: 0
        x: 15
        text: "GNSS-Antenna " + root.antenna + ":"
        font.family: "Arial"
        font.pixelSize: 19
        font.bold: true
        color: "black"
    }

    Column {
        x: 15
        y: 32
        spacing: 4
        AxisRow {
            id: xRow
            label: "X-axis:"
            name: "antenna" + root.antenna + "X"
            fieldName: "GNSS-Antenna " + root.antenna + ", X-axis"
            onEdited: root.edited("X", text)
        }
        AxisRow {
            id: yRow
            label: "Y-axis:"
            name: "antenna" + root.antenna + "Y"
            fieldName: "GNSS-Antenna " + root.antenna + ", Y-axis"
            onEdited: root.edited("Y", text)
        }
        AxisRow {
            id: zRow
            label: "Z-axis:"
            name: "antenna" + root.antenna + "Z"
            fieldName: "GNSS-Antenna " + root.antenna + ", Z-axis"
            onEdited: root.edited("Z", text)
        }
    }
}
