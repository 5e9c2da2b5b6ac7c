import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs

// Says what the module refused when a settings write did not happen; the
// page stays where it is.
Item {
    id: root
    // The page's controller.
    property var network

    MessageBox {
        id: box
        objectName: "settingsRefusedBox"
        icon: Dialogs.StandardIcon.Warning
        title: "The module refused the settings"
        standardButtons: Dialogs.StandardButton.Close
    }
    Connections {
        target: root.network
        function onSettingsWriteRefused(reason) {
            box.text = reason
            box.open()
        }
    }
}
