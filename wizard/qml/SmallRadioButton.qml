import QtQuick 2.15
import QtQuick.Controls 2.15

// A compact radio button for the dense settings columns.
RadioButton {
    id: button
    // Long labels (stream paths) take a second line, broken after "@", ":"
    // or "/" rather than cut.
    property bool breakAtSeparators: false
    padding: 0
    spacing: 4
    font.family: "Arial"
    font.pixelSize: 14
    // Labels may hold device or user texts (stream paths): never markup.
    contentItem: Text {
        leftPadding: button.indicator.width + button.spacing
        text: button.breakAtSeparators ? button.text.replace(/([@:\/])/g, "$1\u200b") : button.text
        textFormat: Text.PlainText
        font: button.font
        wrapMode: button.breakAtSeparators ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
        maximumLineCount: button.breakAtSeparators ? 2 : 1000
        elide: Text.ElideRight
        color: button.enabled ? "black" : "#909090"
        verticalAlignment: Text.AlignVCenter
    }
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
