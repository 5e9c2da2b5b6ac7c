import QtQuick 2.15

// One progress row of the run pages ("Import raw-data:", "Generate KML-File:").
// Hidden until shown; once its work has ended it fades out but stays laid out
// until the next start hides it.
Row {
    id: root

    property alias label: caption.text
    property real value: 0

    readonly property int kFadeIntervalMs: 100
    readonly property real kFadeStep: 0.025

    function showFull() {
        fade.stop()
        opacity = 1
        visible = true
    }
    function hideRow() {
        fade.stop()
        visible = false
    }
    function fadeOut() {
        fade.start()
    }

    visible: false
    spacing: 10

    Text {
        id: caption
        width: 120
        font.family: "Arial"
        font.pixelSize: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    Rectangle {
        width: 110
        height: 15
        radius: 10
        color: "transparent"
        border.color: "grey"
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            width: Math.max(0, Math.min(1, root.value)) * parent.width
            height: parent.height
            radius: 5
            color: "steelblue"
            border.color: "steelblue"
        }
    }

    Timer {
        id: fade
        interval: root.kFadeIntervalMs
        repeat: true
        onTriggered: {
            root.opacity -= root.kFadeStep
            if (root.opacity < 0.01)
                stop()
        }
    }
}
