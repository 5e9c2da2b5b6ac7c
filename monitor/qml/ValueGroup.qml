import QtQuick 2.15

// A heading and rows of name and right-aligned value (overview page).
Column {
    id: group
    property string heading
    property var rows: []
    spacing: 10

    Text {
        text: group.heading
        font.pixelSize: 24
        color: "#FFBC6D"
    }
    Column {
        width: group.width
        spacing: 5
        Repeater {
            model: group.rows.length
            Item {
                width: group.width
                height: nameText.height
                Text {
                    id: nameText
                    x: 40
                    text: group.rows[index].name
                    font.pixelSize: 24
                    color: "white"
                }
                Text {
                    objectName: "value_" + group.rows[index].name
                    anchors.right: parent.right
                    text: group.rows[index].value
                    font.pixelSize: 24
                    color: "white"
                }
            }
        }
    }
}
