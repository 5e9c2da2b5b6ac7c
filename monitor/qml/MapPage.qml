import QtQuick 2.15
import QtQuick.Controls 2.15
import Map 1.0

// The map with its track selector, progress bar and view-mode controls.
Item {
    id: mapPage
    property var closeArea
    property alias map: map
    property bool dropdownVisible: false
    z: dropdownVisible ? 2 : 0

    // Presses on the page outside the map and the drop-down close it.
    MouseArea {
        id: pageArea
        anchors.fill: parent
        z: mapPage.dropdownVisible ? 1 : 0
        onPressed: mapPage.pressedOutsideDropdown()
    }

    Rectangle {
        id: selector
        objectName: "trackSelector"
        x: map.x
        y: 0
        width: 200
        height: 30
        color: selectorMouse.containsMouse ? "#7E98B8" : "#456285"
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.pixelSize: 16
            text: map.positionBufferList.length > 0 ? "Select Filter" : "No Filters"
        }
        MouseArea {
            id: selectorMouse
            anchors.fill: parent
            hoverEnabled: true
            onPressed: mapPage.dropdownVisible = true
        }
    }

    Map {
        id: map
        objectName: "map"
        x: (mapPage.width - width) / 2
        y: selector.y + selector.height
        width: 540
        height: 540

        Component.onCompleted: network.connectMapToPositionBuffers(map)

        MouseArea {
            id: mapMouse
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true
            property real lastX: 0
            property real lastY: 0
            property bool dragging: false

            onPressed: {
                lastX = mouse.x
                lastY = mouse.y
                dragging = false
            }
            onPositionChanged: {
                if (mouse.buttons & (Qt.LeftButton | Qt.RightButton)) {
                    if (mouse.x !== lastX)
                        map.shift(Qt.point(mouse.x - lastX, 0))
                    if (mouse.y !== lastY)
                        map.shift(Qt.point(0, mouse.y - lastY))
                    if (mouse.x !== lastX || mouse.y !== lastY) {
                        dragging = true
                        if (map.reloadModus !== globals.reloadModusFree)
                            map.reloadModus = globals.reloadModusFree
                    }
                }
                lastX = mouse.x
                lastY = mouse.y
            }
            onReleased: map.setCursorShape(Qt.ArrowCursor)
            onWheel: {
                mapPage.matchToFree()
                var level = wheel.angleDelta.y > 0 ? map.zoomLevel + 1 : map.zoomLevel - 1
                map.zoom(level, Qt.point(wheel.x, wheel.y))
            }
            onClicked: {
                if (dragging) {
                    dragging = false
                    return
                }
                mapPage.matchToFree()
                var level = mouse.button === Qt.LeftButton ? map.zoomLevel + 1 : map.zoomLevel - 1
                map.zoom(level, Qt.point(mouse.x, mouse.y))
            }
        }
    }

    Rectangle {
        id: progressBar
        objectName: "downloadProgressBar"
        x: map.x
        y: map.y + map.height
        height: 8
        width: map.width * map.downloadProgress
        color: "orange"
    }

    Item {
        id: controls
        x: map.x
        y: progressBar.y + progressBar.height
        width: map.width
        height: 40

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Button {
                objectName: "trackButton"
                text: "Track"
                width: 80
                height: 34
                enabled: map.reloadModus !== globals.reloadModusTrack
                onClicked: map.reloadModus = globals.reloadModusTrack
            }
            Button {
                objectName: "lockButton"
                width: 40
                height: 34
                enabled: map.reloadModus !== globals.reloadModusFree
                icon.source: enabled ? "./images/lockClosed.png" : "./images/lockOpen.png"
                icon.color: "transparent"
                icon.width: 22
                icon.height: 22
                onClicked: map.reloadModus = globals.reloadModusFree
            }
            Button {
                objectName: "matchButton"
                text: "Match"
                width: 80
                height: 34
                onClicked: map.reloadModus = globals.reloadModusMatch
            }
            Item { width: 16; height: 1 }  // 20 with the row's spacing
            CheckBox {
                id: gridBox
                objectName: "gridCheckBox"
                text: "Grid"
                checked: map.isGridVisible
                onToggled: map.isGridVisible = checked
                contentItem: Text {
                    leftPadding: gridBox.indicator.width + gridBox.spacing
                    text: gridBox.text
                    color: "white"
                    font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item { width: 16; height: 1 }
            CheckBox {
                id: imageBox
                objectName: "imageCheckBox"
                text: "Image"
                checked: true
                onToggled: map.isSatelliteImageVisible = checked
                contentItem: Text {
                    leftPadding: imageBox.indicator.width + imageBox.spacing
                    text: imageBox.text
                    color: "white"
                    font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Button {
            objectName: "clearButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            height: 34
            text: "Clear"
            onClicked: {
                map.clearPath()
                map.clearPositionBuffer()
            }
        }
    }

    // Track list, highest draw order first.
    Rectangle {
        id: dropdown
        objectName: "trackDropdown"
        x: selector.x
        y: selector.y + selector.height
        width: 350
        height: 400
        z: 2
        visible: mapPage.dropdownVisible
        color: "#E2E2E2"
        clip: true

        ListView {
            id: trackList
            anchors.fill: parent
            boundsBehavior: Flickable.StopAtBounds
            model: map.positionBufferList.slice().reverse()
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: row
                objectName: "trackRow_" + modelData.name
                property var track: modelData
                width: trackList.width
                height: 30
                color: rowMouse.containsMouse ? "white" : "#E2E2E2"
                opacity: track.size === 0 ? 0.5 : 1.0

                Image {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:///images/check.png"
                    sourceSize.width: 14
                    visible: row.track.isVisibleInMap
                }
                Text {
                    x: 30
                    anchors.verticalCenter: parent.verticalCenter
                    text: "  " + row.track.name
                    font.pixelSize: 14
                    color: "black"
                }
                Canvas {
                    id: legendSign
                    anchors.fill: parent
                    property color signColor: row.track.size === 0 ? "black" : row.track.pathColor
                    onSignColorChanged: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        var cx = width - 60
                        var cy = height / 2
                        ctx.strokeStyle = signColor
                        ctx.fillStyle = signColor
                        ctx.lineWidth = 0.5
                        ctx.beginPath()
                        ctx.moveTo(cx - 16, cy)
                        ctx.lineTo(cx + 16, cy)
                        ctx.stroke()
                        ctx.beginPath()
                        ctx.arc(cx, cy, 4, 0, 2 * Math.PI)
                        ctx.fill()
                    }
                }
                Image {
                    source: "qrc:///images/heading.png"
                    height: 0.8 * row.height
                    fillMode: Image.PreserveAspectFit
                    x: row.width - 13 - width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    rotation: 55
                    smooth: true
                    visible: row.track.isHeadingDrawn
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: row.track.size !== 0
                    onClicked: row.track.changeVisibility()
                }
            }
        }
    }

    function matchToFree() {
        if (map.reloadModus === globals.reloadModusMatch)
            map.reloadModus = globals.reloadModusFree
    }

    function pressedOutsideDropdown() {
        dropdownVisible = false
    }
}
