import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import "./content"

// Updates the module and then the reference station, online from the stable or
// beta channel or offline from a zip file. The controller does the work; the
// page chains the two devices and shows the progress text.
PageFrame {
    id: page

    readonly property string supportAddress: "support@zelvo.com"

    // Page values
    property bool stableBusy: false
    property bool betaBusy: false
    property bool offlineBusy: false
    property bool startedByStable: false
    property bool startedByOffline: false
    property int deviceCounter: 0
    // The device of the running update refused it (reason from the controller).
    property bool updateFailed: false
    property string failureReason: ""
    property string zipPath: ""
    property real stableAngle: 0
    property real betaAngle: 0
    property real offlineAngle: 0
    readonly property bool anyBusy: stableBusy || betaBusy || offlineBusy

    stepText: "2<sup>nd</sup> STEP: "
    pageTitle: "Update your Zelvo Devices"
    variant: "S"
    device: Network.KORTU_DEVICE
    backTarget: anyBusy ? "" : "SelectionPage1.qml"
    forwardVisible: false
    statusPollMs: 0
    loadCalls: true
    // A version reply only updates the status line here: no re-check timer.
    versionPoll: false

    // kind: 0 stable, 1 beta, 2 offline (also the channel number).
    function startUpdate(kind) {
        if (anyBusy)
            return
        startedByStable = kind === 0
        startedByOffline = kind === 2
        if (kind === 0)
            stableBusy = true
        else if (kind === 1)
            betaBusy = true
        else
            offlineBusy = true
        runFeedback().setText("\n ** Updating KORTU-Module... ** \n\n")
        deviceCounter = 0
        updateFailed = false
        failureReason = ""
        network_connection.get_Updates_for_KORTUModule(kind, Network.KORTU_DEVICE, zipPath)
    }

    function runFeedback() {
        return startedByOffline ? offlineFeedback : onlineFeedback
    }

    function stopAll() {
        stableBusy = false
        betaBusy = false
        offlineBusy = false
    }

    function zipChosen(url) {
        zipPath = io.convertUrlToNativeFilePath(url)
    }

    // Turns the pressed button's image while its update runs.
    Timer {
        interval: 100
        repeat: true
        running: page.anyBusy
        onTriggered: {
            if (page.stableBusy)
                page.stableAngle -= 10
            if (page.betaBusy)
                page.betaAngle -= 10
            if (page.offlineBusy)
                page.offlineAngle -= 10
        }
    }

    Connections {
        target: network_connection
        function onConsoleOutputUpdate_KORTU() {
            var chunk = network_connection.consoleOutputUpdate_KORTU
            if (page.offlineBusy)
                offlineFeedback.append(chunk)
            else
                onlineFeedback.append(chunk)
        }
        function onUpdateKORTUFinished() {
            network_connection.getTukVersion()
            // A run that a connection failure already ended must not go on
            // to the station by itself.
            if (!page.anyBusy)
                return
            // A refused update ends the run here: the next device is not
            // updated after a failure.
            if (page.updateFailed) {
                var device = page.deviceCounter === 0 ? "KORTU-Module" : "RTCM Basestation"
                page.runFeedback().append("\n\n ** Update of " + device + " failed: " + page.failureReason
                                          + " ** \n\n")
                page.stopAll()
                return
            }
            if (page.deviceCounter === 1) {
                page.runFeedback().append("\n\n ** Updating Zelvo module(s) finished ** \n\n")
                page.stopAll()
            } else {
                page.runFeedback().append("\n\n ** Updating RTCM Basestation... ** \n\n")
                var channel = page.startedByStable ? 0 : (page.startedByOffline ? 2 : 1)
                page.deviceCounter = 1
                network_connection.get_Updates_for_KORTUModule(channel, Network.RTCM_STATION_DEVICE, page.zipPath)
            }
        }
        function onUpdateKORTUFailed(reason) {
            page.updateFailed = true
            page.failureReason = reason
        }
        function onTcpConnectionFailed() {
            page.stopAll()
            connectionFailedBox.open()
        }
    }

    MessageBox {
        id: connectionFailedBox
        objectName: "connectionFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Ok
        title: "TCP-Connection to your Module failed!"
        text: "Please check your WLAN or Ethernet settings and restart the Zelvo-Wizard."
    }

    Dialogs.FileDialog {
        id: zipDialog
        objectName: "zipDialog"
        title: "Please choose your zip-file for the Offline-Update"
        selectExisting: true
        selectMultiple: false
        nameFilters: ["Zip-files (*.zip)"]
        onAccepted: page.zipChosen(fileUrl)
        onRejected: console.debug("Canceled")
    }

    component Heading: Text {
        font.family: "Arial"
        font.pixelSize: 22
        font.bold: true
        color: "black"
    }
    component Body: Text {
        font.family: "Arial"
        font.pixelSize: 16
        color: "black"
    }
    // Round update button with a turning image.
    component UpdateButton: Rectangle {
        id: button
        property real angle: 0
        property bool busy: false
        signal pressedUpdate()
        width: 60
        height: 60
        radius: 30
        border.color: "#888"
        color: enabled ? "white" : "#eeeeee"
        Canvas {
            id: glyph
            anchors.centerIn: parent
            width: mouse.containsMouse ? 57 : 60
            height: width
            rotation: button.angle
            onWidthChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                var c = width / 2
                var r = width * 0.3
                ctx.lineWidth = 4
                ctx.strokeStyle = "#456285"
                ctx.fillStyle = "#456285"
                for (var k = 0; k < 2; ++k) {
                    var a0 = k * Math.PI + 0.3
                    var a1 = a0 + Math.PI - 0.6
                    ctx.beginPath()
                    ctx.arc(c, c, r, a0, a1, false)
                    ctx.stroke()
                    var tx = c + r * Math.cos(a1)
                    var ty = c + r * Math.sin(a1)
                    var dx = -Math.sin(a1)
                    var dy = Math.cos(a1)
                    ctx.beginPath()
                    ctx.moveTo(tx + 7 * dx, ty + 7 * dy)
                    ctx.lineTo(tx + 6 * Math.cos(a1), ty + 6 * Math.sin(a1))
                    ctx.lineTo(tx - 6 * Math.cos(a1), ty - 6 * Math.sin(a1))
                    ctx.closePath()
                    ctx.fill()
                }
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            enabled: button.enabled
            onClicked: button.pressedUpdate()
        }
    }

    Flickable {
        id: body
        objectName: "updateBody"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.height + 30
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }

        Column {
            id: content
            x: 15
            y: 15
            width: body.width - 45
            spacing: 10

            Heading { text: "Online-Updater to the latest STABLE or BETA Release:" }
            Body {
                text: "Please be connected per WiFi/Ethernet with your Zelvo-Modules. "
                      + "\nAdditionaly, the Modules need Internet-Connection to reach the Zelvo Update-Server. "
                      + "\nAll connected devices (KORTU and/or RTCM Basestation) will be updated."
            }
            Row {
                spacing: 40
                Grid {
                    columns: 2
                    rowSpacing: 20
                    columnSpacing: 20
                    Body { height: 60; verticalAlignment: Text.AlignVCenter; text: "STABLE Update:" }
                    UpdateButton {
                        objectName: "stableUpdateButton"
                        angle: page.stableAngle
                        enabled: !page.anyBusy
                        onPressedUpdate: page.startUpdate(0)
                    }
                    Body { height: 60; verticalAlignment: Text.AlignVCenter; text: "BETA Update:" }
                    UpdateButton {
                        objectName: "betaUpdateButton"
                        angle: page.betaAngle
                        enabled: !page.anyBusy
                        onPressedUpdate: page.startUpdate(1)
                    }
                }
                Column {
                    spacing: 6
                    Body { text: "Feedback of Update-Process:" }
                    BoundedConsole {
                        id: onlineFeedback
                        objectName: "onlineFeedback"
                        width: 560
                        height: 140
                        background: Rectangle { color: "#f4f4f4"; border.color: "#d7d7d7" }
                    }
                }
            }

            Rectangle {
                width: content.width
                height: 2
                color: "#d7d7d7"
            }

            Heading { text: "Offline-Updater to the latest STABLE or BETA Release:" }
            Body {
                text: "In case of problems with the Online-Updater, "
                      + "\nplease contact the Zelvo-Support (" + page.supportAddress + ") for the offline zip-file "
                      + "\nand load in the form below."
            }
            Row {
                spacing: 20
                Body { height: 36; verticalAlignment: Text.AlignVCenter; text: "Define path to zip-file:" }
                Button {
                    objectName: "searchZipButton"
                    height: 36
                    text: " SEARCH "
                    font.family: "Arial"
                    font.pixelSize: 14
                    font.bold: true
                    onClicked: {
                        // The folder is set once the dialog is open: the
                        // dialog starts in the program's folder whatever it
                        // was given before.
                        zipDialog.open()
                        zipDialog.folder = zipDialog.shortcuts.home
                    }
                }
            }
            Row {
                objectName: "offlineRow"
                spacing: 40
                visible: page.zipPath !== ""
                Column {
                    spacing: 10
                    Row {
                        spacing: 20
                        Body { height: 60; verticalAlignment: Text.AlignVCenter; text: "Offline Update:" }
                        UpdateButton {
                            objectName: "offlineUpdateButton"
                            angle: page.offlineAngle
                            enabled: !page.anyBusy
                            onPressedUpdate: page.startUpdate(2)
                        }
                    }
                    Body {
                        objectName: "zipPathText"
                        width: 300
                        // Long paths break after a folder separator, never
                        // inside a name (a zero-width space marks the places).
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        text: "Path to Zip-File:\n" + page.zipPath.replace(/([\/\\])/g, "$1\u200b")
                    }
                }
                Column {
                    spacing: 6
                    Body { text: "Feedback of Update-Process:" }
                    BoundedConsole {
                        id: offlineFeedback
                        objectName: "offlineFeedback"
                        width: 560
                        height: 140
                        background: Rectangle { color: "#f4f4f4"; border.color: "#d7d7d7" }
                    }
                }
            }
        }
    }
}
