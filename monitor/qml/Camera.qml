import QtQuick 2.15
import RosImage 1.0

// The vision computer's camera image; images are decoded only while shown.
Item {
    objectName: "cameraPage"

    Rectangle {
        anchors.centerIn: parent
        width: 640
        height: 480
        color: "black"
        clip: true

        RosImage {
            id: rosImage
            objectName: "rosImage"
            anchors.fill: parent
            Component.onCompleted: network.registerRosImage(rosImage)
            Component.onDestruction: network.resetRosImagePointer()
        }
    }
}
