import QtQuick 2.15

// One value line under a plot: label on the left, value on the right.
Item {
    id: row
    property string label
    property string value: "n/a"
    property int fontSize: 20
    width: 390
    height: labelText.height

    Text {
        id: labelText
        text: row.label
        font.pixelSize: row.fontSize
        color: "white"
    }
    Text {
        objectName: "value_" + row.label.replace(":", "")
        anchors.right: parent.right
        text: row.value
        font.pixelSize: row.fontSize
        color: "white"
    }
}
