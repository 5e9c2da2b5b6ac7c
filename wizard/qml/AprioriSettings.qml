import QtQuick 2.15
import QtQuick.Controls 2.15
import "./content"
import "GridMath.js" as GridMath

// Body of the a-priori pages: the reference baseline (north, east, down,
// length in metres, each with its standard deviation and switch), the two
// motion constraints, and a grid with the rover antenna's north/east position
// relative to the reference station.
Item {
    id: root
    // The page's frame (io, goTo, forwardClicked).
    property var frame
    // true: the real-time page, which restores the constraints of the last run.
    property bool realTime: true
    property url markerSource: "images/gnss_receiver.png"
    property string nextPage

    readonly property var keys: ["north", "east", "down", "length"]
    readonly property var blocks: [northBlock, eastBlock, downBlock, lengthBlock]

    property var grid: ({ spacing: 50, below: 0, factor: 5, labels: [0, 50, 100, 150, 200, 250] })
    // Marker places as fractions of the grid side.
    property real roverFx: 0.75
    property real roverFy: 0.25
    property real stationFx: 0
    property real stationFy: 1

    anchors.fill: parent

    function member(i) {
        return "ref_" + keys[i] + "_apriori"
    }

    // The values in force when the page opened, by member name.
    property var openingValues: ({})

    function fieldEdited(i, text) {
        // A text on its way to a wrong one ("1" of "1,5") leaves nothing
        // behind: the value in force when the page opened comes back.
        if (GridMath.hasValue(text) && !blocks[i].field.accepts(text)) {
            if (openingValues[member(i)] !== undefined)
                GlobalVariables[member(i)] = openingValues[member(i)]
            if (i < 2)
                redraw()
            return
        }
        if (!GridMath.hasValue(text))
            return
        GlobalVariables[member(i)] = GridMath.toNumber(text)
        if (i < 2)
            redraw()
    }

    function redraw() {
        var n = northBlock.field.accepts(northBlock.field.text) ? GridMath.toNumber(northBlock.field.text) : 0
        var e = eastBlock.field.accepts(eastBlock.field.text) ? GridMath.toNumber(eastBlock.field.text) : 0
        var g = GridMath.layout([n, e], GridMath.aprioriSpacings)
        stationFx = g.below / g.factor
        stationFy = 1 - g.below / g.factor
        roverFy = 1 - GridMath.indexOf(g, n) / g.factor
        roverFx = GridMath.indexOf(g, e) / g.factor
        grid = g
    }

    function sigmaIndex(sigma) {
        if (Math.abs(sigma - 0.05) < 1e-9)
            return 1
        if (Math.abs(sigma - 0.1) < 1e-9)
            return 2
        return 0
    }

    function forward() {
        // Nothing is stored while a field holds no number in range.
        for (var b = 0; b < 4; ++b) {
            var f = blocks[b].field
            if (!f.accepts(f.text)) {
                inputProblemBox.text = "Please correct " + f.fieldName + ": \"" + f.text + "\" is not "
                        + f.rule + ".\nNothing has been stored."
                inputProblemBox.open()
                return
            }
        }
        // What the page shows is stored: an empty field is no value and no
        // switch, whatever an earlier visit stored.
        for (var i = 0; i < 4; ++i) {
            var has = GridMath.hasValue(blocks[i].field.text)
            if (!has)
                GlobalVariables[member(i)] = 0
            GlobalVariables[member(i) + "_active"] = has && blocks[i].activeBox.checked
        }
        GlobalVariables.upvel_active = upVelocityBox.checked
        GlobalVariables.headvel_active = headingVelocityBox.checked
        frame.goTo(nextPage)
    }

    Component.onCompleted: {
        // Values in force are shown where they are set.
        var opening = {}
        for (var m = 0; m < 4; ++m)
            opening[member(m)] = GlobalVariables[member(m)]
        openingValues = opening
        for (var i = 0; i < 4; ++i) {
            var value = GlobalVariables[member(i)]
            var active = GlobalVariables[member(i) + "_active"]
            blocks[i].activeBox.checked = active
            blocks[i].sigmaChoice = sigmaIndex(GlobalVariables[member(i) + "_sigma"])
            if (active || value !== 0)
                blocks[i].field.text = String(value)
        }
    }

    InputProblemBox {
        id: inputProblemBox
    }

    Connections {
        target: root.frame
        function onLoadCallsDone() {
            if (root.realTime)
                root.frame.io.readLastZelvoConf()
        }
        function onForwardClicked() {
            root.forward()
        }
    }
    Connections {
        target: root.realTime && root.frame ? root.frame.io : null
        function onLastHeadingVelMatch() {
            headingVelocityBox.checked = root.frame.io.sHeadingVelMatch
        }
        function onLastUpVelocityLimitation() {
            upVelocityBox.checked = root.frame.io.sUpVelocityLimitation
        }
    }

    // --- left column ----------------------------------------------------------------
    Item {
        id: leftColumn
        width: parent.width * 0.3
        height: parent.height

        Column {
            x: 12
            y: 6
            width: leftColumn.width - 30
            spacing: 2
            Text {
                text: "Reference Station"
                font.family: "Arial"
                font.pixelSize: 19
                font.bold: true
                color: "black"
            }
            // While a field holds no number in range, this line names it
            // and its rule (the column has no room for a line per field).
            Text {
                objectName: "aprioriNote"
                readonly property var wrongField: !northBlock.field.valid ? northBlock.field
                                                  : !eastBlock.field.valid ? eastBlock.field
                                                  : !downBlock.field.valid ? downBlock.field
                                                  : !lengthBlock.field.valid ? lengthBlock.field : null
                height: 21
                verticalAlignment: Text.AlignTop
                text: wrongField ? wrongField.fieldName.replace("Reference Station, ", "")
                                   + ": -10000 to 10000, point, 2 decimals"
                                 : "(Define ONLY if exactly known!)"
                textFormat: Text.PlainText
                font.family: "Arial"
                font.pixelSize: wrongField ? 13 : 14
                font.bold: wrongField !== null
                color: "red"
            }
            BaselineBlock {
                id: northBlock
                key: "north"
                label: "North:"
                onEdited: root.fieldEdited(0, text)
                onSigmaClicked: GlobalVariables.ref_north_apriori_sigma = sigma
            }
            BaselineBlock {
                id: eastBlock
                key: "east"
                label: "East:"
                onEdited: root.fieldEdited(1, text)
                onSigmaClicked: GlobalVariables.ref_east_apriori_sigma = sigma
            }
            BaselineBlock {
                id: downBlock
                key: "down"
                label: "Down:"
                onEdited: root.fieldEdited(2, text)
                onSigmaClicked: GlobalVariables.ref_down_apriori_sigma = sigma
            }
            BaselineBlock {
                id: lengthBlock
                key: "length"
                label: "Length:"
                onEdited: root.fieldEdited(3, text)
                onSigmaClicked: GlobalVariables.ref_length_apriori_sigma = sigma
            }
        }

        Rectangle {
            y: leftColumn.height / 2 - 5
            width: leftColumn.width - 10
            height: 5
            color: "#d7d7d7"
        }

        Column {
            x: 12
            y: leftColumn.height / 2 + 20
            spacing: 2
            Text {
                text: "Additional Settings"
                font.family: "Arial"
                font.pixelSize: 19
                font.bold: true
                color: "black"
            }
            Row {
                spacing: 10
                Text {
                    width: 150
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Up-Velocity"
                    font.family: "Arial"
                    font.pixelSize: 17
                    color: "black"
                }
                SmallCheckBox {
                    id: upVelocityBox
                    objectName: "upVelocityActive"
                    text: "Set Active"
                    checked: true
                }
            }
            Text {
                text: "Constraining velocity mainly \ninto the horizontal-plane.\n(e.g. for automotive applications)"
                font.family: "Arial"
                font.pixelSize: 14
                color: "black"
            }
            Row {
                spacing: 10
                Text {
                    width: 150
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Heading<->Velocity"
                    textFormat: Text.PlainText
                    font.family: "Arial"
                    font.pixelSize: 17
                    color: "black"
                }
                SmallCheckBox {
                    id: headingVelocityBox
                    objectName: "headingVelocityActive"
                    text: "Set Active"
                    checked: true
                }
            }
            Text {
                text: "Constraining velocity \nto the heading-direction.\nHelps especially \nin poor environments."
                font.family: "Arial"
                font.pixelSize: 14
                color: "black"
            }
        }

        Rectangle {
            anchors.right: parent.right
            width: 10
            height: parent.height
            color: "#d7d7d7"
        }
    }

    // --- right part: the grid ---------------------------------------------------------
    Item {
        id: rightPart
        objectName: "aprioriGridPart"
        x: leftColumn.width
        width: parent.width - leftColumn.width
        height: parent.height
        clip: true

        Image {
            anchors.fill: parent
            source: "images/background_scaled.jpg"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.8
        }

        PositionGrid {
            id: positionGrid
            objectName: "aprioriGrid"
            side: rightPart.height * 0.75
            x: 170
            y: rightPart.height - 100 - side
            grid: root.grid
            originAtZero: true

            Item {
                objectName: "stationMarker"
                width: 100
                height: 100
                x: root.stationFx * positionGrid.side - 60
                y: root.stationFy * positionGrid.side - 60
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.top
                    text: "Reference-Station"
                    font.pixelSize: 19
                    font.bold: true
                    color: "black"
                }
                Image {
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    source: "images/ref_station.png"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.bottom
                    text: "Origin"
                    font.pixelSize: 24
                    font.bold: true
                    color: "orange"
                }
            }

            Item {
                objectName: "roverMarker"
                width: 80
                height: 80
                x: root.roverFx * positionGrid.side - 50
                y: root.roverFy * positionGrid.side - 50
                Image {
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    source: root.markerSource
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.bottom
                    text: "GNSS-1"
                    font.pixelSize: 28
                    font.bold: true
                    color: "orange"
                }
            }
        }

        Item {
            // As far left as the part allows: left of the grid labels.
            x: Math.max(10, positionGrid.x - 115 - width)
            y: positionGrid.y + positionGrid.side / 2 - height / 2
            width: northTitle.implicitHeight
            height: northTitle.implicitWidth
            Text {
                id: northTitle
                anchors.centerIn: parent
                rotation: -90
                text: "NORTH [m]"
                font.pixelSize: 30
                font.bold: true
                color: "black"
            }
        }
        Text {
            x: positionGrid.x + positionGrid.side / 2 - width / 2
            y: positionGrid.y + positionGrid.side + 30
            text: "EAST [m]"
            font.pixelSize: 30
            font.bold: true
            color: "black"
        }
    }

    component BaselineBlock: Column {
        id: block
        property string key
        property string label
        property int sigmaChoice: 0
        readonly property alias field: numberField
        readonly property alias activeBox: activeCheck
        signal edited(string text)
        signal sigmaClicked(real sigma)
        spacing: 0

        Rectangle {
            width: 270
            height: 2
            color: "#d7d7d7"
        }
        Row {
            spacing: 8
            height: 29
            Text {
                width: 70
                anchors.verticalCenter: parent.verticalCenter
                text: block.label
                font.family: "Arial"
                font.pixelSize: 19
                color: "black"
            }
            NumberField {
                id: numberField
                objectName: block.key + "Field"
                width: 90
                height: 26
                limit: 10000
                placeholderText: "[m]"
                fieldName: "Reference Station, " + block.label.replace(":", "")
                onTextChanged: block.edited(text)
            }
            SmallCheckBox {
                id: activeCheck
                objectName: block.key + "Active"
                anchors.verticalCenter: parent.verticalCenter
                text: "Set Active"
            }
        }
        Row {
            spacing: 6
            height: 21
            ButtonGroup {
                id: sigmaGroup
            }
            Text {
                width: 50
                anchors.verticalCenter: parent.verticalCenter
                text: "Sigma:"
                font.family: "Arial"
                font.pixelSize: 14
                color: "black"
            }
            Repeater {
                model: [["2cm", 0.02], ["5cm", 0.05], ["10cm", 0.1]]
                SmallRadioButton {
                    objectName: block.key + "Sigma" + index
                    ButtonGroup.group: sigmaGroup
                    text: modelData[0]
                    checked: block.sigmaChoice === index
                    onClicked: {
                        block.sigmaChoice = index
                        block.sigmaClicked(modelData[1])
                    }
                }
            }
        }
    }
}
