import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import "InputCheck.js" as InputCheck

// CAN bus and CAN solution output of the module. Every change is written at
// once; the controls stay disabled until the module's values have been read,
// and they react to the user's click or choice only (clicked / activated), so
// filling them from a read never writes anything back.
Item {
    id: section

    // The page's controller.
    property var network
    // The offset field and its button follow the page's navigation and
    // connection state.
    property bool offsetEnabled: true
    property string guideAddress: "https://www.zelvo.com/support/can-configuration-guide"

    // Page values
    property bool busSettingsRead: false
    property bool solutionRead: false
    property int busSpeed: 0
    property int busSpeedIndex: 0
    property bool terminationEnabled: false
    property bool outputEnable: false
    property int busMode: 0
    property bool modeNormal: false
    property bool modeListenOnly: false
    property string offsetText: ""
    property string currentOffsetText: "Current Offsett: N/A"
    property bool highestRate: false
    // False while the module's value is no number: shown "n/a" and not
    // written back until the user sets one.
    property bool busSpeedKnown: true
    property bool maskKnown: true

    // Drop-down index -> bus speed read back (bit/s); index 0 is the empty entry.
    readonly property var busSpeeds: [0, 1000000, 500000, 250000, 125000, 100000, 95000, 83000, 50000]
    readonly property var listedSpeedTexts: ["", "1 MBit/s", "500 kBit/s", "250 kBit/s", "125 kBit/s",
        "100 kBit/s", "95,238 kBit/s", "83,33 kBit/s", "50 kBit/s"]
    // A speed the module reports that is not in the list gets an entry of its
    // own after the list, showing the number ("n/a" when it is no number);
    // choosing it (or leaving it chosen) leaves the module's speed as it is.
    readonly property bool unlistedSpeed: !busSpeedKnown || (busSpeed > 0 && busSpeeds.indexOf(busSpeed) < 0)
    readonly property int unlistedIndex: busSpeeds.length
    readonly property var busSpeedTexts: unlistedSpeed
            ? listedSpeedTexts.concat([busSpeedKnown ? busSpeed + " Bit/s" : "n/a"]) : listedSpeedTexts

    // Solution messages in display order: text, enumerator, bit of enabledPackets.
    readonly property var messageColumns: [
        [
            { name: "RES_CODE", text: "resCode", msg: Network.RES_CODE, bit: 0x1 },
            { name: "WEEK_TOW", text: "Week + Tow", msg: Network.WEEK_TOW, bit: 0x2 },
            { name: "WEEKINIT_TOWINIT", text: "WeekInit + \nTowInit", msg: Network.WEEKINIT_TOWINIT, bit: 0x4 }
        ], [
            { name: "POS_LLH", text: "Position \nLat/Lon/Height", msg: Network.POS_LLH, bit: 0x8 },
            { name: "POS_ECEF", text: "Position \nECEF-Frame", msg: Network.POS_ECEF, bit: 0x10 },
            { name: "BASELINE_NED", text: "RTK-Baseline \nNED-Frame", msg: Network.BASELINE_NED, bit: 0x20 },
            { name: "BASELINE_NED_STD", text: "RTK-Baseline StdDev \nNED-Frame", msg: Network.BASELINE_NED_STD, bit: 0x40 }
        ], [
            { name: "VEL_NED", text: "Velocity \nNED-Frame", msg: Network.VEL_NED, bit: 0x80 },
            { name: "VEL_NED_STD", text: "Velocity StdDev \nNED-Frame", msg: Network.VEL_NED_STD, bit: 0x100 },
            { name: "ACC_BODY", text: "Acceleration \nBody-Frame", msg: Network.ACC_BODY, bit: 0x200 },
            { name: "ACC_BODY_STD", text: "Acceleration StdDev \nBody-Frame", msg: Network.ACC_BODY_STD, bit: 0x400 }
        ], [
            { name: "ATT", text: "Attitude\n(Heading/Pitch/Roll)", msg: Network.ATT, bit: 0x800 },
            { name: "ATT_STD", text: "Attitude StdDev", msg: Network.ATT_STD, bit: 0x1000 },
            { name: "ACC_RTK", text: "Accuracy of\nRTK-Solution", msg: Network.ACC_RTK, bit: 0x2000 }
        ], [
            { name: "TIMING_INFO", text: "Timing-Info", msg: Network.TIMING_INFO, bit: 0x4000 },
            { name: "LATENCY", text: "Latency-Info", msg: Network.LATENCY, bit: 0x8000 },
            { name: "GNSS_RECEPTION", text: "GNSS-Reception", msg: Network.GNSS_RECEPTION, bit: 0x10000 },
            { name: "NUM_SAT", text: "Number of\nused Satellites", msg: Network.NUM_SAT, bit: 0x20000 }
        ]
    ]
    // One flag per message, by enabledPackets bit.
    property int messageFlags: 0

    // The offset is written only when the field holds one as a whole; a
    // wrong one is named in a box and nothing is sent.
    function applyOffset() {
        if (!offsetField.valid) {
            offsetProblemBox.text = "Please correct the CAN offset (in Hex): it takes "
                    + InputCheck.canOffsetRule + ".\nNothing has been written to the device."
            offsetProblemBox.open()
            return
        }
        var digits = InputCheck.canOffsetDigits(offsetField.text)
        if (network.setCANAddressOffset(offsetField.text))
            currentOffsetText = "Current Offset: 0x" + digits
    }

    function writeBusConfiguration() {
        if (!busSettingsRead)
            return
        network.setCANBusConfiguration(busSpeedCombo.currentIndex, terminationSwitch.checked,
                                       outputEnable, busMode)
    }

    implicitHeight: 700

    // The module's values again (the page's controller answers with them).
    function readAgain() {
        network.getCANBusConfiguration()
        network.getCANSolutionConfiguration()
    }

    Timer {
        interval: 1000
        running: true
        onTriggered: section.network.getCANBusConfiguration()
    }
    Timer {
        interval: 1500
        running: true
        onTriggered: section.network.getCANSolutionConfiguration()
    }

    Connections {
        id: readBack
        target: section.network
        function onGet_busSpeed() {
            section.busSpeedKnown = section.network.busSpeedKnown
            section.busSpeed = section.network.busSpeed
            var i = section.busSpeeds.indexOf(section.busSpeed)
            if (i <= 0 && section.unlistedSpeed)
                i = section.unlistedIndex
            if (i > 0) {
                section.busSpeedIndex = i
                busSpeedCombo.currentIndex = i
            }
        }
        function onGet_terminationEnabled() {
            section.terminationEnabled = section.network.terminationEnabled
            terminationSwitch.checked = section.terminationEnabled
        }
        function onGet_busMode() {
            // -1: no mode to write back (the module's is no number).
            section.busMode = section.network.busModeKnown ? section.network.busMode : -1
            section.modeNormal = section.busMode === 0
            section.modeListenOnly = section.busMode > 0
            modeNormalButton.checked = section.modeNormal
            modeListenOnlyButton.checked = section.modeListenOnly
        }
        function onGet_outputEnable() {
            section.outputEnable = section.network.outputEnable
            outputSwitch.checked = section.outputEnable
            section.busSettingsRead = true
        }
        function onGet_enabledPackets() {
            // Only the low 18 bits carry messages, so 32-bit operations suffice.
            section.messageFlags = Number(section.network.enabledPackets) & 0x3FFFF
            section.maskKnown = section.network.enabledPacketsKnown
        }
        function onGet_canAddressOffset() {
            var known = section.network.canAddressOffsetKnown
            section.offsetText = known ? section.network.canAddressOffset : ""
            offsetField.text = section.offsetText
            section.currentOffsetText = known ? "Current Offset: 0x" + section.offsetText : "Current Offset: n/a"
        }
        function onGet_solutionRate() {
            var known = section.network.solutionRateKnown
            section.highestRate = known && section.network.solution_rate > 50
            rate65Button.checked = section.highestRate
            rate5Button.checked = known && !section.highestRate
            section.solutionRead = true
        }
    }

    InputProblemBox {
        id: offsetProblemBox
        objectName: "canOffsetProblemBox"
    }

    // A write the module did not take: its words in a box, and the controls
    // back at the module's values (those read last at once; the controller
    // reads them again after a write that stopped half-way).
    MessageBox {
        id: writeRefusedBox
        objectName: "canWriteRefusedBox"
        icon: Dialogs.StandardIcon.Warning
        title: "The module did not take the CAN setting"
        standardButtons: Dialogs.StandardButton.Close
    }
    Connections {
        target: section.network
        function onCanWriteRefused(reason) {
            writeRefusedBox.text = reason
            writeRefusedBox.open()
            if (section.busSettingsRead) {
                readBack.onGet_busSpeed()
                readBack.onGet_terminationEnabled()
                readBack.onGet_busMode()
                readBack.onGet_outputEnable()
            }
            if (section.solutionRead) {
                readBack.onGet_enabledPackets()
                readBack.onGet_canAddressOffset()
                readBack.onGet_solutionRate()
            }
        }
    }

    Text {
        id: headline
        x: 15
        y: 15
        text: "CAN-Settings:"
        font.family: "Arial"
        font.pixelSize: 24
        font.bold: true
        color: "black"
    }
    Rectangle {
        id: headlineLine
        anchors.top: headline.bottom
        anchors.topMargin: 2
        x: 15
        width: parent.width - 30
        height: 2
        color: "#d7d7d7"
    }

    Column {
        id: content
        x: 15
        anchors.top: headlineLine.bottom
        anchors.topMargin: 20
        width: parent.width - 30
        spacing: 0

        Text {
            objectName: "canGuideText"
            text: "For detailed information to the CAN-Interface, please read the CAN configuration guide.\n("
                  + section.guideAddress + ")"
            font.family: "Arial"
            font.pixelSize: 14
            color: "black"
        }

        Item { width: 1; height: 30 }
        Text {
            text: "Bus Settings:"
            font.family: "Arial"
            font.pixelSize: 16
            font.bold: true
            color: "black"
        }
        Text {
            text: "Defines the basic hardware properties of the CAN interface."
            font.family: "Arial"
            font.pixelSize: 14
            color: "black"
        }
        Item { width: 1; height: 10 }

        Column {
            spacing: 10
            Row {
                spacing: 40
                Text {
                    width: 130
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: "Bus-Speed:"
                    font.family: "Arial"
                    font.pixelSize: 14
                }
                UprightComboBox {
                    id: busSpeedCombo
                    objectName: "canBusSpeedCombo"
                    width: 160
                    height: 30
                    font.family: "Arial"
                    font.pixelSize: 14
                    enabled: section.busSettingsRead
                    model: section.busSpeedTexts
                    currentIndex: 0
                    onActivated: {
                        section.busSpeedIndex = currentIndex
                        section.writeBusConfiguration()
                    }
                }
            }
            Row {
                spacing: 40
                Text {
                    width: 130
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: "Termination enabled:"
                    font.family: "Arial"
                    font.pixelSize: 14
                }
                Switch {
                    id: terminationSwitch
                    objectName: "canTerminationSwitch"
                    height: 30
                    enabled: section.busSettingsRead
                    onClicked: {
                        section.terminationEnabled = checked
                        section.writeBusConfiguration()
                    }
                }
            }
            Row {
                spacing: 40
                Text {
                    width: 130
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: "Output enabled:"
                    font.family: "Arial"
                    font.pixelSize: 14
                }
                Switch {
                    id: outputSwitch
                    objectName: "canOutputSwitch"
                    height: 30
                    enabled: section.busSettingsRead
                    onClicked: {
                        section.outputEnable = checked
                        section.writeBusConfiguration()
                    }
                }
            }
            Row {
                spacing: 40
                Text {
                    width: 130
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: "Bus-Mode: "
                    font.family: "Arial"
                    font.pixelSize: 14
                }
                Row {
                    spacing: 10
                    ButtonGroup { id: busModeGroup }
                    SmallRadioButton {
                        id: modeNormalButton
                        objectName: "canModeNormal"
                        height: 30
                        text: "Normal"
                        font.family: "Arial"
                        font.pixelSize: 14
                        ButtonGroup.group: busModeGroup
                        enabled: section.busSettingsRead
                        onClicked: {
                            section.busMode = 0
                            section.modeNormal = true
                            section.modeListenOnly = false
                            section.writeBusConfiguration()
                        }
                    }
                    SmallRadioButton {
                        id: modeListenOnlyButton
                        objectName: "canModeListenOnly"
                        height: 30
                        text: "Listen-Only"
                        font.family: "Arial"
                        font.pixelSize: 14
                        ButtonGroup.group: busModeGroup
                        enabled: section.busSettingsRead
                        onClicked: {
                            section.busMode = 1
                            section.modeNormal = false
                            section.modeListenOnly = true
                            section.writeBusConfiguration()
                        }
                    }
                    Text {
                        objectName: "canModeNote"
                        height: 30
                        verticalAlignment: Text.AlignVCenter
                        visible: section.busSettingsRead && section.busMode < 0
                        text: "n/a (the module's mode is no number; choose one to set it)"
                        font.family: "Arial"
                        font.pixelSize: 12
                        color: "#c00000"
                    }
                }
            }
        }

        Item { width: 1; height: 30 }
        Text {
            text: "Solution output via CAN:"
            font.family: "Arial"
            font.pixelSize: 16
            font.bold: true
            color: "black"
        }
        Text {
            text: "Select the solution messages which should be transmitted via CAN:"
            font.family: "Arial"
            font.pixelSize: 14
            color: "black"
        }
        Text {
            objectName: "canMessagesNote"
            width: parent.width
            height: 16
            verticalAlignment: Text.AlignVCenter
            text: section.solutionRead && !section.maskKnown
                  ? "Messages off: the module's message selection is no number (n/a), so no switch can be written." : ""
            elide: Text.ElideRight
            font.family: "Arial"
            font.pixelSize: 12
            color: "#c00000"
        }

        Row {
            spacing: 20
            Repeater {
                model: section.messageColumns
                delegate: Column {
                    property var column: modelData
                    spacing: 2
                    Repeater {
                        model: column
                        delegate: SmallCheckBox {
                            objectName: "canMessage_" + modelData.name
                            height: 36
                            text: modelData.text
                            enabled: section.solutionRead && section.maskKnown
                            checked: (section.messageFlags & modelData.bit) !== 0
                            onClicked: {
                                // The click decides; the flag follows it and the box is bound
                                // to the flag again, so a later read still shows through.
                                var on = checked
                                if (on)
                                    section.messageFlags |= modelData.bit
                                else
                                    section.messageFlags &= ~modelData.bit
                                checked = Qt.binding(function() { return (section.messageFlags & modelData.bit) !== 0 })
                                if (on)
                                    section.network.setCANSolutionConfig_Element(modelData.msg)
                                else
                                    section.network.unsetCANSolutionConfig_Element(modelData.msg)
                            }
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 20 }
        Row {
            spacing: 10
            Text {
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: "Define offset of KORTU-Module \nCAN messages (in Hex): "
                font.family: "Arial"
                font.pixelSize: 14
            }
            Text {
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: "0x"
                font.family: "Arial"
                font.pixelSize: 14
            }
            RuleField {
                id: offsetField
                objectName: "canOffsetField"
                width: 100
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                font.family: "Arial"
                font.pixelSize: 14
                enabled: section.offsetEnabled && section.solutionRead
                check: function(t) { return InputCheck.isCanOffset(t) }
                rule: InputCheck.canOffsetRule
                onTextEdited: section.offsetText = text
                onAccepted: section.applyOffset()
            }
            Button {
                objectName: "canOffsetApply"
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                text: "Apply"
                font.family: "Arial"
                font.pixelSize: 14
                enabled: section.offsetEnabled && section.solutionRead
                onClicked: section.applyOffset()
            }
            Text {
                objectName: "canCurrentOffset"
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: section.currentOffsetText
                textFormat: Text.PlainText
                font.family: "Arial"
                font.pixelSize: 14
            }
        }

        Text {
            objectName: "canOffsetHint"
            width: parent.width
            height: 16
            text: offsetField.hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "Arial"
            font.pixelSize: 12
            color: "#c00000"
        }
        Row {
            spacing: 10
            Text {
                height: 30
                verticalAlignment: Text.AlignVCenter
                text: "Solution-Rate: "
                font.family: "Arial"
                font.pixelSize: 14
            }
            ButtonGroup { id: rateGroup }
            SmallRadioButton {
                id: rate5Button
                objectName: "canRate5Hz"
                height: 30
                text: "5 Hz"
                font.family: "Arial"
                font.pixelSize: 14
                ButtonGroup.group: rateGroup
                checked: true
                enabled: section.solutionRead
                onClicked: {
                    section.highestRate = false
                    section.network.setCANSolutionRate(false)
                }
            }
            SmallRadioButton {
                id: rate65Button
                objectName: "canRate65Hz"
                height: 30
                text: "65 Hz"
                font.family: "Arial"
                font.pixelSize: 14
                ButtonGroup.group: rateGroup
                enabled: section.solutionRead
                onClicked: {
                    section.highestRate = true
                    section.network.setCANSolutionRate(true)
                }
            }
        }
    }
}
