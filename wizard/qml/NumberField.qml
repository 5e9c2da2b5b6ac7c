import QtQuick 2.15
import QtQuick.Controls 2.15

// A field for a decimal number with up to two decimals and a point as the
// decimal separator, whatever the user's locale: any other character (a
// decimal comma included) is refused as it is typed.
TextField {
    id: field
    // Largest magnitude accepted: 999 (three digits) or 10000.
    property int limit: 999

    readonly property var pattern3: /^-?\d{0,3}(\.\d{0,2})?$/
    readonly property var pattern10000: /^-?(10000(\.0{0,2})?|\d{0,4}(\.\d{0,2})?)$/

    placeholderText: "[cm]"
    selectByMouse: true
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    font.family: "Arial"
    font.pixelSize: 15
    validator: RegularExpressionValidator {
        regularExpression: field.limit > 999 ? field.pattern10000 : field.pattern3
    }
}
