import QtQuick 2.15
import QtQuick.Controls 2.15

// "Lever arm of sensors": X, Y and Z of six sensors in the rover's body frame
// [cm]. The page stores the fields on Ok and puts the stored values back into
// them whenever the dialog closes.
//
// The window's content orientation is landscape, so the popup overlay is
// turned by 90 degrees: the dialog's title, rows and buttons are drawn in one
// panel turned back by -90 degrees (like the frame's explanation popup), and
// the dialog's own width and height are the panel's height and width.
Dialog {
    id: dialog
    objectName: "leverArmDialog"
    readonly property string heading: "Lever arm of sensors"
    modal: true
    // The dimmer would cover the turned overlay only, not the window.
    dim: false
    parent: Overlay.overlay
    padding: 16
    width: panel.implicitHeight + leftPadding + rightPadding
    height: panel.implicitWidth + topPadding + bottomPadding
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape

    readonly property var rowTitles: ["IMU position in body-frame [cm]:", "LPS position in body-frame [cm]:",
                                      "Camera position in body-frame [cm]:", "Lidar position in body-frame [cm]:",
                                      "Wheel-axis (front) position in body-frame [cm]:",
                                      "Wheel-axis (rear) position in body-frame [cm]:"]
    readonly property var rowKeys: ["imu", "lps", "cam", "lidar", "odoF", "odoR"]
    readonly property var rowNames: ["IMU", "LPS", "Camera", "Lidar", "Wheel-axis (front)", "Wheel-axis (rear)"]
    // What Ok found wrong ("" when nothing): the dialog stays open and says
    // which field to fix; nothing is stored.
    property string problem: ""

    // The first field whose text is no number in range, or null.
    function firstInvalid() {
        for (var r = 0; r < 6; ++r) {
            for (var k = 0; k < 3; ++k) {
                var f = fieldAt(r, k)
                if (!f.accepts(f.text))
                    return f
            }
        }
        return null
    }

    function tryAccept() {
        var f = firstInvalid()
        if (f) {
            problem = "Please correct " + f.fieldName + ": \"" + f.text + "\" is not " + f.rule + "."
            f.forceActiveFocus()
            return
        }
        problem = ""
        accept()
    }

    onClosed: problem = ""

    function fieldAt(row, axisIndex) {
        return rows.itemAt(row).fieldAt(axisIndex)
    }

    Column {
        id: panel
        anchors.centerIn: parent
        rotation: -90
        spacing: 8
        Label {
            text: dialog.heading
            font.family: "Arial"
            font.pixelSize: 17
            font.bold: true
        }
        Repeater {
            id: rows
            model: 6
            Row {
                id: row
                spacing: 10
                readonly property int rowIndex: index
                function fieldAt(k) {
                    return k === 0 ? xField : (k === 1 ? yField : zField)
                }
                Label {
                    width: 340
                    anchors.verticalCenter: parent.verticalCenter
                    text: dialog.rowTitles[row.rowIndex]
                    font.family: "Arial"
                    font.pixelSize: 15
                }
                NumberField {
                    id: xField
                    objectName: "lever_" + dialog.rowKeys[row.rowIndex] + "X"
                    fieldName: dialog.rowNames[row.rowIndex] + " X"
                    decimals: 1
                    width: 80
                }
                NumberField {
                    id: yField
                    objectName: "lever_" + dialog.rowKeys[row.rowIndex] + "Y"
                    fieldName: dialog.rowNames[row.rowIndex] + " Y"
                    decimals: 1
                    width: 80
                }
                NumberField {
                    id: zField
                    objectName: "lever_" + dialog.rowKeys[row.rowIndex] + "Z"
                    fieldName: dialog.rowNames[row.rowIndex] + " Z"
                    decimals: 1
                    width: 80
                }
            }
        }
        Text {
            objectName: "leverProblem"
            width: 340 + 3 * 90
            visible: dialog.problem !== ""
            text: dialog.problem
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: "#d00000"
            font.family: "Arial"
            font.pixelSize: 14
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            Button {
                objectName: "leverOkButton"
                text: "Ok"
                onClicked: dialog.tryAccept()
            }
            Button {
                objectName: "leverCancelButton"
                text: "Cancel"
                onClicked: dialog.reject()
            }
        }
    }
}
