import QtQuick 2.15

// Start page: the shown source's solution as text, and the sky plot.
Item {
    id: overview
    objectName: "overviewPage"
    property var tuk: window.tuk
    readonly property int pseudorange: 0   // Tuk.Pseudorange
    readonly property int carrierPhase: 1  // Tuk.CarrierPhase

    readonly property bool stale: !tuk || tuk.stale === true

    Text {
        objectName: "noDataNote"
        x: textColumn.x
        y: 8
        visible: overview.stale
        color: "#ffa72d"
        font.pixelSize: 18
        textFormat: Text.PlainText
        text: "No data"
    }

    Column {
        id: textColumn
        x: 50
        y: 40
        width: 330
        spacing: 30

        ValueGroup {
            width: textColumn.width
            heading: "Absolute Position"
            rows: [
                { name: "Latitude", value: overview.tuk ? overview.tuk.positionBuffer.latitudeString : "n/a" },
                { name: "Longitude", value: overview.tuk ? overview.tuk.positionBuffer.longitudeString : "n/a" },
                { name: "Height", value: overview.tuk ? overview.tuk.heightString : "n/a" }
            ]
        }
        ValueGroup {
            width: textColumn.width
            heading: "Relative Position"
            rows: [
                { name: "North", value: overview.tuk ? overview.tuk.northString : "n/a" },
                { name: "East", value: overview.tuk ? overview.tuk.eastString : "n/a" },
                { name: "Down", value: overview.tuk ? overview.tuk.downString : "n/a" },
                { name: "Length", value: overview.tuk ? overview.tuk.lengthString : "n/a" }
            ]
        }
        ValueGroup {
            width: textColumn.width
            heading: "Attitude"
            rows: [
                { name: "Heading", value: overview.tuk ? overview.tuk.headingString : "n/a" },
                { name: "Pitch", value: overview.tuk ? overview.tuk.pitchString : "n/a" },
                { name: "Roll", value: overview.tuk ? overview.tuk.rollString : "n/a" }
            ]
        }
        ValueGroup {
            width: textColumn.width
            heading: "Network"
            rows: [ { name: "Data rate", value: network.dataRateString } ]
        }
    }

    Skyplot {
        id: skyplot
        objectName: "skyplot"
        x: textColumn.x + textColumn.width + 20
        y: textColumn.y
        width: 300
        height: 500
        tuk: overview.tuk
        tow: overview.tuk ? overview.tuk.tow : NaN
        color: "#99FFFFFF"
        labelColor: "white"
        legendColor: "white"
        headerFontColor: "white"
        fillColor: "transparent"

        onTowChanged: overview.updateUsedSatellites()
        onFrequencyChanged: overview.updateUsedSatellites()
    }

    // The RTK filter's carrier-phase satellites, else the single-point
    // filter's code satellites; a source may have neither.
    function updateUsedSatellites() {
        var t = overview.tuk
        if (!t) {
            skyplot.filter2 = null
            skyplot.usedSatellites = []
            skyplot.unusedSatellites = []
            return
        }
        var f = t.getFilter("Multi-Sensor KF RTK")
        var used
        if (!f || !f.getIsActive()) {
            f = t.getFilter("Single Point Positioning")
            used = t.getUsedSats(f, pseudorange, skyplot.frequency)
        } else {
            used = t.getUsedSats(f, carrierPhase, skyplot.frequency)
        }
        skyplot.filter2 = f
        skyplot.usedSatellites = used
        skyplot.unusedSatellites = t.getUnusedSats(used)
    }

    Component.onCompleted: updateUsedSatellites()
}
