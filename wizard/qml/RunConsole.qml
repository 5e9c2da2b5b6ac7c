import QtQuick 2.15
import QtQuick.Controls 2.15
import SecretText 1.0

// Console of the run pages: plain white text over the background picture.
// It keeps only the newest text, so a run that lasts all day does not grow
// the page without limit: beyond kLimitChars the oldest text goes, in blocks
// of kDropChars (dropping in blocks keeps the document edits rare). Every
// secret the program knows is masked before it is shown.
Item {
    id: root

    readonly property int kLimitChars: 1000000
    readonly property int kDropChars: 100000

    function clear() {
        area.clear()
    }

    // Adds `chunk` at the end as it comes (no line break added).
    function insertAtEnd(chunk) {
        var s = SecretText.mask(String(chunk))
        dropOldest(area.length + s.length)
        area.cursorPosition = area.length
        area.insert(area.length, s)
        area.cursorPosition = area.length
    }

    // Adds `line` as a new paragraph.
    function appendParagraph(line) {
        var s = SecretText.mask(String(line))
        dropOldest(area.length + s.length + 1)
        area.append(s)
        area.cursorPosition = area.length
    }

    function dropOldest(lengthAfter) {
        if (lengthAfter <= kLimitChars)
            return
        var blocks = Math.ceil((lengthAfter - kLimitChars) / kDropChars)
        area.remove(0, Math.min(area.length, blocks * kDropChars))
    }

    Image {
        anchors.fill: parent
        source: "images/background_scaled.jpg"
        fillMode: Image.PreserveAspectCrop
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true

        TextArea {
            id: area
            objectName: "consoleArea"
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.family: "Arial"
            font.pixelSize: 13
            font.bold: true
            color: "white"
            selectionColor: "steelblue"
            selectedTextColor: "#eee"
            // Output only: no typing into it, but text can be selected and
            // copied (a press gives it the focus that Ctrl+C needs).
            readOnly: true
            selectByMouse: true
            persistentSelection: true
            background: null
        }
    }
}
