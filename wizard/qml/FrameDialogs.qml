import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs

// The dialogs of the page frame, made by the frame when one is first needed.
Item {
    id: frameDialogs
    property Item frame
    property alias kortuFieldText: kortuField.text
    property alias rtcmFieldText: rtcmField.text

    function openSettings() {
        kortuField.text = frame.kortuIp
        rtcmField.text = frame.rtcmIp
        settingsDialog.open()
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
        height: 170

        // A dotted-quad IPv4 address and nothing else: the controller and the
        // address table can use no other text.
        readonly property var ipPattern:
            /^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$/
        readonly property bool inputValid: kortuField.acceptableInput && rtcmField.acceptableInput

        function confirm() {
            if (!inputValid)
                return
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
            implicitHeight: 170
            color: "#f2f2f2"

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
                    TextField {
                        id: kortuField
                        objectName: "kortuIpField"
                        width: 150
                        text: frame.kortuIp
                        selectByMouse: true
                        validator: RegularExpressionValidator { regularExpression: settingsDialog.ipPattern }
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
                    TextField {
                        id: rtcmField
                        objectName: "rtcmIpField"
                        width: 150
                        text: frame.rtcmIp
                        selectByMouse: true
                        validator: RegularExpressionValidator { regularExpression: settingsDialog.ipPattern }
                    }
                }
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
                    enabled: settingsDialog.inputValid
                    highlighted: true
                    onClicked: settingsDialog.confirm()
                }
            }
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
    Dialogs.MessageDialog {
        id: tableNotSavedDialog
        objectName: "tableNotSavedDialog"
        title: "Zelvo-Wizard couldn't save the settings"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        visible: false
    }

    // --- fatal dialogs: closing either ends the wizard ----------------------------
    Dialogs.MessageDialog {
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
            else if (shown)
                Qt.callLater(function() { Qt.quit() })
        }
    }
    Dialogs.MessageDialog {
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
            else if (shown)
                Qt.callLater(function() { Qt.quit() })
        }
    }
}
