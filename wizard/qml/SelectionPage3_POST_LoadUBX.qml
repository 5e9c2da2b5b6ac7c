import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import "./content"

// Post-processing: the recorded raw-data files to replay, one per receiver in
// use, one of the CAN interface and one of the RTK corrections. The choice
// lives in GlobalVariables.paths_files / paths_folders (file and folder URLs).
PageFrame {
    id: page

    readonly property var streams: [
        { headline: "Datastream 1 (GNSS 1 + IMU):",
          description: "Select raw-data file of first receiver (e.g. LOGrover0.ubx)", vehicle: false },
        { headline: "Datastream 2 (GNSS 2):",
          description: "Select raw-data file of second receiver (e.g. LOGrover1.ubx)", vehicle: false },
        { headline: "Datastream 3 (GNSS 3):",
          description: "Select raw-data file of third receiver (e.g. LOGrover2.ubx)", vehicle: false },
        { headline: "Datastream 4 (CAN):",
          description: "Select raw-data file of CAN-Interface (e.g. LOGcan.ubx)", vehicle: true },
        { headline: "Datastream 5 (RTK corrections):",
          description: "Select RTCM data file of RTK correction service (e.g. LOGvrs.osr)", vehicle: false }
    ]

    // Page values: selected flag per entry (shown files of this visit only)
    // and the entry whose load button was pressed last.
    property var selected: [false, false, false, false, false]
    property int indexListViewClicked: -1

    stepText: "3<sup>rd</sup> STEP: "
    pageTitle: "Load Sensor Raw Datasets"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage2_POST_Att_Dim.qml"
    forwardVisible: true
    statusPollMs: 0
    loadCalls: false

    onForwardClicked: goTo("SelectionPage4_POST_Rover_Dim.qml")

    // Receiver streams count only for the receivers in use; CAN and corrections always.
    function entryUsable(index) {
        return index >= 3 || index < GlobalVariables.kortu_att_dim
    }

    function fiveEntries(list) {
        var out = []
        for (var i = 0; i < 5; ++i)
            out.push(list !== undefined && list !== null && list[i] !== undefined ? list[i] : "")
        return out
    }

    function setEntry(index, file, folder) {
        var files = fiveEntries(GlobalVariables.paths_files)
        var folders = fiveEntries(GlobalVariables.paths_folders)
        files[index] = file
        folders[index] = folder
        GlobalVariables.paths_files = files
        GlobalVariables.paths_folders = folders
        var s = selected.slice()
        s[index] = file !== ""
        selected = s
    }

    function loadPressed(index) {
        if (!entryUsable(index))
            return
        indexListViewClicked = index
        // The folder is set once the dialog is open: the dialog starts in
        // the program's folder whatever it was given before.
        fileDialog.open()
        fileDialog.folder = fileDialog.shortcuts.home
    }

    function fileChosen(fileUrl, folderUrl) {
        var index = indexListViewClicked
        if (index < 0 || index > 4)
            return
        console.debug("indexListViewClicked: " + index)
        console.debug("FileURL: " + fileUrl)
        console.debug("Folder: " + folderUrl)
        setEntry(index, String(fileUrl), String(folderUrl))
    }

    function deletePressed(index) {
        if (!entryUsable(index))
            return
        setEntry(index, "", "")
    }

    Dialogs.FileDialog {
        id: fileDialog
        objectName: "rawDataDialog"
        title: "Please choose a file"
        modality: Qt.WindowModal
        selectExisting: true
        selectMultiple: false
        selectFolder: false
        nameFilters: ["raw-data files (*.ubx *.osr *.vrs)"]
        onAccepted: page.fileChosen(fileUrl, folder)
    }

    // A small drawing of the stream's source: a GNSS receiver or a vehicle.
    component SourcePicture: Canvas {
        property bool vehicle: false
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = "white"
            ctx.fillStyle = "white"
            ctx.lineWidth = 3
            if (vehicle) {
                ctx.beginPath()
                ctx.moveTo(15, 45); ctx.lineTo(20, 30); ctx.lineTo(35, 20); ctx.lineTo(65, 20)
                ctx.lineTo(78, 30); ctx.lineTo(88, 33); ctx.lineTo(88, 45); ctx.closePath()
                ctx.stroke()
                ctx.beginPath(); ctx.arc(30, 47, 7, 0, 2 * Math.PI); ctx.fill()
                ctx.beginPath(); ctx.arc(72, 47, 7, 0, 2 * Math.PI); ctx.fill()
            } else {
                ctx.strokeRect(30, 38, 40, 20)
                ctx.beginPath(); ctx.moveTo(50, 38); ctx.lineTo(50, 22); ctx.stroke()
                ctx.beginPath(); ctx.arc(50, 18, 5, 0, 2 * Math.PI); ctx.fill()
                ctx.beginPath(); ctx.arc(50, 18, 12, -2.4, -0.7); ctx.stroke()
            }
        }
    }

    Flickable {
        id: list
        objectName: "streamList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: entries.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }

        Column {
            id: entries
            width: list.width - 15
            Repeater {
                model: page.streams
                delegate: Item {
                    id: entry
                    readonly property bool isSelected: page.selected[index]
                    readonly property bool usable: page.entryUsable(index)
                    width: entries.width
                    height: 200

                    Text {
                        id: headline
                        x: 15
                        y: 15
                        text: modelData.headline
                        font.family: "Arial"
                        font.pixelSize: 25
                        font.bold: true
                        color: "black"
                    }
                    Text {
                        id: description
                        x: 15
                        anchors.top: headline.bottom
                        anchors.topMargin: 5
                        text: modelData.description
                        font.family: "Arial"
                        font.pixelSize: 20
                        color: "black"
                    }
                    Rectangle {
                        objectName: "streamPicture" + index
                        x: 15
                        anchors.top: description.bottom
                        anchors.topMargin: 15
                        width: 100
                        height: 70
                        radius: 5
                        color: entry.isSelected ? "green" : "red"
                        opacity: entry.isSelected ? 1.0 : 0.4
                        SourcePicture {
                            anchors.fill: parent
                            vehicle: modelData.vehicle
                        }
                    }
                    Row {
                        x: 135
                        anchors.top: description.bottom
                        anchors.topMargin: 10
                        spacing: 10
                        Text {
                            height: 60
                            verticalAlignment: Text.AlignVCenter
                            text: "Load File:   "
                            font.family: "Arial"
                            font.pixelSize: 16
                        }
                        Button {
                            objectName: "loadButton" + index
                            width: 60
                            height: 60
                            enabled: entry.usable
                            text: "\u2026"
                            font.pixelSize: 22
                            font.bold: true
                            onClicked: page.loadPressed(index)
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: "Source-file: "
                                font.family: "Arial"
                                font.pixelSize: 16
                            }
                            Text {
                                objectName: "sourceFileText" + index
                                width: 620
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                                text: entry.isSelected ? GlobalVariables.paths_files[index] : "Please load file!"
                                font.family: "Arial"
                                font.pixelSize: 14
                            }
                        }
                    }
                    Button {
                        objectName: "deleteButton" + index
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.top: description.bottom
                        anchors.topMargin: 20
                        width: 40
                        height: 40
                        enabled: entry.usable
                        onClicked: page.deletePressed(index)
                        // Waste bin
                        // A stream that is not in use shows a greyed bin.
                        opacity: enabled ? 1.0 : 0.35
                        onEnabledChanged: bin.requestPaint()
                        contentItem: Canvas {
                            id: bin
                            onPaint: {
                                var ctx = getContext("2d")
                                ctx.reset()
                                ctx.strokeStyle = parent && parent.enabled ? "#324966" : "#a0a0a0"
                                ctx.lineWidth = 2
                                ctx.strokeRect(width * 0.3, height * 0.3, width * 0.4, height * 0.5)
                                ctx.beginPath()
                                ctx.moveTo(width * 0.22, height * 0.28); ctx.lineTo(width * 0.78, height * 0.28)
                                ctx.moveTo(width * 0.42, height * 0.2); ctx.lineTo(width * 0.58, height * 0.2)
                                ctx.moveTo(width * 0.42, height * 0.4); ctx.lineTo(width * 0.42, height * 0.7)
                                ctx.moveTo(width * 0.58, height * 0.4); ctx.lineTo(width * 0.58, height * 0.7)
                                ctx.stroke()
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        color: "#d7d7d7"
                    }
                }
            }
        }
    }
}
