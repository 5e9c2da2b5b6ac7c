import QtQuick 2.15
import QtQuick.Controls 2.15

// Radio button with a small round indicator and a white 14 px label.
RadioButton {
    id: control
    height: 20
    padding: 0
    spacing: 6
    implicitWidth: indicator.width + spacing + label.implicitWidth

    indicator: Rectangle {
        width: 14
        height: 14
        radius: 7
        y: (control.height - height) / 2
        color: "transparent"
        border.color: "white"
        border.width: 1.5
        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: "#FFBC6D"
            visible: control.checked
        }
    }
    contentItem: Text {
        id: label
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font.pixelSize: 14
        color: "white"
        verticalAlignment: Text.AlignVCenter
    }
}
