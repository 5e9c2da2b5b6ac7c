import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import Network 1.0
import "./content"

// Body of the correction-stream pages. The module page has one entry (the
// stream); the station page a second one, calibration by a filtered
// least-squares position, which needs no stream.
Item {
    id: root
    // The page's frame (io, network_connection, goTo).
    property var frame
    property bool station: false
    property string nextPage

    readonly property int device: station ? Network.RTCM_STATION_DEVICE : Network.KORTU_DEVICE
    readonly property alias streamBlock: block
    property bool accepted: false

    anchors.fill: parent

    function historyArrived(texts) {
        var list = []
        for (var i = 0; i < 3; ++i)
            list.push(texts && i < texts.length && texts[i] !== undefined ? String(texts[i]) : "")
        GlobalVariables.rtcmExamplePaths_Global = list
        streamBlock.history = list.slice()
        streamBlock.historyKnown = true
    }

    function streamEdited(text) {
        if (text === "")
            streamBlock.uncheckHistory()
        accepted = frame.io.proofRTCMRegEx(text)
        if (accepted)
            GlobalVariables.rtcmRefStream = text
    }

    function sharedHistory(i) {
        var g = GlobalVariables.rtcmExamplePaths_Global
        return g && i < g.length && g[i] !== undefined ? String(g[i]) : ""
    }

    function leaveWithStream() {
        if (!accepted) {
            wrongInputBox.open()
            return
        }
        var text = streamBlock.streamText
        var differing = 0
        for (var i = 0; i < 3; ++i) {
            if (sharedHistory(i) !== text)
                ++differing
        }
        if (GlobalVariables.newConfigAPIApproach) {
            // A path the device did not take is said (refusedBox) and the page
            // stays: a calibration must not start on whatever stream the
            // station held before.
            if (!frame.network_connection.setRtcmPaths(device, text, sharedHistory(0), sharedHistory(1),
                                                       sharedHistory(2)))
                return
        } else if (differing === 3) {
            // The newest first; the oldest drops out.
            GlobalVariables.rtcmExamplePaths_Global = [text, sharedHistory(0), sharedHistory(1)]
        }
        if (station)
            GlobalVariables.rtcm_calibration_mode = 1
        frame.goTo(nextPage)
    }

    function leaveWithLeastSquares() {
        GlobalVariables.rtcm_calibration_mode = 2
        GlobalVariables.rtcmRefStream = ""
        frame.goTo(nextPage)
    }

    Connections {
        target: root.frame
        function onLoadCallsDone() {
            if (GlobalVariables.newConfigAPIApproach)
                root.frame.network_connection.getLastRTCMCorrectionStream(root.device)
            else
                root.frame.io.read_lastRTCMconfigurations()
        }
    }
    Connections {
        target: root.frame ? root.frame.io : null
        function onLastRTCMInputsChanged() {
            if (!GlobalVariables.newConfigAPIApproach)
                root.historyArrived(root.frame.io.RTCMExamplePaths)
        }
    }
    Connections {
        target: root.frame ? root.frame.network_connection : null
        function onGetcorrectionSettingsHistory() {
            var net = root.frame.network_connection
            root.historyArrived([net.RTCMExamplePath1, net.RTCMExamplePath2, net.RTCMExamplePath3])
        }
    }

    SettingsRefusedBox {
        network: root.frame ? root.frame.network_connection : null
    }

    MessageBox {
        id: wrongInputBox
        objectName: "wrongStreamBox"
        icon: StandardIcon.Information
        title: "Wrong input of RTCM-Stream"
        text: "Please consider the notation and verify your input"
        standardButtons: StandardButton.Ok
        visible: false
    }

    Flickable {
        id: list
        objectName: "streamList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: entries.height
        boundsBehavior: Flickable.StopAtBounds
        // The entry under the pointer; the station page starts on its second.
        property int currentIndex: root.station ? 1 : 0
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }

        Rectangle {
            objectName: "streamHighlight"
            width: list.width
            height: entryStream.height
            color: "#eeeeee"
            radius: 5
            y: list.currentIndex === 0 ? entryStream.y : entryLeastSquares.y
            Behavior on y {
                SpringAnimation {
                    spring: 3
                    damping: 0.2
                }
            }
        }

        Column {
            id: entries
            width: list.width

            StreamEntry {
                id: entryStream
                index: 0
                headline: root.station ? "Getting external RTK correction data"
                                       : "NTRIP Server/Client Connection:"
                description: root.station
                             ? "Select this mode for streaming external RTK correction data \n"
                               + "to reach highest absolute accuracy for your RTCM Basestation"
                             : "Define your RTCM stream to receive RTK correction-data on your KORTU-Module."
                arrowShown: root.accepted
                // Only its arrow (or Return in the field) leaves with the
                // stream: a click beside the field must not write it.
                clickAnywhere: false
                entryHeight: root.station ? 235 : 215
                onHovered: list.currentIndex = 0
                onActivated: root.leaveWithStream()

                Text {
                    visible: root.station
                    x: 15
                    y: 108
                    text: "Please define external RTCM Input-Stream: "
                    color: "black"
                    font.family: "Arial"
                    font.pixelSize: 17
                    font.bold: true
                }
                CorrectionStreamBlock {
                    id: block
                    x: 15
                    y: root.station ? 135 : 100
                    historyHeading: root.station ? "RTCM Input-Stream History:" : "Input History:"
                    valid: root.accepted
                    onStreamEdited: root.streamEdited(text)
                    onReturnPressed: root.leaveWithStream()
                }
            }
            StreamEntry {
                id: entryLeastSquares
                index: 1
                visible: root.station
                headline: "Filtered Least-Squares Position-Solution"
                description: "\n\nSelect this mode if you have no external RTK correction data."
                             + "\nTaking a long-time filtered Least-Squares position as rough RTCM Basestation position."
                             + "\nRequirements: Open-Sky and long-time filtering."
                arrowShown: true
                entryHeight: 235
                onHovered: list.currentIndex = 1
                onActivated: root.leaveWithLeastSquares()
            }
        }
    }

    component StreamEntry: Item {
        id: entry
        property int index
        property string headline
        property string description
        property bool arrowShown
        // false: only the arrow activates the entry (it holds controls).
        property bool clickAnywhere: true
        property int entryHeight: 215
        default property alias extra: extraContent.data
        signal activated()
        signal hovered()

        objectName: "streamEntry" + index
        width: parent ? parent.width : 0
        height: visible ? entryHeight : 0

        MouseArea {
            objectName: "streamEntryArea" + entry.index
            anchors.fill: parent
            hoverEnabled: true
            onEntered: entry.hovered()
            onClicked: {
                if (entry.clickAnywhere)
                    entry.activated()
            }
        }
        Text {
            objectName: "streamHeadline" + entry.index
            x: 15
            y: 10
            text: entry.headline
            color: "black"
            font.pixelSize: 24
            font.bold: true
        }
        Text {
            objectName: "streamDescription" + entry.index
            x: 15
            y: 45
            text: entry.description
            color: "black"
            font.family: "Arial"
            font.pixelSize: 20
        }
        Item {
            id: extraContent
            anchors.fill: parent
        }
        Image {
            objectName: "streamArrow" + entry.index
            anchors.right: parent.right
            anchors.rightMargin: 30
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 45
            fillMode: Image.PreserveAspectFit
            source: "images/icon-right-arrow-dark.png"
            visible: entry.arrowShown
            MouseArea {
                anchors.fill: parent
                onClicked: entry.activated()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: "#d7d7d7"
        }
    }

    Component.onCompleted: {
        if (GlobalVariables.rtcmRefStream !== "")
            streamBlock.setStream(GlobalVariables.rtcmRefStream)
    }
}
