import QtQuick 2.15
import QtQuick.Controls 2.15

// "Lever arm of sensors": X, Y and Z of six sensors in the rover's body frame
// [cm]. The page stores the fields on Ok and puts the stored values back into
// them whenever the dialog closes.
Dialog {
    id: dialog
    objectName: "leverArmDialog"
    title: "Lever arm of sensors"
    modal: true
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape

    readonly property var rowTitles: ["IMU position in body-frame [cm]:", "LPS position in body-frame [cm]:",
                                      "Camera position in body-frame [cm]:", "Lidar position in body-frame [cm]:",
                                      "Wheel-axis (front) position in body-frame [cm]:",
                                      "Wheel-axis (rear) position in body-frame [cm]:"]
    readonly property var rowKeys: ["imu", "lps", "cam", "lidar", "odoF", "odoR"]

    function fieldAt(row, axisIndex) {
        return rows.itemAt(row).fieldAt(axisIndex)
    }

    Column {
        spacing: 8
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
                    width: 80
                }
                NumberField {
                    id: yField
                    objectName: "lever_" + dialog.rowKeys[row.rowIndex] + "Y"
                    width: 80
                }
                NumberField {
                    id: zField
                    objectName: "lever_" + dialog.rowKeys[row.rowIndex] + "Z"
                    width: 80
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "leverOkButton"
            text: "Ok"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "leverCancelButton"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
