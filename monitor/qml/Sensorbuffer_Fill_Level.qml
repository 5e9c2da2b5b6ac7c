import QtQuick 2.15
import QtCharts 2.3

// Fill levels of the sensor buffers of every receiver, in percent.
Item {
    id: page
    objectName: "fillLevelPage"
    property var tuk: window.tuk
    property var receivers: tuk ? tuk.receiverList : []
    property alias chart: chart
    readonly property var setNames: ["GNSS", "IMU", "BARO", "ODO", "Raw Buffer"]

    onReceiversChanged: updateCategories()

    ChartView {
        id: chart
        objectName: "fillLevelChart"
        title: "Sensorbuffer Fill Level [%]"
        width: 0.8 * page.width
        height: 0.6 * page.height
        x: (page.width - width) / 2
        y: 50
        antialiasing: true
        legend.alignment: Qt.AlignBottom

        BarSeries {
            id: series
            axisX: BarCategoryAxis { id: categoryAxis; categories: [] }
            axisY: ValueAxis { min: 0; max: 100; minorTickCount: 5 }
            BarSet { label: "GNSS"; values: [] }
            BarSet { label: "IMU"; values: [] }
            BarSet { label: "BARO"; values: [] }
            BarSet { label: "ODO"; values: [] }
            BarSet { label: "Raw Buffer"; values: [] }
        }
    }

    Connections {
        target: page.tuk
        ignoreUnknownSignals: true
        function onUpdated() { page.updateValues() }
    }

    function updateCategories() {
        var names = []
        for (var i = 0; i < receivers.length; ++i)
            names.push("Module " + (i + 1))
        categoryAxis.categories = names
    }

    function updateValues() {
        var list = page.tuk ? page.tuk.receiverList : []
        for (var s = 0; s < 5; ++s) {
            var values = []
            for (var i = 0; i < list.length; ++i) {
                var fill = list[i].bufferStatus
                values.push(s < fill.length ? fill[s] : 0)
            }
            series.at(s).values = values
        }
    }

    Component.onCompleted: {
        updateCategories()
        updateValues()
    }
}
