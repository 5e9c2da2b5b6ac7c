import QtQuick 2.15
import QtQuick.Controls 2.15

// "Customer-Code:" of the run pages: an integer 0 to 99999, passed as typed
// (empty when nothing was typed; the placeholder is not a value).
Row {
    id: root

    property alias text: field.text
    property alias fieldEnabled: field.enabled

    spacing: 5

    Text {
        text: "Customer-Code:"
        font.family: "Arial"
        font.pixelSize: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    TextField {
        id: field
        objectName: "customerCodeField"
        width: 50
        placeholderText: "0"
        height: 24
        font.family: "Arial"
        font.pixelSize: 12
        topPadding: 2
        bottomPadding: 2
        leftPadding: 4
        rightPadding: 4
        background: Rectangle {
            color: field.enabled ? "white" : "#f0f0f0"
            border.color: field.activeFocus ? "#456285" : "#bdbebf"
        }
        validator: IntValidator { bottom: 0; top: 99999 }
        anchors.verticalCenter: parent.verticalCenter
    }
}
