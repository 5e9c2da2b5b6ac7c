import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import Network 1.0
import "./content"

// Body of the receiver probing pages (module and station). The controller
// probes in one of two ways: with the newer configuration interface a job
// reports the stream information of all receivers at once; with older module
// software the page walks the receiver ports one after the other through the
// keyword server.
Item {
    id: root
    // The page's frame (network_connection, goTo).
    property var frame
    // true: the reference-station page (one receiver, connection-failure box).
    property bool station: false
    property string headline
    property string description
    property string nextPage

    // Receivers probed: the module page probes one per chosen antenna; a page
    // opened without a choice probes one.
    readonly property int receiverCount: station ? 1 : Math.max(1, Math.min(3, GlobalVariables.kortu_att_dim))
    readonly property int device: station ? Network.RTCM_STATION_DEVICE : Network.KORTU_DEVICE

    property int acceptedCount: 0
    property int probeIndex: 0
    property bool notFound: false
    property bool connectionFailed: false

    readonly property bool passed: station ? acceptedCount === 1 : acceptedCount >= receiverCount
    readonly property bool probeEnded: station ? (acceptedCount === 1 || connectionFailed || notFound)
                                               : (acceptedCount >= receiverCount || probeIndex >= receiverCount)
    readonly property bool restartOffered: station ? ((probeEnded && notFound) || connectionFailed)
                                                   : (probeEnded && acceptedCount < receiverCount)

    anchors.fill: parent

    function network() {
        return root.frame.network_connection
    }

    // Every receiver field back to "not known": the way a device is probed
    // decides which fields a probe fills, so none may keep what an earlier
    // probe (perhaps of another module) found.
    function clearReceivers() {
        for (var n = 1; n <= 3; ++n) {
            GlobalVariables["serialNumber" + n] = "n.a."
            GlobalVariables["designator" + n] = "n.a."
            GlobalVariables["stream" + n] = "n.a."
            GlobalVariables["inputformat" + n] = "n.a."
            GlobalVariables["inputtype" + n] = "n.a."
            GlobalVariables["tukId" + n] = 0
            GlobalVariables["dataReceived" + n] = false
            GlobalVariables["antennaStatus" + n] = "n.a."
            GlobalVariables["satellitesVisible" + n] = false
        }
    }

    // A new probe never inherits the interface flag of an earlier device.
    function startProbe() {
        GlobalVariables.newConfigAPIApproach = false
        clearReceivers()
        network().get_KORTU_Antenna_Info(receiverCount, device)
    }

    function restartScan() {
        acceptedCount = 0
        if (station) {
            notFound = false
            connectionFailed = false
            GlobalVariables.serial_number_rtcm_accepted = ""
            console.debug("Restart-Button clicked")
        } else {
            probeIndex = 0
            GlobalVariables.tcp_port_kortu_accepted = []
            GlobalVariables.serial_number_kortu_accepted = []
        }
        startProbe()
    }

    function copyReceiver(n) {
        var net = network()
        GlobalVariables["serialNumber" + n] = net["serialNumber" + n]
        GlobalVariables["designator" + n] = net["designator" + n]
        GlobalVariables["stream" + n] = net["stream" + n]
        GlobalVariables["inputformat" + n] = net["inputFormat" + n]
        GlobalVariables["inputtype" + n] = net["inputType" + n]
        GlobalVariables["tukId" + n] = net["tukId" + n]
        GlobalVariables["dataReceived" + n] = net["dataReceived" + n]
        GlobalVariables["antennaStatus" + n] = net["antennaStatus" + n]
        GlobalVariables["satellitesVisible" + n] = net["satellitesVisible" + n]
    }

    function showSerials() {
        var serials = GlobalVariables.serial_number_kortu_accepted
        for (var n = 1; n <= receiverCount; ++n) {
            if (serials && n - 1 < serials.length)
                GlobalVariables["serialNumber" + n] = serials[n - 1]
        }
    }

    function probeNext() {
        if (probeIndex < receiverCount)
            network().getAntennaInfo_KORTU(probeIndex)
    }

    function setSerialEntry(index, text) {
        var serials = GlobalVariables.serial_number_kortu_accepted
        if (!serials || index < 0 || index >= serials.length)
            return
        serials[index] = text
        GlobalVariables.serial_number_kortu_accepted = serials
    }

    Component.onCompleted: Qt.callLater(startProbe)

    Connections {
        target: root.frame ? root.frame.network_connection : null

        function onSignal_newConfigAPIApproach() {
            GlobalVariables.newConfigAPIApproach = true
        }

        function onSignalGetConnectionInfoFinished() {
            if (root.station) {
                GlobalVariables.serial_number_rtcm_accepted = root.network().serialNumber1
                root.copyReceiver(1)
                root.acceptedCount = 1
                return
            }
            root.acceptedCount = 0
            root.probeIndex = root.receiverCount
            var ok = 0
            for (var n = 1; n <= root.receiverCount; ++n) {
                root.copyReceiver(n)
                if (GlobalVariables["antennaStatus" + n] === "OK")
                    ++ok
            }
            root.acceptedCount = ok
        }

        function onKortu_antenna_list_changed() {
            var ports = root.network().KORTU_IP_Port_List
            root.acceptedCount = 0
            if (root.station) {
                GlobalVariables.serial_number_rtcm_accepted = ""
                root.network().getAntennaInfo_KORTU(0)
                GlobalVariables.stream1 = ports.length > 0 ? ports[0] : ""
                GlobalVariables.serialNumber1 = GlobalVariables.serial_number_rtcm_accepted
                return
            }
            var portList = []
            var serialList = []
            for (var n = 1; n <= root.receiverCount; ++n) {
                portList.push(n - 1 < ports.length ? ports[n - 1] : "")
                serialList.push("")
            }
            GlobalVariables.tcp_port_kortu_accepted = portList
            GlobalVariables.serial_number_kortu_accepted = serialList
            root.network().getAntennaInfo_KORTU(root.probeIndex)
            for (n = 1; n <= root.receiverCount; ++n)
                GlobalVariables["stream" + n] = portList[n - 1]
        }

        function onFound_serial_number() {
            var serial = root.network().SerialNumber
            if (root.station) {
                GlobalVariables.serial_number_rtcm_accepted = serial
                GlobalVariables.serialNumber1 = serial
                root.acceptedCount = 1
                return
            }
            if (root.probeIndex >= root.receiverCount)
                return
            var ports = root.network().KORTU_IP_Port_List
            root.setSerialEntry(root.probeIndex, serial)
            var portList = GlobalVariables.tcp_port_kortu_accepted
            if (portList && root.probeIndex < portList.length && root.probeIndex < ports.length) {
                portList[root.probeIndex] = ports[root.probeIndex]
                GlobalVariables.tcp_port_kortu_accepted = portList
            }
            root.probeIndex += 1
            root.acceptedCount += 1
            root.probeNext()
            root.showSerials()
        }

        function onTcpStatusChanged() {
            if (root.station || root.probeIndex >= root.receiverCount)
                return
            root.setSerialEntry(root.probeIndex, root.network().Status)
            root.showSerials()
        }

        function onTcpSerialNumberNotFound() {
            if (root.station) {
                root.notFound = true
                return
            }
            if (root.probeIndex >= root.receiverCount)
                return
            root.probeIndex += 1
            root.probeNext()
            root.showSerials()
        }

        function onTcpConnectionFailed() {
            if (!root.station)
                return
            connectionFailedBox.open()
            root.connectionFailed = true
        }
    }

    MessageBox {
        id: connectionFailedBox
        objectName: "connectionFailedBox"
        icon: StandardIcon.Critical
        title: "TCP-Connection to your RTCM Base Station failed!"
        text: "Please check your WLAN or Ethernet settings and restart the Zelvo-Wizard."
        standardButtons: StandardButton.Ok
        visible: false
    }

    ListView {
        id: list
        objectName: "probeList"
        anchors.fill: parent
        clip: true
        model: 1
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }
        delegate: Item {
            objectName: "probeEntry"
            width: list.width
            height: 600

            MouseArea {
                objectName: "probeEntryArea"
                anchors.fill: parent
                onClicked: {
                    if (root.passed)
                        root.frame.goTo(root.nextPage)
                }
            }

            Text {
                objectName: "probeHeadline"
                x: 15
                y: 15
                text: root.headline
                color: "black"
                font.family: "Open Sans"
                font.pixelSize: 25
                font.bold: true
            }
            Text {
                objectName: "probeDescription"
                x: 15
                y: 50
                text: root.description
                color: "black"
                font.family: "Arial"
                font.pixelSize: 20
            }

            Rectangle {
                objectName: "scanningBox"
                x: 15
                y: 135
                width: 160
                height: 50
                radius: 10
                color: "transparent"
                border.color: "#d7d7d7"
                opacity: root.probeEnded ? 0 : 0.5
                Text {
                    id: scanningText
                    anchors.centerIn: parent
                    text: "Scanning"
                    font.pixelSize: 24
                    font.bold: true
                    color: "#FFAB04"
                    SequentialAnimation on color {
                        running: !root.probeEnded
                        loops: Animation.Infinite
                        ColorAnimation {
                            from: "#FFAB04"
                            to: "transparent"
                            duration: 1000
                            easing.type: Easing.InOutSine
                        }
                        ColorAnimation {
                            from: "transparent"
                            to: "#FFAB04"
                            duration: 1000
                            easing.type: Easing.InOutSine
                        }
                    }
                }
            }

            Row {
                objectName: "restartRow"
                x: 200
                y: 135
                spacing: 10
                visible: root.restartOffered
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Restart Scan:"
                    font.family: "Arial"
                    font.pixelSize: 20
                    color: "black"
                }
                Button {
                    objectName: "restartScanButton"
                    width: 50
                    height: 50
                    icon.source: "images/refresh.png"
                    icon.width: 40
                    icon.height: 40
                    icon.color: "transparent"
                    onClicked: root.restartScan()
                }
            }

            Image {
                objectName: "probeArrow"
                anchors.right: parent.right
                anchors.rightMargin: 40
                y: 135
                width: 30
                height: 45
                fillMode: Image.PreserveAspectFit
                source: "images/icon-right-arrow-dark.png"
                visible: root.passed
            }

            Column {
                x: 15
                y: 210
                spacing: 15
                Repeater {
                    model: root.receiverCount
                    ReceiverInfo {
                        receiver: index + 1
                    }
                }
            }
        }
    }
}
