import QtQuick 2.15
import QtQuick.Controls 2.15
import SecretText 1.0
import "StreamMask.js" as StreamMask

// The correction-stream field with its format hint and the three most recent
// streams. The field and the history show the password masked; `streamText`
// holds the real text. As in a password field, the masked part is never
// copied or cut: the clipboard would get bullets, not the password.
Item {
    id: root
    property string historyHeading: "Input History:"
    // Real text of the field.
    property string streamText: ""
    // The three history texts; "" where unknown.
    property var history: ["", "", ""]
    property bool historyKnown: false
    readonly property string format: "<username>:<passwort>@<ip-adress>:<portnumber>/<mointpoint>"
    // The page's whole-text check of `streamText`; an empty field is not marked.
    property bool valid: true
    readonly property bool marked: streamText !== "" && !valid
    // The real text changed (typed, picked from the history or set by the page).
    signal streamEdited(string text)
    // Return in the field.
    signal returnPressed()

    // Sets the real text as if typed (a history pick, a stored stream).
    function setStream(text) {
        streamText = String(text)
        field.showReal()
        streamEdited(streamText)
    }

    function masked(text) {
        return StreamMask.mask(text, SecretText.passwordRange(text))
    }

    function uncheckHistory() {
        for (var i = 0; i < historyButtons.count; ++i)
            historyButtons.itemAt(i).checked = false
    }

    // Up to the entry's arrow: the history labels take what there is.
    width: parent ? parent.width - x - 65 : 900
    height: 130

    TextField {
        id: field
        objectName: "streamField"
        property string shown: ""
        x: 0
        y: 0
        width: 520
        height: 38
        placeholderText: root.format
        selectByMouse: true
        font.family: "Arial"
        font.pixelSize: 15
        color: root.marked ? "#c00000" : "black"
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 38
            color: root.marked ? "#ffecec" : "white"
            border.width: root.marked || field.activeFocus ? 2 : 1
            border.color: root.marked ? "#d00000" : (field.activeFocus ? "#456285" : "#bdbebf")
        }
        onAccepted: root.returnPressed()
        // Where a paste goes in (-1: none under way).
        property int pasteFrom: -1
        Keys.onPressed: {
            if ((event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut))
                    && StreamMask.selectionMasked(SecretText.passwordRange(root.streamText), selectionStart,
                                                  selectionEnd))
                event.accepted = true
            else if (event.matches(StandardKey.Paste))
                pasteFrom = selectionStart !== selectionEnd ? selectionStart : cursorPosition
        }

        function showReal() {
            var c = cursorPosition
            shown = root.masked(root.streamText)
            text = shown
            cursorPosition = Math.min(c, text.length)
        }

        onTextEdited: {
            var real = StreamMask.applyEdit(shown, root.streamText, text, cursorPosition, pasteFrom)
            pasteFrom = -1
            var c = cursorPosition
            root.streamText = real
            shown = root.masked(real)
            text = shown
            cursorPosition = Math.min(c, text.length)
            root.streamEdited(real)
        }
    }
    Text {
        objectName: "streamHint"
        x: 2
        y: field.y + field.height + 4
        text: root.format
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pixelSize: 12
        color: root.marked ? "#c00000" : "#555555"
        visible: root.streamText !== ""
    }
    // While the text cannot be used: what the whole text must be.
    Text {
        objectName: "streamProblem"
        x: 2
        y: field.y + field.height + 20
        width: 520
        text: root.marked ? "Not valid: " + SecretText.pathProblem(root.streamText) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Arial"
        font.pixelSize: 12
        font.bold: true
        color: "#c00000"
        visible: root.marked
    }

    Column {
        x: 545
        y: -27
        spacing: 6
        Text {
            objectName: "historyHeading"
            text: root.historyHeading
            font.family: "Arial"
            font.pixelSize: 17
            font.bold: true
            color: "black"
        }
        ButtonGroup {
            id: historyGroup
            exclusive: true
        }
        Repeater {
            id: historyButtons
            model: 3
            SmallRadioButton {
                objectName: "historyButton" + index
                width: root.width - 545
                breakAtSeparators: true
                ButtonGroup.group: historyGroup
                enabled: root.historyKnown && root.history[index] !== ""
                text: root.historyKnown && root.history[index] !== "" ? root.masked(root.history[index])
                                                                     : "undefined"
                font.family: "Arial"
                font.pixelSize: 14
                onClicked: root.setStream(root.history[index])
            }
        }
    }
}
