import QtQuick 2.15

// Back or forward arrow of the top banner: a 30 x 45 area with the arrow
// icon; while hovered a marker bar shows 2 px beside it, on the side that
// faces the page title.
Item {
    id: arrow
    property bool forward: false
    signal clicked()

    width: 30
    height: 45

    Image {
        anchors.fill: parent
        source: arrow.forward ? "images/icon-right-arrow.png" : "images/icon-left-arrow.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Rectangle {
        x: arrow.forward ? -6 : arrow.width + 2
        width: 4
        height: parent.height
        color: "#FD8F00"
        visible: area.containsMouse
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: arrow.clicked()
    }
}
