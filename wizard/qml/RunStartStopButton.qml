import QtQuick 2.15
import QtQuick.Controls 2.15

// The run pages' round start/stop button (110 from the left of its column)
// with its busy indicator beside it. While `busy` is set a click does nothing.
Rectangle {
    id: root

    property bool showsStart: true
    property bool busy: false
    signal activated()

    x: 110
    width: 80
    height: 80
    radius: 40
    color: "transparent"
    border.color: "#888"

    Image {
        anchors.centerIn: parent
        width: mouse.containsMouse ? 70 : 80
        height: width
        fillMode: Image.PreserveAspectFit
        source: root.showsStart ? "images/start_button2.png" : "images/stop_button.png"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (!root.busy)
                root.activated()
        }
    }

    BusyIndicator {
        objectName: "busyIndicator"
        anchors.left: parent.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        running: root.busy
        visible: running
    }
}
