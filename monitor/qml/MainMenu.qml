import QtQuick 2.15

// Menu bar: categories with drop-down submenus; an entry chooses the page of
// the page loader.
Item {
    id: menu
    property var tuk
    property var closeArea

    readonly property color normalColor: "#456285"
    readonly property color hoveredColor: "#7E98B8"
    readonly property color pressedColor: "#324966"
    readonly property color textColor: "#E3E3E3"
    readonly property int filtersCategory: 2

    property var content: [
        { name: "Overview", icon: "zelvoLogo.png", entries: [] },
        { name: "Solution", icon: "solution.png",
          entries: ["Position", "Velocity", "Acceleration", "Attitude", "Accuracy"] },
        { name: "Filters", icon: "filters.png", entries: tuk ? tuk.filterNames : [] },
        { name: "Sensors", icon: "sensors.png",
          entries: ["Camera", "Barometer", "Odometry", "Timing", "Sensorbuffer Fill Level"] },
        { name: "Settings", icon: "settings.png", entries: [] },
        { name: "File", icon: "play.png", entries: [] }
    ]

    property string pageLoaderSource: "Overview.qml"
    property int loadedCategoryIndex: 0
    property int loadedSectionIndex: 0
    property int activeCategoryIndex: 0
    property bool isOpen: false
    property int hoveredCategoryIndex: -1
    property bool containsMouse: false
    // The hovered cell only changes the look when it is not the active one.
    readonly property int highlightedHover: hoveredCategoryIndex !== activeCategoryIndex ? hoveredCategoryIndex : -1

    width: row.width
    height: 54
    z: isOpen ? 2 : 0

    // Rebuilding the row closes every submenu box.
    onContentChanged: {
        closeTimer.stop()
        isOpen = false
    }

    FontMetrics {
        id: entryMetrics
        font.pixelSize: 20
    }

    Timer {
        id: closeTimer
        interval: 3000
        repeat: false
        onTriggered: {
            var cell = cells.itemAt(menu.activeCategoryIndex)
            if (cell)
                cell.closeAnimated()
        }
    }

    Row {
        id: row
        Repeater {
            id: cells
            model: menu.content

            delegate: Rectangle {
                id: cell
                objectName: "category_" + modelData.name
                property int idx: index
                property var entries: modelData.entries
                property bool isActive: menu.activeCategoryIndex === idx
                property alias boxHeight: box.height

                height: menu.height
                width: nameText.width + icon.width + 12 + 24 + 30
                color: isActive ? menu.pressedColor : (menu.highlightedHover === idx ? menu.hoveredColor : menu.normalColor)
                border.width: (!isActive && menu.highlightedHover === idx) ? 1 : 0
                border.color: "#66FFFFFF"

                Image {
                    id: icon
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    source: "./images/" + modelData.icon
                    width: cell.idx === 0 ? sourceSize.width : sourceSize.width * 0.26
                    height: cell.idx === 0 ? sourceSize.height : sourceSize.height * 0.26
                    smooth: true
                    mipmap: true
                }
                Text {
                    id: nameText
                    x: icon.x + icon.width + 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    font.pixelSize: 25
                    color: menu.textColor
                }
                Image {
                    objectName: "leftSeparator"
                    x: 0
                    height: parent.height
                    source: "./images/bottonSeparatorWhite.png"
                    fillMode: Image.TileVertically
                    visible: !cell.isActive && menu.highlightedHover !== cell.idx && menu.highlightedHover !== cell.idx - 1
                }
                Image {
                    objectName: "rightSeparator"
                    x: parent.width - width
                    height: parent.height
                    source: "./images/bottonSeparatorBlack.png"
                    fillMode: Image.TileVertically
                    visible: !cell.isActive && menu.highlightedHover !== cell.idx && menu.highlightedHover !== cell.idx + 1
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onPressed: menu.pressCategory(cell.idx)
                    onEntered: {
                        menu.hoveredCategoryIndex = cell.idx
                        menu.mouseEntered()
                    }
                    onExited: {
                        if (menu.hoveredCategoryIndex === cell.idx)
                            menu.hoveredCategoryIndex = -1
                        menu.mouseLeft()
                    }
                }

                // Submenu box under the cell.
                Rectangle {
                    id: box
                    objectName: "submenu_" + modelData.name
                    y: cell.height
                    height: 0
                    width: menu.widestEntry(cell.entries) + 50
                    clip: true
                    color: menu.pressedColor
                    onHeightChanged: {
                        if (height === 0)
                            menu.submenuClosed(cell.idx)
                    }

                    Column {
                        Repeater {
                            model: cell.entries
                            delegate: Rectangle {
                                objectName: "entry_" + modelData
                                width: box.width
                                height: 50
                                color: menu.pressedColor
                                Text {
                                    x: 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData
                                    font.pixelSize: 20
                                    color: menu.textColor
                                }
                                Rectangle {
                                    x: 0
                                    width: 4
                                    height: 0.72 * parent.height
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: "#FD8F00"
                                    visible: entryMouse.containsMouse
                                }
                                MouseArea {
                                    id: entryMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onPressed: menu.pressEntry(cell.idx, index)
                                    onEntered: menu.mouseEntered()
                                    onExited: menu.mouseLeft()
                                }
                            }
                        }
                    }
                }

                NumberAnimation {
                    id: boxAnimation
                    target: box
                    property: "height"
                    duration: 150
                }

                function openBox() {
                    boxAnimation.stop()
                    boxAnimation.from = 0
                    boxAnimation.to = entries.length * 50
                    box.height = 0
                    boxAnimation.start()
                }
                function closeNow() {
                    boxAnimation.stop()
                    box.height = 0
                }
                function closeAnimated() {
                    boxAnimation.stop()
                    if (box.height === 0)
                        return
                    boxAnimation.from = box.height
                    boxAnimation.to = 0
                    boxAnimation.start()
                }
            }
        }
    }

    function widestEntry(entries) {
        var w = 0
        for (var i = 0; i < entries.length; ++i)
            w = Math.max(w, entryMetrics.advanceWidth(entries[i]))
        return Math.ceil(w)
    }

    function pageFile(category, section) {
        var c = content[category]
        if (category === filtersCategory)
            return "Filter.qml"
        var name = c.entries.length > 0 ? c.entries[section] : c.name
        return name.replace(/ /g, "_") + ".qml"
    }

    function closeActiveNow() {
        closeTimer.stop()
        var cell = cells.itemAt(activeCategoryIndex)
        if (cell)
            cell.closeNow()
        isOpen = false
    }

    function resetHighlight() {
        if (activeCategoryIndex !== loadedCategoryIndex)
            activeCategoryIndex = loadedCategoryIndex
    }

    function openActive() {
        var cell = cells.itemAt(activeCategoryIndex)
        isOpen = !!cell && cell.entries.length > 0
        if (isOpen)
            cell.openBox()
    }

    function pressCategory(i) {
        if (i !== activeCategoryIndex) {
            closeActiveNow()
            activeCategoryIndex = i
            openActive()
            if (content[i].entries.length === 0) {
                loadedCategoryIndex = i
                pageLoaderSource = pageFile(i, 0)
            }
        } else if (isOpen) {
            closeActiveNow()
            resetHighlight()
        } else {
            openActive()
        }
    }

    // A choice closes the submenu at once: left open, it covers the page just
    // chosen and takes the next press there for itself.
    function pressEntry(category, section) {
        loadedCategoryIndex = category
        loadedSectionIndex = section
        pageLoaderSource = pageFile(category, section)
        closeActiveNow()
        resetHighlight()
    }

    function submenuClosed(i) {
        if (i === activeCategoryIndex) {
            isOpen = false
            closeTimer.stop()
        }
        resetHighlight()
    }

    // The window's close: a press or wheel outside the menu.
    function pressedOutsideMenu() {
        if (isOpen)
            closeActiveNow()
        resetHighlight()
    }

    function mouseEntered() {
        containsMouse = true
        closeTimer.stop()
    }

    function mouseLeft() {
        containsMouse = false
        if (isOpen)
            closeTimer.restart()
    }
}
