import QtQuick 2.15
import QtQuick.Controls 2.15

// "Type of Solution-Output:" of the run pages: binary stream only (0) or
// binary and NMEA streams (2). `chosen` follows a click or a restore; the
// page ties "Save solution files" to it.
Column {
    id: root

    property int outputType: 0
    property bool choicesEnabled: true
    signal chosen(int type)

    // Selects type 0 or 2 (a click or the last run's options); other values
    // change nothing.
    function choose(type) {
        if (type !== 0 && type !== 2)
            return
        binary.checked = type === 0
        nmea.checked = type === 2
        outputType = type
        chosen(type)
    }

    spacing: 0

    Text {
        text: "Type of Solution-Output:"
        font.family: "Arial"
        font.pixelSize: 12
    }

    ButtonGroup { id: group }

    SmallRadioButton {
        id: binary
        objectName: "binaryRadio"
        text: "Binary-Stream (Port 6001)"
        checked: true
        enabled: root.choicesEnabled
        ButtonGroup.group: group
        onClicked: root.choose(0)
    }

    SmallRadioButton {
        id: nmea
        objectName: "nmeaRadio"
        text: "Binary-Stream (Port 6001)\nNMEA-Stream (Port 6002)"
        enabled: root.choicesEnabled
        ButtonGroup.group: group
        onClicked: root.choose(2)
    }
}
