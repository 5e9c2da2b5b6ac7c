import QtQuick 2.15
import QtQuick.Controls 2.15

// Compact radio button of the run pages' option column.
RadioButton {
    id: control

    font.family: "Arial"
    font.pixelSize: 12
    padding: 2
    spacing: 8

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 8
        color: control.down ? "#E3E3E3" : "white"
        border.color: control.enabled ? "#456285" : "#bdbebf"

        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: control.enabled ? "#456285" : "#bdbebf"
            visible: control.checked
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.enabled ? "black" : "#a0a0a0"
        verticalAlignment: Text.AlignVCenter
    }
}
