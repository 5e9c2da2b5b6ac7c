import QtQuick 2.15
import QtQuick.Controls 2.15

// "Output-Rate:" of the run pages: a slider over 5, 55 and 105 Hz with its
// level label. `rateText` is what the option writers and the module get.
Row {
    id: root

    property string rateText: "5"
    property alias sliderEnabled: slider.enabled

    // Takes a rate of 5, 55 or 105 (from the slider or from the last run's
    // options); any other value changes nothing.
    function applyRate(value) {
        var v = Math.round(value)
        var level = v === 105 ? "High" : v === 55 ? "Medium" : v === 5 ? "Low" : ""
        if (level === "")
            return false
        slider.value = v
        levelLabel.text = level
        rateText = String(v)
        return true
    }

    spacing: 5

    Text {
        text: "Output-Rate:  "
        font.family: "Arial"
        font.pixelSize: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    Slider {
        id: slider
        objectName: "rateSlider"
        width: 100
        from: 5
        to: 105
        stepSize: 50
        snapMode: Slider.SnapAlways
        value: 5
        anchors.verticalCenter: parent.verticalCenter
        onMoved: root.applyRate(value)
    }

    Text {
        id: levelLabel
        objectName: "rateLabel"
        text: "Low"
        font.family: "Arial"
        font.pixelSize: 12
        anchors.verticalCenter: parent.verticalCenter
    }
}
