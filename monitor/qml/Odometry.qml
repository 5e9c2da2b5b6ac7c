import QtQuick 2.15

// Re-reads the series on every odometer epoch and when a receiver appears, so
// the page fills in as soon as the odometer data arrives.
PlotPage {
    id: page
    objectName: "odometryPage"
    cells: 1
    axisStyle: "odometry"
    refreshOn: "odo"
    plotHeight: 0.74 * height
    readList: function () {
        var receivers = tuk ? tuk.receiverList : []
        return receivers.length > 0 ? receivers[0].getOdoData() : []
    }

    Connections {
        target: page.tuk
        ignoreUnknownSignals: true
        function onReceiverAdded() { page.replaceList(page.readList()) }
    }
}
