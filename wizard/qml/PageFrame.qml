import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import FileIO 1.0
import Network 1.0
import "./content"
import "DeviceText.js" as DeviceText

// The frame every wizard page is built on: top banner with logo, step and
// title and the arrows, bottom banner with Settings, Output and the status
// line, the address and output-folder dialogs, the fatal dialogs, the
// explanation popup and the version and status polls. The page body goes
// between the banners (y 86 .. 640).
Rectangle {
    id: frame

    // --- what a page sets ---------------------------------------------------
    property string stepText
    property string pageTitle
    property string variant: "S"            // "S", "M", "R" or "P"
    property int device: Network.KORTU_DEVICE
    property string backTarget              // "" = no back arrow
    // A page with something to say before it is left holds the back arrow:
    // a press then gives backHeldClicked and stays on the page.
    property bool backHeld: false
    property bool forwardVisible: false
    property int statusPollMs: 0            // 0 = no status poll
    property bool statusPollPaused: false
    property bool loadCalls: true           // version, station check (and status on M/R) at creation
    property bool versionPoll: true         // false: copy the version only, no 6000 ms re-check
    property bool versionPollPaused: false  // the download pages pause the re-check
    property bool networkFileSignals: false // also answer the controller's file signals
    // An optional third bottom button between "Settings" and "Output".
    property string extraButtonText
    property url extraButtonIcon

    // --- what a page reads ----------------------------------------------------
    readonly property alias io: fileIO
    readonly property alias network_connection: networkConnection
    property string kortuIp: kDefaultIp
    property string rtcmIp: kDefaultIp
    property string tempText
    property string canStatusText
    property string canOverviewText
    readonly property string statusText: statusLineText()
    readonly property alias topBanner: topBanner
    readonly property alias bottomBanner: bottomBanner
    readonly property alias body: body
    default property alias content: body.data

    readonly property string kDefaultIp: "192.168.42.1"
    // Room kept free at either end of the title line: arrow (20 + 30) and a gap.
    readonly property int kTitleMargin: 62
    readonly property bool canVariant: variant === "M" || variant === "P"
    // The window takes no input while it waits on a device for the user's
    // action or the page's entry; the wait layer says so over the page.
    readonly property bool deviceBusy: networkConnection.deviceBusy
    // A close asked for during such a wait: the action ends first (a write
    // is never left half-done), then the window closes by itself.
    property bool closeAsked: false

    signal handlerLoader(string name, int index)
    signal forwardClicked()
    signal backHeldClicked()
    signal extraButtonClicked()
    // After the frame's load calls; a page's own calls at creation go here.
    signal loadCallsDone()

    function goTo(name) {
        handlerLoader(name, 0)
    }

    function openSettings() {
        frameDialogs().openSettings()
        fileIO.get_ip_address()
    }

    function statusLineText() {
        // Device texts on one line each: the status line has three.
        var versions = "Wizard-Version: " + DeviceText.oneLine(GlobalVariables.versionNumber) + "  |  TUK-Version: "
                + DeviceText.oneLine(GlobalVariables.tuk_version)
        var kortu = "KORTU: TCP-Conn " + DeviceText.oneLine(GlobalVariables.kortuStatusTCPConn)
        var rtcm = "RTCM-Station: TCP-Conn " + DeviceText.oneLine(GlobalVariables.rtcmStatusTCPConn)
        if (variant === "M" || variant === "P")
            return canStatusText + tempText + "\n" + versions + "\n" + kortu
        if (variant === "R")
            return tempText + versions + "\n" + rtcm
        return versions + "\n" + kortu + "\n" + rtcm
    }

    // A device text for one line: line breaks and other control characters
    // as blanks, and at most `limit` characters (the rest elided).
    function oneLine(text, limit) {
        var t = String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, " ")
        return t.length > limit ? t.substring(0, limit - 1) + "\u2026" : t
    }


    width: 1000
    height: 700
    color: "white"

    // The file object comes first: on a first start it lays out the data
    // folder with the default address table before the controller reads it.
    FileIO {
        id: fileIO
    }
    Network {
        id: networkConnection
    }

    Component.onCompleted: {
        if (loadCalls) {
            networkConnection.getTukVersion()
            networkConnection.proveTCPConnRTCM()
            if (variant === "M" || variant === "R")
                networkConnection.getSystemStatus(device)
        }
        loadCallsDone()
    }

    Connections {
        target: fileIO
        function onGet_kortu_ip_address() {
            frame.kortuIp = fileIO.kortu_ip_address
            if (dialogs.item)
                dialogs.item.kortuFieldText = fileIO.kortu_ip_address
            networkConnection.set_KORTU_ip(fileIO.kortu_ip_address)
            networkConnection.getTukVersion()
        }
        function onGet_rtcm_ip_address() {
            frame.rtcmIp = fileIO.rtcm_ip_address
            if (dialogs.item)
                dialogs.item.rtcmFieldText = fileIO.rtcm_ip_address
            networkConnection.set_RTCM_ip(fileIO.rtcm_ip_address)
            networkConnection.proveTCPConnRTCM()
        }
        function onNo_admin_rights() {
            frameDialogs().showNoAdminRights()
        }
        function onNo_file_exist() {
            frameDialogs().showFilesMissing()
        }
        function onIp_table_not_saved(path) {
            frameDialogs().showTableNotSaved(path)
        }
    }

    Connections {
        target: networkConnection
        function onTuk_version_number_changed() {
            GlobalVariables.tuk_version = networkConnection.tuk_version
            if (frame.versionPoll)
                versionTimer.restart()
        }
        function onKortu_tcp_status_changed() {
            GlobalVariables.kortuStatusTCPConn = networkConnection.kortu_tcp_status
        }
        function onRtcm_tcp_status_changed() {
            GlobalVariables.rtcmStatusTCPConn = networkConnection.rtcm_tcp_status
        }
        function onSend_temp_RPi() {
            var temp = DeviceText.number(networkConnection.temp_RPi, "°")
            if (frame.canVariant)
                frame.tempText = "KORTU-Temperature: " + temp
            else if (frame.variant === "R")
                frame.tempText = "RTCM-Temperature: " + temp + "\n"
        }
        function onSend_CAN_status() {
            // A device text on the status line's one line: breaks as blanks, bounded.
            if (frame.canVariant)
                frame.canStatusText = "CAN-Status: " + frame.oneLine(networkConnection.CAN_status, 40) + " | "
        }
        function onSend_CAN_overview() {
            if (frame.canVariant)
                frame.canOverviewText = networkConnection.CAN_overview
        }
        function onNo_admin_rights() {
            if (frame.networkFileSignals)
                frameDialogs().showNoAdminRights()
        }
        function onNo_file_exist() {
            if (frame.networkFileSignals)
                frameDialogs().showFilesMissing()
        }
    }

    // Version poll: a new check 6000 ms after every answer, failed or not.
    Timer {
        id: versionTimer
        objectName: "versionTimer"
        interval: 6000
        repeat: false
        onTriggered: {
            if (frame.versionPollPaused)
                return
            networkConnection.getTukVersion()
            networkConnection.proveTCPConnRTCM()
        }
    }
    onVersionPollPausedChanged: {
        if (versionPollPaused)
            versionTimer.stop()
        else if (versionPoll)
            versionTimer.restart()
    }

    Timer {
        id: statusTimer
        objectName: "statusTimer"
        interval: Math.max(frame.statusPollMs, 1)
        repeat: true
        running: frame.statusPollMs > 0 && !frame.statusPollPaused && frame.variant !== "P"
        onTriggered: networkConnection.getSystemStatus(frame.device)
    }

    // --- page body ------------------------------------------------------------
    Item {
        id: body
        objectName: "pageBody"
        y: 86
        width: parent.width
        height: 554
    }

    // --- top banner -----------------------------------------------------------
    Image {
        id: topBanner
        objectName: "topBanner"
        width: parent.width
        height: 80
        source: "images/headerlowcompression_cutted.png"
        fillMode: Image.Tile

        Row {
            id: titleRow
            anchors.centerIn: parent
            spacing: 20
            Image {
                id: logo
                objectName: "logo"
                width: GlobalVariables.wex_cobranded ? 150 : 80
                height: width
                anchors.verticalCenter: parent.verticalCenter
                source: GlobalVariables.wex_cobranded ? "images/cobrandedLogo.png" : "images/zelvoLogo.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: stepLabel
                    objectName: "stepText"
                    anchors.baseline: titleText.baseline
                    text: frame.stepText
                    textFormat: Text.RichText
                    color: "white"
                    font.family: "Abel"
                    font.pixelSize: 35
                }
                Text {
                    id: titleText
                    objectName: "pageTitle"
                    // Full size where the title fits between the arrows;
                    // a long one is made smaller (elided only below 14 px)
                    // rather than run into the forward arrow.
                    width: Math.min(Math.ceil(titleMetrics.advanceWidth) + 1,
                                    Math.max(0, topBanner.width - 2 * frame.kTitleMargin - logo.width
                                             - titleRow.spacing - stepLabel.implicitWidth))
                    text: frame.pageTitle
                    color: "#ef7a12"
                    font.family: "Abel"
                    font.pixelSize: 25
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                    TextMetrics {
                        id: titleMetrics
                        font.family: "Abel"
                        font.pixelSize: 25
                        text: frame.pageTitle
                    }
                }
            }
        }

        FrameArrow {
            objectName: "backArrow"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: frame.backTarget !== ""
            onClicked: frame.backHeld ? frame.backHeldClicked() : frame.goTo(frame.backTarget)
        }
        FrameArrow {
            objectName: "forwardArrow"
            forward: true
            x: parent.width - 20 - width
            anchors.verticalCenter: parent.verticalCenter
            visible: frame.forwardVisible
            onClicked: frame.forwardClicked()
        }
    }
    Rectangle {
        y: 80
        width: parent.width
        height: 6
        color: "#d7d7d7"
    }

    // --- bottom banner --------------------------------------------------------
    Image {
        id: bottomBanner
        objectName: "bottomBanner"
        y: parent.height - height
        width: parent.width
        height: 60
        source: "images/headerlowcompression_cutted.png"
        fillMode: Image.Tile

        FrameButton {
            id: settingsButton
            objectName: "settingsButton"
            text: "Settings"
            icon: "images/settings.png"
            onClicked: frame.openSettings()
        }
        FrameButton {
            id: extraButton
            objectName: "extraButton"
            x: settingsButton.width
            visible: frame.extraButtonText !== ""
            text: frame.extraButtonText
            icon: frame.extraButtonIcon
            onClicked: frame.extraButtonClicked()
        }
        FrameButton {
            objectName: "outputButton"
            x: frame.extraButtonText !== "" ? extraButton.x + extraButton.width : settingsButton.width
            text: "Output"
            icon: "images/export.png"
            textX: 65
            onClicked: frame.frameDialogs().openOutputFolder()
        }

        Text {
            id: statusLine
            objectName: "statusLine"
            anchors.right: parent.right
            anchors.rightMargin: 5
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 3
            // As wide as its text, up to the room right of the buttons; a
            // longer line is elided.
            width: Math.min(implicitWidth,
                            parent.width - 5 - (frame.extraButtonText !== "" ? 3 : 2) * settingsButton.width - 10)
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            color: "white"
            font.family: "Abel"
            font.pixelSize: 12
            // Versions and status texts come from the devices: never markup.
            textFormat: Text.PlainText
            text: frame.statusText

            MouseArea {
                id: statusArea
                objectName: "statusArea"
                anchors.fill: parent
                hoverEnabled: true
                onEntered: {
                    if (frame.variant !== "P")
                        explanationPopup.open()
                }
                onExited: explanationPopup.close()
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            color: "#d7d7d7"
        }
    }

    // --- explanation popup ------------------------------------------------------
    // The window's content orientation is landscape, so Qt Quick Controls lay
    // popups out in an overlay turned by 90 degrees: a popup at (x, y) of the
    // page covers x - height .. x across and y .. y + width down, and its
    // content is turned back by -90 degrees to read upright. At x 1000 it
    // lies flush with the window's right edge, fully inside the window.
    Popup {
        id: explanationPopup
        objectName: "explanationPopup"
        x: 1000
        y: frame.canVariant ? 0 : 150
        width: frame.canVariant ? 650 : 500
        height: width
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        Column {
            visible: !frame.canVariant
            anchors.centerIn: parent
            rotation: -90
            Text {
                text: "Explanation of the different Navigation-Modes:\n"
                font.family: "Arial"
                font.pixelSize: 13
                font.bold: true
            }
            Text {
                objectName: "modesText"
                text: "\nUNMANAGED:\n"
                      + "Don't automatically launch TUK or NTRIP software\n"
                      + "\nWIZARD_COM_SERVICE:\n"
                      + "When a TUK instance that was started by wizardcom.py is run in\n"
                      + "service mode, this mode is automatically set and can not be overriden.\n"
                      + "Automatic restart on connection overwhelming of TUK, freezing of NTRIP\n"
                      + "corrections and freezing of TUK software is still enabled.\n"
                      + "\nTUK_1D_RTCM:\n"
                      + "Launch TUK software with 1D RTCM mode.\n"
                      + "Automatic start and restart enabled.\n"
                      + "\nTUK_2D_RTCM:\n"
                      + "Launch TUK software with 2D RTCM mode.\n"
                      + "Automatic start and restart enabled.\n"
                      + "\nTUK_3D_RTCM:\n"
                      + "Launch TUK software with 3D RTCM mode.\n"
                      + "Automatic start and restart enabled.\n"
                      + "\nRTCM_NTRIP:\n"
                      + "Launch RTCM NTRIP software with NTP\n"
                      + "Automatic start and restart enabled.\n"
                      + "\nPPP_RT:\n"
                      + "Launch realtime-PPP software (only for PPP-capable systems)\n"
                textFormat: Text.PlainText
                font.family: "Arial"
                font.pixelSize: 12
            }
        }

        Column {
            visible: frame.canVariant
            anchors.centerIn: parent
            rotation: -90
            spacing: 5
            Text {
                text: "CAN Overview:"
                font.family: "Arial"
                font.pixelSize: 12
                font.bold: true
            }
            // The overview's lines as the device sends them, each elided to
            // the popup's width and their number bounded, so none spills out;
            // a longer overview ends with a line that says how many are not
            // shown. A tab is one blank (a wide gap would push the rest out).
            Column {
                id: canOverview
                objectName: "canOverviewText"
                readonly property int maxRows: 12
                readonly property var allLines: {
                    var t = frame.canOverviewText
                    if (t === "")
                        return []
                    var l = t.split(/\r\n|\n|\r/)
                    if (l[l.length - 1] === "")
                        l.pop()
                    return l
                }
                readonly property int hidden: allLines.length > maxRows ? allLines.length - (maxRows - 1) : 0
                readonly property var lines: allLines.slice(0, hidden > 0 ? maxRows - 1 : maxRows)
                Repeater {
                    model: canOverview.lines
                    Text {
                        objectName: "canOverviewLine" + index
                        width: explanationPopup.availableWidth
                        text: modelData.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, " ")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "monospace"
                        font.pixelSize: 10
                    }
                }
                Text {
                    objectName: "canOverviewMore"
                    visible: canOverview.hidden > 0
                    text: "... " + canOverview.hidden + (canOverview.hidden === 1 ? " more line" : " more lines")
                          + " not shown"
                    font.family: "monospace"
                    font.pixelSize: 10
                    font.italic: true
                }
            }
            Text {
                text: "\nExplanation of the different Navigation-Modes:"
                font.family: "Arial"
                font.pixelSize: 12
                font.bold: true
            }
            Text {
                objectName: "modesBlock"
                text: "\nUNMANAGED:\n"
                      + "Don't automatically launch TUK or NTRIP software\n"
                      + "\nWIZARD_COM_SERVICE:\n"
                      + "When a TUK instance that was started by wizardcom.py is run in service mode,\n"
                      + "this mode is automatically setand can not be overriden.\n"
                      + "Automatic restart on connection overwhelming of TUK, freezing of NTRIP\n"
                      + "corrections and freezing of TUK software is still enabled.\n"
                      + "\nTUK_1D_RTCM:\n"
                      + "Launch TUK software with 1D RTCM mode. Automatic start and restart enabled.\n"
                      + "\nTUK_2D_RTCM:\n"
                      + "Launch TUK software with 2D RTCM mode. Automatic start and restart enabled.\n"
                      + "\nTUK_3D_RTCM:\n"
                      + "Launch TUK software with 3D RTCM mode. Automatic start and restart enabled.\n"
                      + "\nRTCM_NTRIP:\n"
                      + "Launch RTCM NTRIP software with NTP. Automatic start and restart enabled.\n"
                      + "\nPPP_RT:\n"
                      + "Launch realtime-PPP software (only for PPP-capable systems)\n"
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 10
            }
        }
    }

    // --- wait layer -----------------------------------------------------------------
    // Over the whole page, fading in at once so it is read well within a
    // blink of a longer wait; input meanwhile is not taken (the gate drops it).
    Rectangle {
        id: waitLayer
        objectName: "waitLayer"
        anchors.fill: parent
        z: 1000
        visible: frame.deviceBusy || frame.closeAsked
        color: "#b3ffffff"
        onVisibleChanged: {
            if (visible) {
                opacity = 0
                fadeIn.restart()
            }
        }
        NumberAnimation {
            id: fadeIn
            target: waitLayer
            property: "opacity"
            from: 0
            to: 1
            duration: 150
        }
        Rectangle {
            anchors.centerIn: parent
            width: waitText.implicitWidth + 60
            height: waitText.implicitHeight + 40
            radius: 8
            color: "#456285"
            Text {
                id: waitText
                objectName: "waitText"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.family: "Arial"
                font.pixelSize: 20
                font.bold: true
                textFormat: Text.PlainText
                text: (frame.device === Network.RTCM_STATION_DEVICE ? "Waiting for the RTCM-Station\u2026"
                                                                  : "Waiting for the module\u2026")
                      + (frame.closeAsked
                         ? "\nFinishing what it is writing; the window closes by itself when it is done."
                         : "")
            }
        }
    }
    Connections {
        target: frame.Window.window
        function onClosing(close) {
            if (!frame.deviceBusy)
                return
            close.accepted = false
            frame.closeAsked = true
        }
    }
    onDeviceBusyChanged: {
        if (!deviceBusy && closeAsked) {
            closeAsked = false
            Window.window.close()
        }
    }

    // --- dialogs ------------------------------------------------------------------
    // Address, output-folder and fatal dialogs (FrameDialogs.qml), made the
    // first time one is needed: most pages never open one, and making them
    // is a good part of what a page switch costs.
    Loader {
        id: dialogs
        objectName: "frameDialogs"
    }
    function frameDialogs() {
        if (!dialogs.item)
            dialogs.setSource("FrameDialogs.qml", { "frame": frame })
        return dialogs.item
    }
}
