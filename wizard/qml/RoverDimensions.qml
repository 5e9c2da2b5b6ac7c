import QtQuick 2.15
import QtQuick.Controls 2.15
import Network 1.0
import "./content"
import "GridMath.js" as GridMath
import "DeviceText.js" as DeviceText

// Body of the antenna-position pages: antenna fields on the left, the grid of
// the antennas' X/Y positions on the right, and the lever-arm dialog of the
// other sensors. All lengths in centimetres.
Item {
    id: root
    // The page's frame (io, network_connection, goTo, forwardVisible).
    property var frame
    // true: the real-time page, which reads and writes the module's geometry
    // when the module offers the newer configuration interface.
    property bool realTime: true
    property url markerSource: "images/gnss_receiver.png"
    property string nextPage

    readonly property int antennaCount: GlobalVariables.kortu_att_dim
    readonly property bool moduleGeometry: realTime && GlobalVariables.newConfigAPIApproach
    readonly property var blocks: [block1, block2, block3]
    readonly property var letters: ["A", "B", "C"]
    readonly property var leverRows: ["imu", "lps", "cam", "lidar", "odoF", "odoR"]

    // One set-flag per antenna field; antennas that are not mounted count as set.
    property var setFlags: [[false, false, false], [false, false, false], [false, false, false]]
    // The antenna values in force when the page opened, by member name.
    property var openingValues: ({})
    readonly property bool allSet: {
        for (var a = 0; a < 3; ++a) {
            if (a > 0 && a >= antennaCount)
                continue
            for (var k = 0; k < 3; ++k) {
                if (!setFlags[a][k])
                    return false
            }
        }
        return true
    }

    property var grid: ({ spacing: 10, below: 0, factor: 12,
                          labels: [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120] })
    // Marker places as fractions of the grid side (the picture sits 50 px up
    // and left of its place).
    property var markerFx: [0, 0, 0.75]
    property var markerFy: [0, 1, 1]

    anchors.fill: parent

    function axisIndex(axis) {
        return axis === "X" ? 0 : (axis === "Y" ? 1 : 2)
    }

    function fieldOf(antennaIndex, axis) {
        var b = blocks[antennaIndex]
        return axis === "X" ? b.xField : (axis === "Y" ? b.yField : b.zField)
    }

    function setFlag(a, k, value) {
        var copy = [setFlags[0].slice(), setFlags[1].slice(), setFlags[2].slice()]
        copy[a][k] = value
        setFlags = copy
    }

    // A field that holds text counts as set, so the forward arrow shows and
    // can name a field whose text is no number in range; only a valid number
    // is stored.
    function antennaEdited(a, axis, text) {
        var field = fieldOf(a, axis)
        var member = "value" + letters[a] + axis
        if (text !== "" && text !== "-") {
            if (axis !== "Z")
                redraw()
            setFlag(a, axisIndex(axis), true)
            // A text on its way to a wrong one ("1" of "1,5") leaves nothing
            // behind: the value in force when the page opened comes back.
            if (field.accepts(text))
                GlobalVariables[member] = GridMath.toNumber(text)
            else if (openingValues[member] !== undefined)
                GlobalVariables[member] = openingValues[member]
        } else {
            setFlag(a, axisIndex(axis), false)
        }
    }

    // Value of a field for the drawing: 0 while it holds no valid number.
    function drawnValue(field) {
        return field.accepts(field.text) ? GridMath.toNumber(field.text) : 0
    }

    function redraw() {
        var values = []
        for (var a = 0; a < 3; ++a) {
            values.push(drawnValue(fieldOf(a, "X")))
            values.push(drawnValue(fieldOf(a, "Y")))
        }
        var g = GridMath.layout(values, GridMath.roverSpacings)
        var fx = markerFx.slice()
        var fy = markerFy.slice()
        for (a = 0; a < 3; ++a) {
            fy[a] = 1 - GridMath.indexOf(g, values[2 * a]) / g.factor
            fx[a] = GridMath.indexOf(g, values[2 * a + 1]) / g.factor
        }
        grid = g
        markerFx = fx
        markerFy = fy
    }

    // A number as a field shows it: C locale, no float noise, the one
    // centimetre decimal the fields take (the module's metres have three);
    // "n/a" for one that is not finite (the field then asks for a value).
    function numberText(value) {
        return DeviceText.number(value, "", 1)
    }

    // Metres from the module to centimetres. A value the module gives as no
    // whole decimal number shows "n/a" and, left so, stays out of the write.
    function metresToField(field, text) {
        var shown = DeviceText.number(text, "")
        field.text = shown === "n/a" ? shown : numberText(Number(shown) * 100)
    }

    // A module value shown as "n/a" that the user did not replace.
    function leftUnknown(field) {
        return moduleGeometry && field.text === "n/a"
    }

    function leverField(row, axisIndex) {
        return leverDialog.fieldAt(row, axisIndex)
    }

    function fieldsFromLeverArms() {
        for (var r = 0; r < leverRows.length; ++r) {
            for (var k = 0; k < 3; ++k)
                leverField(r, k).text = numberText(GlobalVariables[leverRows[r] + "XYZ"[k]])
        }
    }

    // Only numbers in range are stored; a field with any other text keeps
    // the stored value (and holds the forward arrow's write back).
    function leverArmsFromRow(r) {
        for (var k = 0; k < 3; ++k) {
            var f = leverField(r, k)
            if (f.accepts(f.text))
                GlobalVariables[leverRows[r] + "XYZ"[k]] = GridMath.toNumber(f.text)
        }
    }

    function rowFromList(r, list) {
        if (!list)
            return
        for (var k = 0; k < 3 && k < list.length; ++k)
            leverField(r, k).text = String(list[k]).trim()
        leverArmsFromRow(r)
    }

    function antennaFromBaseline(a, list) {
        if (!list || list.length < 4)
            return
        fieldOf(a, "X").text = String(list[1]).trim()
        fieldOf(a, "Y").text = String(list[2]).trim()
        fieldOf(a, "Z").text = String(list[3]).trim()
    }

    function openLeverArms() {
        leverDialog.open()
    }

    // The first field of the mounted antennas and of the lever arms whose
    // text is no number in range, or null.
    function firstInvalidField() {
        var axes = ["X", "Y", "Z"]
        for (var a = 0; a < 3; ++a) {
            if (a > 0 && a >= antennaCount)
                continue
            for (var k = 0; k < 3; ++k) {
                var f = fieldOf(a, axes[k])
                if (!f.accepts(f.text) && !leftUnknown(f))
                    return fieldOf(a, axes[k])
            }
        }
        for (var r = 0; r < leverRows.length; ++r) {
            for (k = 0; k < 3; ++k) {
                var lever = leverField(r, k)
                if (!lever.accepts(lever.text) && !leftUnknown(lever))
                    return lever
            }
        }
        return null
    }

    function forward() {
        if (!allSet)
            return
        var bad = firstInvalidField()
        if (bad) {
            inputProblemBox.text = "Please correct " + bad.fieldName + ": \"" + bad.text + "\" is not "
                    + bad.rule + ".\nNothing has been stored or sent."
            inputProblemBox.open()
            return
        }
        if (moduleGeometry) {
            var t = []
            for (var a = 0; a < 3; ++a) {
                t.push(fieldOf(a, "X").text, fieldOf(a, "Y").text, fieldOf(a, "Z").text)
            }
            for (var r = 0; r < leverRows.length; ++r) {
                for (var k = 0; k < 3; ++k)
                    t.push(leverField(r, k).text)
            }
            // A refused write keeps the step (settingsRefusedBox says why).
            if (!frame.network_connection.setGeometrieSettings(Network.KORTU_DEVICE, t[0], t[1], t[2], t[3], t[4],
                                                               t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12],
                                                               t[13], t[14], t[15], t[16], t[17], t[18], t[19],
                                                               t[20], t[21], t[22], t[23], t[24], t[25], t[26]))
                return
        }
        frame.goTo(nextPage)
    }

    Component.onCompleted: {
        // Initial marker places by antenna count: 1 at the bottom left; 1 top
        // left and 2 bottom left; 3 at three quarters of the bottom edge.
        if (antennaCount < 2)
            markerFy = [1, 1, 1]
        // Antennas that are not mounted count as set.
        if (antennaCount < 3)
            setFlags = [setFlags[0], setFlags[1], [true, true, true]]
        if (antennaCount < 2)
            setFlags = [setFlags[0], [true, true, true], setFlags[2]]
        // Values in force are shown where they are set.
        var opening = {}
        for (var a = 0; a < 3; ++a) {
            var axes = ["X", "Y", "Z"]
            for (var k = 0; k < 3; ++k)
                opening["value" + letters[a] + axes[k]] = GlobalVariables["value" + letters[a] + axes[k]]
        }
        openingValues = opening
        for (a = 0; a < 3; ++a) {
            for (k = 0; k < 3; ++k) {
                var v = GlobalVariables["value" + letters[a] + axes[k]]
                if (v !== -1)
                    fieldOf(a, axes[k]).text = numberText(v)
            }
        }
        fieldsFromLeverArms()
    }

    Connections {
        target: root.frame
        function onLoadCallsDone() {
            root.frame.io.get_lever_arms()
            if (root.moduleGeometry)
                root.frame.network_connection.getGeometrieSettings(Network.KORTU_DEVICE)
        }
        function onForwardClicked() {
            root.forward()
        }
        function onExtraButtonClicked() {
            root.openLeverArms()
        }
    }

    Binding {
        target: root.frame
        property: "forwardVisible"
        value: root.allSet
    }

    Connections {
        target: root.frame ? root.frame.io : null
        function onGet_lever_IMU_body() {
            root.rowFromList(0, root.frame.io.sl_IMU_body)
        }
        function onGet_lever_LPS_body() {
            root.rowFromList(1, root.frame.io.sl_LPS_body)
        }
        function onGet_lever_CAM_body() {
            root.rowFromList(2, root.frame.io.sl_CAM_body)
        }
        function onGet_lever_LIDAR_body() {
            root.rowFromList(3, root.frame.io.sl_LIDAR_body)
        }
        function onGet_lever_ODO1_body() {
            root.rowFromList(4, root.frame.io.sl_ODO1_body)
        }
        function onGet_lever_ODO2_body() {
            root.rowFromList(5, root.frame.io.sl_ODO2_body)
        }
        function onLastSM1XYAttBaseline() {
            root.antennaFromBaseline(0, root.frame.io.SM1AttBaselineXY)
        }
        function onLastSM2XYAttBaseline() {
            root.antennaFromBaseline(1, root.frame.io.SM2AttBaselineXY)
        }
        function onLastSM3XYAttBaseline() {
            root.antennaFromBaseline(2, root.frame.io.SM3AttBaselineXY)
        }
    }

    Connections {
        target: root.frame ? root.frame.network_connection : null
        function onSignalKortuBodyDimsXYZAvail() {
            var net = root.frame.network_connection
            var antennas = [net.KortuGnss1BodyDimXYZ, net.KortuGnss2BodyDimXYZ, net.KortuGnss3BodyDimXYZ]
            var axes = ["X", "Y", "Z"]
            for (var a = 0; a < 3; ++a) {
                for (var k = 0; k < 3 && antennas[a] && k < antennas[a].length; ++k)
                    root.metresToField(root.fieldOf(a, axes[k]), antennas[a][k])
            }
            var rows = [net.KortuImuBodyDimXYZ, net.KortuLpsBodyDimXYZ, net.KortuCamBodyDimXYZ,
                        net.KortuLidarBodyDimXYZ, net.KortuOdoFrontBodyDimXYZ, net.KortuOdoRearBodyDimXYZ]
            for (var r = 0; r < rows.length; ++r) {
                for (k = 0; k < 3 && rows[r] && k < rows[r].length; ++k)
                    root.metresToField(root.leverField(r, k), rows[r][k])
                root.leverArmsFromRow(r)
            }
        }
    }

    // --- left column: antenna fields ----------------------------------------------
    Item {
        id: leftColumn
        width: parent.width * 0.3
        height: parent.height

        AntennaBlock {
            id: block1
            antenna: 1
            y: 30
            onEdited: root.antennaEdited(0, axis, text)
        }
        Rectangle {
            y: 180
            width: leftColumn.width - 10
            height: 5
            color: "#d7d7d7"
        }
        AntennaBlock {
            id: block2
            antenna: 2
            y: 215
            visible: root.antennaCount > 1
            onEdited: root.antennaEdited(1, axis, text)
        }
        Rectangle {
            y: 365
            width: leftColumn.width - 10
            height: 5
            color: "#d7d7d7"
            visible: root.antennaCount > 2
        }
        AntennaBlock {
            id: block3
            antenna: 3
            y: 390
            visible: root.antennaCount > 2
            onEdited: root.antennaEdited(2, axis, text)
        }
        Rectangle {
            anchors.right: parent.right
            width: 10
            height: parent.height
            color: "#d7d7d7"
        }
    }

    // --- right part: grid of the antennas' X/Y positions -----------------------------
    Item {
        id: rightPart
        objectName: "roverGridPart"
        x: leftColumn.width
        width: parent.width - leftColumn.width
        height: parent.height
        clip: true

        Image {
            anchors.fill: parent
            source: "images/background_scaled.jpg"
            fillMode: Image.PreserveAspectCrop
        }

        PositionGrid {
            id: positionGrid
            objectName: "roverGrid"
            side: rightPart.height * 0.7
            x: 170
            y: rightPart.height - 100 - side
            grid: root.grid
            originAtZero: false
            covers: {
                var list = []
                for (var i = 0; i < markerRepeater.count; ++i) {
                    var m = markerRepeater.itemAt(i)
                    if (m)
                        list.push(m.picture, m.name)
                }
                return list
            }

            Repeater {
                id: markerRepeater
                model: 3
                Item {
                    property alias picture: markerPicture
                    property alias name: markerName
                    objectName: "marker" + (index + 1)
                    width: 90
                    height: 90
                    x: root.markerFx[index] * positionGrid.side - 50
                    y: root.markerFy[index] * positionGrid.side - 50
                    visible: index === 0 || (index === 1 && root.antennaCount > 1) || (index === 2 && root.antennaCount === 3)
                    Image {
                        id: markerPicture
                        objectName: "markerPicture" + (index + 1)
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 60
                        height: 56
                        fillMode: Image.PreserveAspectFit
                        source: root.markerSource
                    }
                    Text {
                        id: markerName
                        objectName: "markerLabel" + (index + 1)
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        text: "GNSS-" + (index + 1)
                        color: "orange"
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
            }
        }

        // The direction of travel beside the grid, where no marker can lie
        // (a marker reaches at most 45 past the grid's edge).
        Column {
            x: positionGrid.x + positionGrid.side + 48
            width: rightPart.width - x - 5
            anchors.verticalCenter: positionGrid.verticalCenter
            spacing: 10
            Text {
                id: directionLabel
                objectName: "directionLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Moving-\nDirection"
                font.pixelSize: 16
                font.bold: true
                color: "black"
                opacity: 0.7
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "images/direction_arrow.png"
                opacity: 0.6
            }
        }

        Item {
            x: positionGrid.x - 95 - width
            y: positionGrid.y + positionGrid.side / 2 - height / 2
            width: xTitle.implicitHeight
            height: xTitle.implicitWidth
            Text {
                id: xTitle
                anchors.centerIn: parent
                rotation: -90
                text: "X [cm]"
                font.pixelSize: 29
                font.bold: true
                color: "black"
            }
        }
        Text {
            objectName: "yTitle"
            x: positionGrid.x + positionGrid.side / 2 - width / 2
            // Below the markers' labels on the bottom line (45 past the edge).
            y: positionGrid.y + positionGrid.side + 46
            text: "Y [cm]"
            font.pixelSize: 29
            font.bold: true
            color: "black"
        }

        Button {
            objectName: "autoSetButton"
            width: 110
            height: 30
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            text: "AUTO-SET"
            visible: !root.moduleGeometry
            onClicked: root.frame.io.read_lastAttBaselineConfiguration()
        }
    }

    InputProblemBox {
        id: inputProblemBox
    }
    SettingsRefusedBox {
        network: root.frame ? root.frame.network_connection : null
    }

    LeverArmDialog {
        id: leverDialog
        onAccepted: {
            for (var r = 0; r < root.leverRows.length; ++r)
                root.leverArmsFromRow(r)
        }
        // The dialog closes before it reports Ok: put the stored values back
        // once the Ok handler has run.
        onClosed: Qt.callLater(root.fieldsFromLeverArms)
    }
}
