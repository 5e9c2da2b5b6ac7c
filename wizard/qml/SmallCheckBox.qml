import QtQuick 2.15
import QtQuick.Controls 2.15

// A compact check box for the dense settings columns.
CheckBox {
    id: box
    padding: 0
    spacing: 5
    font.family: "Arial"
    font.pixelSize: 14
    contentItem: Text {
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        textFormat: Text.PlainText
        font: box.font
        elide: Text.ElideRight
        color: box.enabled ? "black" : "#909090"
        verticalAlignment: Text.AlignVCenter
    }
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        radius: 2
        color: box.enabled ? "white" : "#eeeeee"
        border.color: box.enabled ? "#456285" : "#bdbdbd"
        border.width: 1
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 1
            color: "#456285"
            visible: box.checked
        }
    }
}
