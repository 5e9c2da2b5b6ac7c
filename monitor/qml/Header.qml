import QtQuick 2.15
import "gpsclock.js" as GpsClock

// Header bar: correction age, attitude and RTK lights, clock from GPS time.
Item {
    id: header
    property var tuk
    // A source that has gone quiet shows no solution: lights off, no correction age.
    readonly property bool stale: !tuk || tuk.stale === true
    property int mskfAttStatus: stale ? 0 : tuk.mskfAttStatus
    property int mskfRtkStatus: stale ? 0 : tuk.mskfRtkStatus
    property alias clockText: clock.text
    property alias dateText: date.text
    readonly property var solutionColors: ["#afafaf", "#ff2d37", "#ffa72d", "#3af144"]
    // The canvas takes installed family names only: "Arial" is an alias, so
    // ask the font system which face it resolves to.
    readonly property string arialFace: arialProbe.fontInfo.family

    Text {
        id: arialProbe
        visible: false
        font.family: "Arial"
    }

    onMskfAttStatusChanged: lights.requestPaint()
    onMskfRtkStatusChanged: lights.requestPaint()

    Image {
        anchors.fill: parent
        source: "./images/header.png"
    }

    Text {
        objectName: "lastCorrectionsText"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.pixelSize: 0.55 * header.height
        text: "Last corrections:   " + (header.stale ? "no data" : header.tuk.lastCorrectionTime)
    }

    Canvas {
        id: lights
        objectName: "statusLights"
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = height * 2 / 7
            var cy = height / 2
            var attX = width / 2 - 17 - r
            var rtkX = width / 2 + 17
            ctx.fillStyle = header.colorOf(header.mskfAttStatus)
            ctx.beginPath()
            ctx.arc(attX, cy, r, 0, 2 * Math.PI)
            ctx.fill()
            ctx.fillStyle = header.colorOf(header.mskfRtkStatus)
            ctx.beginPath()
            ctx.arc(rtkX, cy, r, 0, 2 * Math.PI)
            ctx.fill()
            ctx.fillStyle = "white"
            ctx.font = Math.round(height * 0.62) + "px '" + header.arialFace + "'"
            ctx.textBaseline = "middle"
            ctx.textAlign = "right"
            ctx.fillText("Attitude", attX - r - 20, cy)
            ctx.textAlign = "left"
            ctx.fillText("RTK", rtkX + r + 20, cy)
        }
    }

    Text {
        id: clock
        objectName: "clockText"
        anchors.right: parent.right
        anchors.rightMargin: 26
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.pixelSize: 0.55 * header.height
    }

    Text {
        id: date
        objectName: "dateText"
        anchors.right: clock.left
        anchors.rightMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.pixelSize: 0.55 * header.height
    }

    function colorOf(solution) {
        return solution >= 0 && solution < solutionColors.length ? solutionColors[solution] : solutionColors[0]
    }

    function updateClock() {
        var t = header.tuk
        var d = t ? GpsClock.instant(t.week, t.tow) : null
        if (!d) {
            clock.text = ""
            date.text = ""
            return
        }
        if (d.getFullYear() >= 1990) {
            clock.text = GpsClock.clockText(d)
            date.text = GpsClock.dateText(d)
        } else {
            date.text = ""
        }
    }

    Connections {
        target: header.tuk ? header.tuk : null
        ignoreUnknownSignals: true
        function onUpdated() { header.updateClock() }
    }
}
