import QtQuick 2.15

// A 180 wide input on a white box.
Rectangle {
    id: box
    property alias text: input.text
    property alias input: input
    property int fontSize: 24
    // Typed by the user (not a new value from the model).
    signal edited()
    width: 180
    height: input.contentHeight + 6
    color: "white"

    TextInput {
        id: input
        anchors.fill: parent
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: box.fontSize
        selectByMouse: true
        clip: true
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhFormattedNumbersOnly
        onTextEdited: box.edited()
    }
}
