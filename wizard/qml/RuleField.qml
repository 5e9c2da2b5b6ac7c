import QtQuick 2.15
import QtQuick.Controls 2.15

// A text field checked whole by a rule as it changes. The field keeps what
// was typed; a text the rule does not take is marked (red border and text)
// and its rule is told in `hint`, so the page can show it and refuse to write.
TextField {
    id: field
    // The rule: a function of the text, true when it may be used.
    property var check: function(t) { return true }
    // The rule in words, for the hint and the page's box.
    property string rule
    readonly property bool valid: check(text)
    // A disabled field (nothing read yet, device unreachable) is not marked.
    readonly property bool marked: enabled && !valid
    readonly property string hint: marked ? "Not valid: " + rule : ""

    selectByMouse: true
    color: marked ? "#c00000" : "black"
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 26
        color: !field.enabled ? "#f0f0f0" : (field.marked ? "#ffecec" : "white")
        border.width: field.marked ? 2 : (field.activeFocus ? 2 : 1)
        border.color: field.marked ? "#d00000" : (field.activeFocus ? "#456285" : "#bdbebf")
    }
}
