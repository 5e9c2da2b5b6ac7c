import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import SecretText 1.0

// The wizard's message box: a window of its own like the other dialogs, with
// the title, an icon, the text and one button. The text is shown as plain
// text (a network name or a typed value is never markup) and wraps within a
// bounded width, so a long text makes the box taller, not wider than the
// screen. Return and Escape close it, as its button does. Every secret the
// program knows is masked in what it shows.
Dialogs.Dialog {
    id: box
    // As the message dialog's: the text, an icon (StandardIcon) and the
    // buttons (StandardButton.Ok or .Close; one button is shown).
    property string text
    property int icon: Dialogs.StandardIcon.NoIcon
    readonly property int kTextWidth: 420
    // The text as shown (for a look at its format and size).
    readonly property Item textItem: message

    modality: Qt.WindowModal
    standardButtons: Dialogs.StandardButton.Ok
    width: panel.implicitWidth
    height: panel.implicitHeight

    contentItem: Rectangle {
        id: panel
        implicitWidth: box.kTextWidth + 90
        implicitHeight: Math.max(60, message.height) + 90
        color: "#f2f2f2"
        focus: true
        Keys.onReturnPressed: box.close()
        Keys.onEnterPressed: box.close()
        Keys.onEscapePressed: box.close()

        Text {
            objectName: "messageBoxIcon"
            x: 20
            y: 20
            width: 40
            visible: text !== ""
            text: box.icon === Dialogs.StandardIcon.Critical ? "\u2716"
                  : box.icon === Dialogs.StandardIcon.Warning ? "\u26a0"
                  : box.icon === Dialogs.StandardIcon.Information ? "\u2139"
                  : box.icon === Dialogs.StandardIcon.Question ? "?" : ""
            color: box.icon === Dialogs.StandardIcon.Critical ? "#c00000"
                   : box.icon === Dialogs.StandardIcon.Warning ? "#d08000" : "#456285"
            font.pixelSize: 30
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            id: message
            objectName: "messageBoxText"
            x: 70
            y: 24
            width: box.kTextWidth
            text: SecretText.mask(box.text)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            // Not taller than a screen either.
            maximumLineCount: 24
            elide: Text.ElideRight
            font.family: "Arial"
            font.pixelSize: 14
            color: "black"
        }
        Button {
            objectName: "messageBoxButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 15
            text: (box.standardButtons & Dialogs.StandardButton.Close) ? "Close" : "OK"
            highlighted: true
            onClicked: box.close()
        }
    }
}
