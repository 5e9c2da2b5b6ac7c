import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs

// "Please check your input": names the field to fix and its rule. Shown by a
// page that refuses to write or pass on a value it cannot use. The typed
// value it quotes is shown as typed (plain text).
MessageBox {
    objectName: "inputProblemBox"
    icon: Dialogs.StandardIcon.Warning
    title: "Please check your input"
    standardButtons: Dialogs.StandardButton.Ok
}
