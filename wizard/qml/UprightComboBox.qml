import QtQuick 2.15
import QtQuick.Controls 2.15

// A combo box whose drop-down list reads upright. The window's content
// orientation is landscape, so popups are laid out in an overlay turned by
// 90 degrees (see the explanation popup in PageFrame.qml): a popup at (x, y)
// of the box covers x - height .. x across and y .. y + width down. The list
// is turned back by -90 degrees inside a popup whose width and height are
// the list's height and width, placed right below the box.
ComboBox {
    id: box

    // Entries are shown as plain text: a network name or any other device
    // text never turns into markup.
    delegate: ItemDelegate {
        objectName: box.objectName + "_entry" + index
        width: box.width - 2
        height: Math.max(24, entryText.implicitHeight + 8)
        highlighted: box.highlightedIndex === index
        padding: 0
        leftPadding: 6
        rightPadding: 6
        contentItem: Text {
            id: entryText
            text: box.textRole ? (Array.isArray(box.model) ? modelData[box.textRole] : model[box.textRole])
                               : modelData
            textFormat: Text.PlainText
            font: box.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: "black"
        }
    }

    popup: Popup {
        x: box.width
        y: box.height - 1
        width: list.height + topPadding + bottomPadding
        height: box.width
        padding: 1

        contentItem: Item {
            ListView {
                id: list
                anchors.centerIn: parent
                rotation: -90
                width: box.width - 2
                height: Math.min(contentHeight, 300)
                clip: true
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
                ScrollIndicator.vertical: ScrollIndicator {}
            }
        }
        background: Rectangle {
            border.color: "#767676"
            color: "white"
        }
    }
}
