import QtQuick 2.15
import QtQuick.Controls 2.15

// Address of the solution link and the vision-odometry reset interval.
Item {
    id: page
    objectName: "settingsPage"
    readonly property int stateDisconnected: 0
    readonly property int stateConnecting: 1
    readonly property int stateConnected: 2

    Text {
        id: networkHeading
        x: 130
        y: 50
        text: "Network"
        font.pixelSize: 24
        color: "#FFBC6D"
    }
    Item {
        id: ipRow
        x: networkHeading.x + 30
        y: networkHeading.y + networkHeading.height + 20
        width: 400
        height: 50
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "IP Address:"
            font.pixelSize: 24
            color: "white"
        }
        SettingsInput {
            id: ipInput
            objectName: "ipInput"
            x: 230
            anchors.verticalCenter: parent.verticalCenter
            onEdited: network.inputEdited()
            text: network.ip
        }
    }
    Item {
        id: portRow
        x: ipRow.x
        y: ipRow.y + ipRow.height
        width: 400
        height: 30
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Port:"
            font.pixelSize: 24
            color: "white"
        }
        SettingsInput {
            id: portInput
            objectName: "portInput"
            x: 230
            anchors.verticalCenter: parent.verticalCenter
            onEdited: network.inputEdited()
            text: network.port
        }
    }

    Button {
        id: connectButton
        objectName: "connectButton"
        x: 165
        y: portRow.y + portRow.height / 2 + portInput.height / 2 + 40
        width: 150
        enabled: network.state === page.stateDisconnected
        text: network.state === page.stateConnecting ? "Connecting"
            : network.state === page.stateConnected ? "Connected" : "Connect"
        // A text that is no address or port is said beside the buttons and
        // stays in its field; nothing is dialled.
        onClicked: network.connectTo(ipInput.text, portInput.text)
        Rectangle {
            anchors.fill: parent
            color: "#2000FF00"
            visible: network.state === page.stateConnected
        }
    }
    Button {
        id: disconnectButton
        objectName: "disconnectButton"
        x: connectButton.x + connectButton.width + 20
        y: connectButton.y
        width: 150
        enabled: network.state !== page.stateDisconnected
        text: network.state === page.stateConnecting ? "Abort" : "Disconnect"
        onClicked: network.disconnectFromPrimary()
    }
    // Why the link could not be made (nothing listens, no route, no address
    // typed): beside the buttons, above the next heading.
    Text {
        objectName: "linkNote"
        x: disconnectButton.x + disconnectButton.width + 20
        width: page.width - x - 10
        anchors.verticalCenter: disconnectButton.verticalCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#ffa72d"
        text: network.linkNote
    }

    Text {
        id: visOdoHeading
        x: 130
        y: 280
        text: "Visual Odometry"
        font.pixelSize: 24
        color: "#FFBC6D"
    }
    Item {
        id: intervalRow
        x: visOdoHeading.x + 30
        y: visOdoHeading.y + visOdoHeading.height + 20
        width: 400
        height: 50
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Reset Interval:"
            font.pixelSize: 24
            color: "white"
        }
        SettingsInput {
            id: intervalInput
            objectName: "resetIntervalInput"
            x: 230
            anchors.verticalCenter: parent.verticalCenter
            text: network.visOdoResetInterval
            onTextChanged: network.visOdoResetInterval = text
        }
    }
}
