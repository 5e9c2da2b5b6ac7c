import QtQuick 2.15

// A button of the bottom banner: icon and bold label on the page colour,
// lighter while hovered, darker while pressed, with a marker bar at its left
// edge while the pointer is over it.
Rectangle {
    id: button
    property string text
    property url icon
    property real textX: 70
    signal clicked()

    // 170 wide, or wider where the label would not fit (fonts differ
    // between machines); the frame places the next button at this edge.
    width: Math.max(170, Math.ceil(label.x + label.implicitWidth + 10))
    height: 60
    color: area.pressed ? "#324966" : area.containsMouse ? "#7E98B8" : "#456285"

    Rectangle {
        width: 4
        height: parent.height
        color: "#FD8F00"
        visible: area.containsMouse
    }
    Image {
        x: 10
        width: 50
        height: 50
        anchors.verticalCenter: parent.verticalCenter
        source: button.icon
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Text {
        id: label
        x: button.textX
        anchors.verticalCenter: parent.verticalCenter
        text: button.text
        color: "#E3E3E3"
        font.bold: true
        font.pixelSize: 20
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
