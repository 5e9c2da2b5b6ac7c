import QtQuick 2.15
import "GridMath.js" as GridMath

// One axis of an antenna: label, number field and the note beside it.
Row {
    id: row
    property string label
    property string name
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
        onTextChanged: row.edited(text)
    }
    Text {
        objectName: row.name + "Note"
        anchors.verticalCenter: parent.verticalCenter
        text: GridMath.hasValue(numberField.text) ? "[cm]" : "Please define!"
        color: GridMath.hasValue(numberField.text) ? "black" : "#ef7a12"
        font.family: "Arial"
        font.pixelSize: 15
    }
}
