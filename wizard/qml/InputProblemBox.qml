import QtQuick 2.15
import QtQuick.Dialogs 1.3

// "Please check your input": names the field to fix and its rule. Shown by a
// page that refuses to write or pass on a value it cannot use.
MessageDialog {
    objectName: "inputProblemBox"
    icon: StandardIcon.Warning
    title: "Please check your input"
    standardButtons: StandardButton.Ok
    visible: false
}
