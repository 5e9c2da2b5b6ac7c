import QtQuick 2.15
import QtQuick.Controls 2.15
import SecretText 1.0

// A read-only text area for device and program output. Output can run for
// hours, so only the newest characters are kept: once the text is longer than
// maxChars, the oldest characters go in blocks of dropChars (block-wise, so the
// document is not reshuffled on every line). Every secret the program knows
// is masked before it is shown.
ScrollView {
    id: root

    readonly property alias text: area.text
    readonly property alias length: area.length
    property int maxChars: 1000000
    property int dropChars: 100000
    property alias color: area.color
    property alias wrapMode: area.wrapMode

    clip: true
    // Controls pass their font on to the text area.
    font.family: "Arial"
    font.pixelSize: 12

    function append(chunk) {
        if (chunk === undefined || chunk === null || chunk.length === 0)
            return
        area.insert(area.length, SecretText.mask(String(chunk)))
        var excess = area.length - maxChars
        if (excess > 0)
            area.remove(0, Math.min(area.length, Math.ceil(excess / dropChars) * dropChars))
        area.cursorPosition = area.length
    }

    function clear() {
        area.clear()
    }

    // Replaces the whole content (kept within the same bound).
    function setText(value) {
        area.clear()
        append(value)
    }

    TextArea {
        id: area
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
    }
}
