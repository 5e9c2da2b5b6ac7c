import QtQuick 2.15
import QtQuick.Controls 2.15

// A compact radio button for the dense settings columns.
RadioButton {
    id: button
    padding: 0
    spacing: 4
    font.family: "Arial"
    font.pixelSize: 14
    indicator: Rectangle {
        implicitWidth: 14
        implicitHeight: 14
        x: button.leftPadding
        y: button.topPadding + (button.availableHeight - height) / 2
        radius: 7
        color: button.enabled ? "white" : "#eeeeee"
        border.color: button.enabled ? "#456285" : "#bdbdbd"
        border.width: 1
        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: "#456285"
            visible: button.checked
        }
    }
}
