import QtQuick 2.15
import QtQuick.Controls 2.15
import "./content"

// Body of the attitude-dimensionality pages: three entries, one per number of
// rover antennas. A click stores the number and moves on; nothing is shown as
// chosen when the page opens.
Item {
    id: root
    // The page's frame (for goTo).
    property var frame
    property string nextPage

    anchors.fill: parent

    ListModel {
        id: entries
        ListElement {
            headline: "ATTITUDE: 1-DIMENSIONAL (Heading)"
            description: "Select IF ONE GNSS-Antenna is mounted on the ROVER"
        }
        ListElement {
            headline: "ATTITUDE: 2-DIMENSIONAL (Heading/Pitch)"
            description: "Select IF TWO GNSS-Antennas are mounted on the ROVER"
        }
        ListElement {
            headline: "ATTITUDE: 3-DIMENSIONAL (Heading/Pitch/Roll)"
            description: "Select IF THREE GNSS-Antennas are mounted on the ROVER"
        }
    }

    ListView {
        id: list
        objectName: "attitudeList"
        anchors.fill: parent
        clip: true
        model: entries
        currentIndex: -1
        highlightFollowsCurrentItem: false
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }
        highlight: Rectangle {
            width: list.width
            height: 130
            color: "#eeeeee"
            radius: 5
            visible: list.currentIndex >= 0
            y: list.currentItem ? list.currentItem.y : 0
            Behavior on y {
                SpringAnimation {
                    spring: 3
                    damping: 0.2
                }
            }
        }
        delegate: Item {
            objectName: "attitudeEntry" + index
            width: list.width
            height: 130

            Text {
                objectName: "attitudeHeadline" + index
                x: 15
                y: 15
                text: headline
                color: "black"
                font.family: "Open Sans"
                font.pixelSize: 25
                font.bold: true
            }
            Text {
                objectName: "attitudeDescription" + index
                x: 15
                y: 60
                text: description
                color: "black"
                font.family: "Arial"
                font.pixelSize: 20
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 3
                color: "#d7d7d7"
            }
            MouseArea {
                objectName: "attitudeEntryArea" + index
                anchors.fill: parent
                hoverEnabled: true
                onEntered: list.currentIndex = index
                onClicked: {
                    GlobalVariables.kortu_att_dim = index + 1
                    root.frame.goTo(root.nextPage)
                }
            }
        }
    }
}
