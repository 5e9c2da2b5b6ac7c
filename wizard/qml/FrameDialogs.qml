import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import "InputCheck.js" as InputCheck

// The dialogs of the page frame, made by the frame when one is first needed.
Item {
    id: frameDialogs
    property Item frame
    property alias kortuFieldText: kortuField.text
    property alias rtcmFieldText: rtcmField.text

    function openSettings() {
        kortuField.text = frame.kortuIp
        rtcmField.text = frame.rtcmIp
        settingsDialog.problem = ""
        settingsDialog.open()
        kortuField.forceActiveFocus()
    }
    function openOutputFolder() {
        outputDialog.folder = outputDialog.shortcuts.documents + "/ZelvoWizardAppData/output_data"
        outputDialog.open()
    }
    function showNoAdminRights() {
        noAdminRightsDialog.open()
    }
    function showFilesMissing() {
        filesMissingDialog.open()
    }
    function showTableNotSaved(path) {
        tableNotSavedDialog.text = "A problem encountered: The IP-addresses couldn't be saved in " + path
                + ".\nThey are used until the Zelvo-Wizard is closed."
        tableNotSavedDialog.open()
    }

    // --- address dialog ---------------------------------------------------------
    // A window of its own, like the other dialogs: popups of the page's
    // window share its turned overlay (see the explanation popup in PageFrame.qml).
    Dialogs.Dialog {
        id: settingsDialog
        objectName: "settingsDialog"
        title: "Settings"
        modality: Qt.WindowModal
        width: 460
        height: 220

        // What Ok found wrong ("" when nothing): the dialog stays open and
        // names the field; nothing is written.
        property string problem: ""

        // A field keeps what was typed; only a whole address a device can
        // have may reach the controller and the address table.
        function firstInvalid() {
            if (!kortuField.valid)
                return kortuField
            if (!rtcmField.valid)
                return rtcmField
            return null
        }
        function confirm() {
            var f = firstInvalid()
            if (f) {
                problem = "Please correct " + f.fieldName + ": \"" + f.text + "\" is not "
                        + InputCheck.deviceAddressRule + ". Nothing has been saved."
                f.forceActiveFocus()
                return
            }
            problem = ""
            close()
            frame.io.write_ip_address(kortuField.text, rtcmField.text)
            frame.io.get_ip_address()
        }
        function restoreDefaults() {
            kortuField.text = frame.kDefaultIp
            rtcmField.text = frame.kDefaultIp
            frame.kortuIp = frame.kDefaultIp
            frame.rtcmIp = frame.kDefaultIp
        }

        contentItem: Rectangle {
            implicitWidth: 460
            implicitHeight: 220
            color: "#f2f2f2"
            // Return accepts and Escape cancels, also when no field has the focus.
            focus: true
            Keys.onReturnPressed: settingsDialog.confirm()
            Keys.onEnterPressed: settingsDialog.confirm()
            Keys.onEscapePressed: settingsDialog.close()

            Column {
                x: 15
                y: 15
                spacing: 15
                Row {
                    spacing: 50
                    Label {
                        width: 200
                        anchors.verticalCenter: parent.verticalCenter
                        text: "IP-Address of KORTU-Board:"
                        wrapMode: Text.WordWrap
                    }
                    AddressField {
                        id: kortuField
                        objectName: "kortuIpField"
                        fieldName: "IP-Address of KORTU-Board"
                        text: frame.kortuIp
                        valid: InputCheck.isDeviceAddress(text)
                    }
                }
                Row {
                    spacing: 50
                    Label {
                        width: 200
                        anchors.verticalCenter: parent.verticalCenter
                        text: "IP-Address of RTCM-Station:"
                        wrapMode: Text.WordWrap
                    }
                    AddressField {
                        id: rtcmField
                        objectName: "rtcmIpField"
                        fieldName: "IP-Address of RTCM-Station"
                        text: frame.rtcmIp
                        valid: InputCheck.isDeviceAddress(text)
                    }
                }
            }
            // The rule of a field while it is wrong, else what Ok refused.
            Text {
                objectName: "settingsProblem"
                x: 15
                y: 110
                width: parent.width - 30
                height: 48
                text: settingsDialog.problem !== "" ? settingsDialog.problem
                      : !kortuField.valid ? "IP-Address of KORTU-Board: " + InputCheck.deviceAddressRule
                      : !rtcmField.valid ? "IP-Address of RTCM-Station: " + InputCheck.deviceAddressRule : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 11
                color: "#c00000"
            }
            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 15
                spacing: 10
                Button {
                    objectName: "settingsRestoreButton"
                    text: "Restore Defaults"
                    onClicked: settingsDialog.restoreDefaults()
                }
                Button {
                    objectName: "settingsCancelButton"
                    text: "Cancel"
                    onClicked: settingsDialog.close()
                }
                Button {
                    objectName: "settingsOkButton"
                    text: "Ok"
                    highlighted: true
                    onClicked: settingsDialog.confirm()
                }
            }
        }
    }

    // An address field: keeps what was typed, marked while it holds no
    // address a device can have. Return accepts the dialog, Escape cancels it.
    component AddressField: TextField {
        id: addressField
        property string fieldName
        // Set where the field is used (an inline component does not see
        // the file's script imports).
        property bool valid: true
        width: 150
        selectByMouse: true
        color: valid ? "black" : "#c00000"
        Keys.onReturnPressed: settingsDialog.confirm()
        Keys.onEnterPressed: settingsDialog.confirm()
        Keys.onEscapePressed: settingsDialog.close()
        // What Ok refused is told until the field changes.
        onTextChanged: settingsDialog.problem = ""
        background: Rectangle {
            implicitWidth: 150
            implicitHeight: 32
            color: addressField.valid ? "white" : "#ffecec"
            border.width: addressField.valid ? (addressField.activeFocus ? 2 : 1) : 2
            border.color: addressField.valid ? (addressField.activeFocus ? "#456285" : "#bdbebf") : "#d00000"
        }
    }

    // --- output-folder dialog ---------------------------------------------------
    Dialogs.FileDialog {
        id: outputDialog
        objectName: "outputDialog"
        title: "Output-Data"
        selectFolder: true
        visible: false
    }

    // An address table that cannot be written costs the saved addresses, not
    // the wizard: they stand until it ends.
    MessageBox {
        id: tableNotSavedDialog
        objectName: "tableNotSavedDialog"
        title: "Zelvo-Wizard couldn't save the settings"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        visible: false
    }

    // --- fatal dialogs: closing either ends the wizard ----------------------------
    MessageBox {
        id: noAdminRightsDialog
        objectName: "noAdminRightsDialog"
        property bool shown: false
        title: "Zelvo-Wizard has no rights to change files"
        text: "A problem encountered: (Config-) files are not writeable.\nPlease restart the Zelvo-Wizard with admin-rights or change your installation-folder to a proper folder-path with proper permissions (e.q. user-folder)."
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        visible: false
        onVisibleChanged: {
            if (visible)
                shown = true
            else if (shown) {
                // Once: the box's window reports its hiding too.
                shown = false
                Qt.callLater(function() { Qt.quit() })
            }
        }
    }
    MessageBox {
        id: filesMissingDialog
        objectName: "filesMissingDialog"
        property bool shown: false
        title: "Files are missing"
        text: "A problem encountered: (Config-) files are missing.\nIn circumstances a new installation is required."
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        visible: false
        onVisibleChanged: {
            if (visible)
                shown = true
            else if (shown) {
                // Once: the box's window reports its hiding too.
                shown = false
                Qt.callLater(function() { Qt.quit() })
            }
        }
    }
}
