import QtQuick 2.15
import "./content"
import "DeviceText.js" as DeviceText

// One receiver's probe results: its picture and the nine values kept in the
// shared page state.
Row {
    id: root
    property int receiver: 1
    spacing: 20

    readonly property var labels: ["Serial-Number: ", "Designator:", "Stream:", "Input-Format:", "Input-Type:",
                                   "TUK-ID:", "Data-Received:", "Antenna-Status:", "Satellites-Visible:"]
    readonly property var members: ["serialNumber", "designator", "stream", "inputformat", "inputtype", "tukId",
                                    "dataReceived", "antennaStatus", "satellitesVisible"]
    readonly property var objectKeys: ["serialNumber", "designator", "stream", "inputFormat", "inputType", "tukId",
                                       "dataReceived", "antennaStatus", "satellitesVisible"]

    Image {
        width: 90
        height: 60
        fillMode: Image.PreserveAspectFit
        source: "images/gnss_receiver.png"
    }

    Grid {
        columns: 3
        columnSpacing: 20
        rowSpacing: 8
        Repeater {
            model: 9
            Row {
                spacing: 6
                width: 270
                Text {
                    id: label
                    text: root.labels[index]
                    font.family: "Arial"
                    font.pixelSize: 14
                    font.bold: true
                    color: "black"
                }
                Text {
                    objectName: "receiver" + root.receiver + "_" + root.objectKeys[index]
                    // The device's text on one line in the rest of the cell
                    // (a 22-digit serial number fits whole); a longer one is
                    // elided, so one receiver never hides the next.
                    text: DeviceText.oneLine(GlobalVariables[root.members[index] + root.receiver])
                    textFormat: Text.PlainText
                    font.family: "Arial"
                    font.pixelSize: 12
                    color: "black"
                    width: 270 - label.width - 6
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
