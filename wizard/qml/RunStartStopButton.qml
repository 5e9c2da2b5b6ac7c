import QtQuick 2.15
import QtQuick.Controls 2.15

// The run pages' round start/stop button (110 from the left of its column)
// with its busy indicator beside it. While `busy` is set a click does nothing.
//
// One press is one action: a start or a stop answered at once must not turn
// a double press into a start and a stop. So the button takes no press
// - for kReportHoldMs after the page reports a start or a stop (the face
//   turns, or `busy` ends), so that a press made before the user could see
//   the new state is not taken as meant for it, and
// - for kPressHoldMs after a press it took, so that the second press of a
//   double press never counts, however fast the action was reported.
// Presses queued while the window was held by the action reach the button
// after the report, inside the first hold, and are dropped as well.
Rectangle {
    id: root

    property bool showsStart: true
    property bool busy: false
    // True while the button takes no press after a press or a report.
    readonly property bool holding: hold.running
    signal activated()

    readonly property int kReportHoldMs: 500
    readonly property int kPressHoldMs: 1000

    x: 110
    width: 80
    height: 80
    radius: 40
    color: "transparent"
    border.color: "#888"

    function holdFor(ms) {
        var until = Date.now() + ms
        if (hold.running && until <= hold.holdUntil)
            return
        hold.holdUntil = until
        hold.interval = ms
        hold.restart()
    }

    onShowsStartChanged: holdFor(kReportHoldMs)
    onBusyChanged: {
        if (!busy)
            holdFor(kReportHoldMs)
    }

    // Runs while the button holds; the end time only decides whether a new
    // hold reaches further than the running one (the timer, not the clock,
    // ends a hold, so a clock set back cannot make it last).
    Timer {
        id: hold
        property double holdUntil: 0
    }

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
            if (root.busy || hold.running)
                return
            root.holdFor(root.kPressHoldMs)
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
