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
