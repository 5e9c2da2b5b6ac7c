import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: window
    objectName: "mainWindow"
    visible: true
    width: 1280
    height: 750
    minimumWidth: 1280
    maximumWidth: 1280
    minimumHeight: 750
    maximumHeight: 750
    title: "Zelvo GUI"
    color: "#172230"

    property alias windowWidth: window.width
    property alias windowHeight: window.height
    property alias mainMenu: menu
    property alias pageLoader: pageLoader
    property int tukIdx: globals.idxRefTukSol
    // The source every page shows: the one shown first, taken once. Element 0
    // is recycled by the first solution message, so it becomes that message's
    // source; a source with a lower id that appears later sorts in before it
    // and must not pull every page over mid-run.
    property var tuk: null
    Component.onCompleted: tuk = network.tukList[tukIdx]

    // Under everything: a press or wheel anywhere outside the menus closes them.
    MouseArea {
        id: closeArea
        objectName: "closeArea"
        anchors.fill: parent
        // Raised over the pages while a submenu or the track list is open.
        z: (menu.isOpen || mapPage.dropdownVisible) ? 1 : 0
        signal close
        acceptedButtons: Qt.AllButtons
        onPressed: close()
        onWheel: close()
        Component.onCompleted: {
            close.connect(menu.pressedOutsideMenu)
            close.connect(mapPage.pressedOutsideDropdown)
        }
    }

    Header {
        id: header
        objectName: "header"
        x: 0
        y: 0
        width: window.width
        height: 30
        tuk: window.tuk
    }

    // Menu bar background, carrying the run time.
    Rectangle {
        id: menuBar
        x: 0
        y: header.height
        width: window.width
        height: 54
        color: menu.normalColor

        Text {
            objectName: "runtimeText"
            anchors.right: parent.right
            anchors.rightMargin: 26
            anchors.verticalCenter: parent.verticalCenter
            text: window.tuk ? window.tuk.runtime : ""
            font.family: "Curier"
            font.weight: Font.Thin
            font.pixelSize: 33
            font.letterSpacing: 2
            color: "#FFFFFF"
        }
    }

    Image {
        id: background
        x: 0
        y: menuBar.y + menuBar.height
        width: window.width
        height: window.height - y
        source: "qrc:///images/background.jpg"
        fillMode: Image.Pad
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        clip: true
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        x: 0
        y: menuBar.y + menuBar.height
        width: 1.1 * window.width / 2
        height: window.height - y
        source: menu.pageLoaderSource
        visible: status === Loader.Ready
        onLoaded: window.handOverFilter()
    }

    MapPage {
        id: mapPage
        objectName: "mapPage"
        x: pageLoader.x + pageLoader.width + 30
        y: menuBar.y + menuBar.height + 30
        width: window.width - x - 20
        height: window.height - y
        closeArea: closeArea
    }

    Text {
        objectName: "lastUpdateText"
        x: 950
        y: menuBar.y + menuBar.height + 34
        color: "white"
        font.pixelSize: 16
        text: "Last Update:    " + window.lastUpdateValue()
    }

    function lastUpdateValue() {
        var t = window.tuk ? window.tuk.lastGnssUpdateTime : NaN
        return isNaN(t) ? "n/a" : t.toFixed(1) + " s"
    }

    MainMenu {
        id: menu
        objectName: "mainMenu"
        x: 0
        y: menuBar.y
        tuk: window.tuk
        closeArea: closeArea
        onLoadedSectionIndexChanged: window.handOverFilter()
    }

    // The filter page shows the filter chosen in the Filters category.
    function handOverFilter() {
        if (pageLoader.status !== Loader.Ready || !pageLoader.item)
            return
        if (menu.pageLoaderSource !== "Filter.qml" || !("filter" in pageLoader.item))
            return
        var names = window.tuk ? window.tuk.filterNames : []
        var name = names[menu.loadedSectionIndex]
        pageLoader.item.filter = (name !== undefined && window.tuk) ? window.tuk.getFilter(name) : null
    }
}
