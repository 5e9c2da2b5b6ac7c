import QtQuick 2.15
import QtQuick.Controls 2.15
import "InputCheck.js" as InputCheck

// "Customer-Code:" of the run pages: an integer 0 to 99999, passed as typed
// (empty when nothing was typed; the placeholder is not a value). The field
// keeps what was typed; any other text than digits of 0 to 99999 is marked,
// and the page's start asks `checkOrTell()` first, which names the rule
// instead of passing the text on.
Row {
    id: root

    property alias text: field.text
    property alias fieldEnabled: field.enabled
    readonly property bool valid: field.text === "" || InputCheck.isCustomerCode(field.text)

    // True when the code may be passed on; otherwise a box says what to fix.
    function checkOrTell() {
        if (valid)
            return true
        problemBox.text = "Please correct the Customer-Code: \"" + field.text + "\" is not a customer code ("
                + InputCheck.customerCodeRule + ").\nNothing has been written or started."
        problemBox.open()
        field.forceActiveFocus()
        return false
    }

    InputProblemBox {
        id: problemBox
    }

    spacing: 5

    Text {
        text: "Customer-Code:"
        font.family: "Arial"
        font.pixelSize: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    TextField {
        id: field
        objectName: "customerCodeField"
        width: 50
        placeholderText: "0"
        height: 24
        font.family: "Arial"
        font.pixelSize: 12
        topPadding: 2
        bottomPadding: 2
        leftPadding: 4
        rightPadding: 4
        color: root.valid ? "black" : "#c00000"
        background: Rectangle {
            color: !field.enabled ? "#f0f0f0" : (root.valid ? "white" : "#ffecec")
            border.width: root.valid ? 1 : 2
            border.color: !root.valid ? "#d00000" : (field.activeFocus ? "#456285" : "#bdbebf")
        }
        inputMethodHints: Qt.ImhDigitsOnly
        anchors.verticalCenter: parent.verticalCenter
    }

    Text {
        objectName: "customerCodeHint"
        visible: !root.valid
        text: "0 to 99999"
        textFormat: Text.PlainText
        color: "#d00000"
        font.family: "Arial"
        font.pixelSize: 11
        anchors.verticalCenter: parent.verticalCenter
    }
}
