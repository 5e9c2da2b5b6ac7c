import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import TUKtoKML 1.0
import "./content"

// Last page of the post-processing branch: writes the option file for the
// chosen data set, runs the local positioning software with the monitor,
// shows its console and exports the solution log to KML.
PageFrame {
    id: page

    stepText: "6<sup>th</sup> STEP: "
    pageTitle: "Starting Zelvo Sensor Fusion"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage5_POST_Apriori.qml"
    forwardVisible: false
    statusPollMs: 0
    loadCalls: false

    property bool showsStart: true
    // The local run was asked to end and has not yet: it cannot be started
    // again before (a start then would start nothing behind a Stop face).
    property bool ending: false
    // The KML export of the run is asked for and not done.
    property bool exporting: false
    readonly property bool busy: ending || exporting
    property string runStamp: ""
    property bool startMonitor: false
    // The export waits until the local run has ended, so that it never reads
    // a solution log that is still being written.
    property bool exportPending: false

    readonly property int outputType: outputChoice.outputType
    readonly property string rateText: rateChoice.rateText

    function startRun() {
        if (!customerCode.checkOrTell())
            return
        runConsole.clear()
        runConsole.insertAtEnd("Zelvo RTK Position- and Attitude Output:\n\n")
        kmlRow.hideRow()
        kmlRow.value = 0
        startMonitor = true

        runStamp = io.save_TUK_configurations_for_PostProc(
                    GlobalVariables.kortu_att_dim, GlobalVariables.paths_files || [],
                    GlobalVariables.rtcmExamplePaths_Global || [], outputType,
                    GlobalVariables.valueAX, GlobalVariables.valueAY, GlobalVariables.valueAZ,
                    GlobalVariables.valueBX, GlobalVariables.valueBY, GlobalVariables.valueBZ,
                    GlobalVariables.valueCX, GlobalVariables.valueCY, GlobalVariables.valueCZ,
                    GlobalVariables.ref_north_apriori, GlobalVariables.ref_east_apriori,
                    GlobalVariables.ref_down_apriori, GlobalVariables.ref_length_apriori,
                    GlobalVariables.ref_north_apriori_sigma, GlobalVariables.ref_east_apriori_sigma,
                    GlobalVariables.ref_down_apriori_sigma, GlobalVariables.ref_length_apriori_sigma,
                    GlobalVariables.ref_north_apriori_active, GlobalVariables.ref_east_apriori_active,
                    GlobalVariables.ref_down_apriori_active, GlobalVariables.ref_length_apriori_active,
                    GlobalVariables.upvel_active, GlobalVariables.headvel_active,
                    odoUsbCheck.checked, saveSolutionCheck.checked, odoCanCheck.checked,
                    customerCode.text, rateText,
                    GlobalVariables.imuX, GlobalVariables.imuY, GlobalVariables.imuZ,
                    GlobalVariables.lpsX, GlobalVariables.lpsY, GlobalVariables.lpsZ,
                    GlobalVariables.camX, GlobalVariables.camY, GlobalVariables.camZ,
                    GlobalVariables.lidarX, GlobalVariables.lidarY, GlobalVariables.lidarZ,
                    GlobalVariables.odoFX, GlobalVariables.odoFY, GlobalVariables.odoFZ,
                    GlobalVariables.odoRX, GlobalVariables.odoRY, GlobalVariables.odoRZ)
        // "0": the data set does not fit; the writer's signal shows the box.
        if (runStamp === "0")
            return
        // Before the start: a program that is not there says so at once and
        // turns the button back.
        showsStart = false
        io.start_Zelvo_TUK_Software()
    }

    function startExport() {
        exportPending = false
        kml.read_TUKSolution(runStamp, outputType, rateText)
    }

    function stopRun() {
        throttlingText.text = ""
        if (saveSolutionCheck.checked) {
            page.versionPollPaused = true
            kmlRow.showFull()
            exporting = true
            exportPending = true
            runConsole.insertAtEnd("Zelvo RTK Position- and Attitude Solution as KML-File is converting...")
        }
        io.kill_Zelvo_TUK_Software()
        ending = io.b_tukSoftwareRunning
        showsStart = true
        if (exportPending && !io.b_tukSoftwareRunning)
            startExport()
    }

    function buttonClicked() {
        if (busy)
            return
        if (showsStart)
            startRun()
        else
            stopRun()
    }

    onLoadCallsDone: io.read_lastRTCMconfigurations()

    TUKtoKML {
        id: kml
        objectName: "kml"
    }

    Connections {
        target: io
        function onConsoleOutputTUK(consoleOutputTUK) { runConsole.insertAtEnd(io.consoleOutputTUK) }
        function onSignalWrongDatasetSettings() { datasetBox.open() }
        function onTukSoftwareNotStarted(reason) {
            page.showsStart = true
            programBox.text = "A problem encountered: " + reason
            programBox.open()
        }
        function onLastRTCMInputsChanged(RTCMExamplePaths) {
            // The three most recent paths; a shorter history gives no
            // "undefined" entries.
            var paths = io.RTCMExamplePaths
            var recent = []
            for (var i = 0; i < paths.length && i < 3; ++i)
                recent.push(paths[i])
            GlobalVariables.rtcmExamplePaths_Global = recent
        }
        function onTukSoftwareRunningChanged() {
            if (io.b_tukSoftwareRunning)
                return
            page.ending = false
            if (page.exportPending)
                page.startExport()
        }
    }

    Connections {
        target: kml
        function onSendCurrentPercentageKML(arg) { kmlRow.value = kml.current_percentage_KML }
        function onKmlFileCreated() {
            page.exporting = false
            kmlRow.fadeOut()
            // What the document holds, or why there is none.
            runConsole.insertAtEnd(kml.kmlResultText)
        }
    }

    Item {
        id: pageContent
        anchors.fill: parent

        Item {
            id: leftColumn
            width: parent.width * 0.35
            height: parent.height

            Column {
                x: (parent.width - width) / 2
                y: 10
                width: parent.width * 0.9
                spacing: 5

                Text {
                    text: "Zelvo Sensor Fusion"
                    font.family: "Arial"
                    font.pixelSize: 19
                    font.bold: true
                }

                SmallCheckBox {
                    id: saveSolutionCheck
                    objectName: "saveSolutionCheck"
                    text: "Save solution files"
                    enabled: page.showsStart && outputChoice.outputType === 0
                }
                SmallCheckBox {
                    id: odoUsbCheck
                    objectName: "odoUsbCheck"
                    text: "Enable Odometry (via USB)"
                    enabled: page.showsStart
                }
                SmallCheckBox {
                    id: odoCanCheck
                    objectName: "odoCanCheck"
                    text: "Enable Odometry (via CAN)"
                    enabled: page.showsStart
                }

                RunOutputType {
                    id: outputChoice
                    choicesEnabled: page.showsStart
                    onChosen: {
                        if (type === 2)
                            saveSolutionCheck.checked = false
                    }
                }

                RunCustomerCode {
                    id: customerCode
                    fieldEnabled: page.showsStart
                }

                RunRateSlider {
                    id: rateChoice
                    sliderEnabled: page.showsStart
                }

                RunStartStopButton {
                    objectName: "startStopButton"
                    showsStart: page.showsStart
                    busy: page.busy
                    onActivated: page.buttonClicked()
                }

                RunProgressRow {
                    id: kmlRow
                    objectName: "kmlRow"
                    label: "Generate KML-File:"
                }

                Text {
                    id: throttlingText
                    objectName: "throttlingText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.family: "Arial"
                    font.pixelSize: 12
                    color: "red"
                }
            }
        }

        RunConsole {
            id: runConsole
            objectName: "console"
            x: leftColumn.width
            width: parent.width - leftColumn.width
            height: parent.height
        }
    }

    MessageBox {
        id: datasetBox
        objectName: "datasetBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't start sensor fusion"
        text: "A problem encountered: The user input settings for the datasets do not fit together. \nPlease prove your settings."
    }

    MessageBox {
        id: programBox
        objectName: "programBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't start sensor fusion"
    }
}
