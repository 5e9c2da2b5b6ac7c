import QtQuick 2.15
import QtQuick.Controls 2.15

// Plots any Parameter of one estimation filter, chosen in the combo box.
PlotPage {
    id: page
    objectName: "filterPage"
    property var filter: null
    // Set while a new selection waits for its first non-empty series list.
    property bool selectionChanged: false
    property bool replacingEntries: false
    property var entries: ["No Selection"]
    property alias comboBox: combo

    refreshOn: "filter"
    plotY: gnssRow.y + gnssRow.height + 10
    plotHeight: 0.72 * height

    onFilterChanged: loadEntries()

    Connections {
        target: page.filter
        ignoreUnknownSignals: true
        function onParameterBitmaskChanged() { page.loadEntries() }
    }
    Connections {
        target: page.tuk
        ignoreUnknownSignals: true
        function onUpdated() { page.filterRefresh() }
    }

    Text {
        id: title
        objectName: "filterTitle"
        x: 20
        y: 40
        text: page.filter ? page.filter.name : "No filter available"
        color: "#FFBC6D"
        font.pixelSize: 28
    }

    Text {
        anchors.right: combo.left
        anchors.rightMargin: 12
        anchors.verticalCenter: combo.verticalCenter
        text: "Plot: "
        color: "white"
        font.pixelSize: 22
    }

    ComboBox {
        id: combo
        objectName: "parameterComboBox"
        width: 200
        x: page.width - 10 - width
        y: title.y + title.height - height
        model: page.entries
        onCurrentIndexChanged: {
            if (page.replacingEntries)
                return
            if (page.filter)
                page.filter.currentIndexInComboBox = currentIndex
            page.handleSelection()
        }
    }

    Row {
        id: gnssRow
        objectName: "gnssButtons"
        y: combo.y + combo.height + 40
        height: 20
        x: Math.max(0, page.plot.x + (page.plot.xLeftAxis + page.plot.xRightAxis) / 2 - width / 2)

        ButtonGroup { id: gnssGroup }
        WhiteRadioButton {
            objectName: "gnss_All"
            ButtonGroup.group: gnssGroup
            width: implicitWidth + 20
            text: "All"
            checked: true
            onClicked: page.selectGnss(0)
        }
        Repeater {
            model: globals.availGnss
            WhiteRadioButton {
                objectName: "gnss_" + text
                ButtonGroup.group: gnssGroup
                width: implicitWidth + 20
                text: globals.gnssName[modelData - 1]
                onClicked: page.selectGnss(modelData)
            }
        }
    }

    // Switches the plotted systems: 0 = all available, else only that one.
    // The switches are global, so the page also starts with all of them on.
    function selectGnss(gnssId) {
        var plotted = globals.plottedGnss
        var avail = globals.availGnss
        for (var i = 0; i < avail.length; ++i)
            plotted[avail[i] - 1] = (gnssId === 0 || avail[i] === gnssId)
        globals.plottedGnss = plotted
        filterRefresh()
    }

    function currentEntry() {
        var i = combo.currentIndex
        return i >= 0 && i < entries.length ? entries[i] : ""
    }

    function loadEntries() {
        if (!filter)
            return
        var provided = filter.getProvidedParameters()
        var wanted = filter.currentIndexInComboBox
        replacingEntries = true
        entries = provided.length > 0 ? provided : ["No Selection"]
        if (wanted < 0 || wanted >= entries.length)
            wanted = 0
        combo.currentIndex = wanted
        replacingEntries = false
        filter.currentIndexInComboBox = wanted
        handleSelection()
    }

    function handleSelection() {
        plotBuffers = filter ? toArray(filter.getPlotBuffer(currentEntry())) : []
        selectionChanged = true
        plot.deselectAll()
        plot.updateAxisPos()
        filterRefresh()
    }

    // A new selection sets up its axes from its first non-empty list.
    function filterReplaceList(list) {
        plotBuffers = list
        if (!selectionChanged)
            return
        if (list.length > 0) {
            setUpAxes()
            arePlotBuffersValid = true
        } else {
            plot.clear()
            arePlotBuffersValid = false
        }
        selectionChanged = false
    }

    function filterRefresh() {
        if (filter) {
            var list = toArray(filter.getPlotBuffer(currentEntry()))
            if (list.length > 0) {
                filterReplaceList(list)
                arePlotBuffersValid = true
            }
        }
        refresh()
    }

    Component.onCompleted: selectGnss(0)
}
