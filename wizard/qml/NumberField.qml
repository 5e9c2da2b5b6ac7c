import QtQuick 2.15
import QtQuick.Controls 2.15
import "InputCheck.js" as InputCheck

// A field for a decimal number with up to `decimals` decimals and a point as
// the decimal separator, whatever the user's locale. The field keeps what was
// typed: a text that is not such a number within the limit (a decimal comma,
// letters, a third decimal, too large) is marked invalid and its rule is
// told in `hint`, so the page can refuse to pass it on and say why.
TextField {
    id: field
    // Largest magnitude accepted: 999 or 10000.
    property int limit: 999
    // Decimals accepted. Lengths in centimetres take one: they reach the
    // module and the option file in metres with three decimals, so a second
    // centimetre decimal would be lost on the way.
    property int decimals: 2
    // Name of the field in messages, e.g. "GNSS-Antenna 1, X-axis".
    property string fieldName
    // Neither empty nor a lone sign: the user means a value.
    readonly property bool hasText: text !== "" && text !== "-"
    readonly property bool valid: !hasText || InputCheck.isNumber(text, limit, decimals)
    readonly property string rule: InputCheck.numberRule(limit, decimals)
    readonly property string hint: valid ? "" : "Not valid: " + rule

    // The same check for a text at hand: a handler of the text's change may
    // run before the bindings above follow it.
    function accepts(t) {
        t = String(t)
        return t === "" || t === "-" || InputCheck.isNumber(t, limit, decimals)
    }

    placeholderText: "[cm]"
    selectByMouse: true
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    font.family: "Arial"
    font.pixelSize: 15
    color: valid ? "black" : "#c00000"
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 32
        color: !field.enabled ? "#f0f0f0" : (field.valid ? "white" : "#ffecec")
        border.width: field.valid ? (field.activeFocus ? 2 : 1) : 2
        border.color: field.valid ? (field.activeFocus ? "#456285" : "#bdbebf") : "#d00000"
    }
}
