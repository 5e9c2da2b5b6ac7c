import QtQuick 2.15
import "GridMath.js" as GridMath
import "InputCheck.js" as InputCheck

// One axis of an antenna: label, number field and the note beside it.
Row {
    id: row
    property string label
    property string name
    // Name of the field in messages, e.g. "GNSS-Antenna 1, X-axis".
    property string fieldName
    readonly property alias field: numberField
    signal edited(string text)
    spacing: 10
    height: 34

    Text {
        width: 60
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        font.family: "Arial"
        font.pixelSize: 17
        color: "black"
    }
    NumberField {
        id: numberField
        objectName: row.name
        width: 90
        height: 32
        decimals: 1
        fieldName: row.fieldName
        onTextChanged: row.edited(text)
    }
    // "[cm]" for a number, "Please define!" while empty, the rule while the
    // text is no number in range.
    Text {
        objectName: row.name + "Note"
        anchors.verticalCenter: parent.verticalCenter
        width: 100
        text: !numberField.valid ? "-" + numberField.limit + " to " + numberField.limit + ",\npoint, "
                                    + InputCheck.decimalsText(numberField.decimals)
              : (numberField.hasText && GridMath.hasValue(numberField.text) ? "[cm]" : "Please define!")
        textFormat: Text.PlainText
        color: !numberField.valid ? "#d00000" : (GridMath.hasValue(numberField.text) ? "black" : "#ef7a12")
        font.family: "Arial"
        font.pixelSize: numberField.valid ? 15 : 11
        lineHeight: 0.95
    }
}
