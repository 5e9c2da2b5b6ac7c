import QtQuick 2.15
import QtQuick.Window 2.15

// The wizard's window: fixed 1000 x 700, one page at a time. A page moves on
// by emitting handlerLoader with the next page's file name; loading it
// destroys the current page with everything it created.
Window {
    id: mainWindow
    // The page shown first (the start page; page tests choose another).
    property string firstPage: "SelectionPage1.qml"

    visible: true
    contentOrientation: Qt.LandscapeOrientation
    width: 1000
    height: 700
    minimumWidth: 1000
    maximumWidth: 1000
    minimumHeight: 700
    maximumHeight: 700

    Rectangle {
        width: 1000
        height: 700

        Loader {
            id: dialLoader
            objectName: "dialLoader"
            anchors.fill: parent
            source: mainWindow.firstPage
        }
        Connections {
            target: dialLoader.item
            ignoreUnknownSignals: true
            function onHandlerLoader(name, index) {
                dialLoader.source = name
            }
        }
    }
}
