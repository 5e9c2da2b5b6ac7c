import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import TUKtoKML 1.0
import "./content"

// Last page of the real-time branch: run options, start and stop of the
// positioning software on the module, its console, the download of the
// recording and the KML export of the solution log.
PageFrame {
    id: page

    stepText: "8<sup>th</sup> STEP: "
    pageTitle: "Starting Zelvo Sensor Fusion"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage7_KORTU_Apriori.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true
    networkFileSignals: true

    // Start button shown (true) or stop button shown (false).
    property bool showsStart: true
    property bool busy: false
    property int startIndex: 0
    property string runStamp: ""
    property bool externalConfig: true
    property bool startMonitor: false
    property bool autostartRestored: false
    property bool saveSolutionEnabled: true
    // The option file is on its way to the module (older software); the start
    // follows configToKORTUisSended, or is called off by tcpConnectionFailed.
    property bool awaitingConfig: false
    // The run's options went into the option file on its way: they stay as
    // they are until the start has begun or failed.
    readonly property bool optionsEditable: showsStart && !awaitingConfig
    property var lteColours: ["white", "white", "white", "white", "white"]

    readonly property int outputType: outputChoice.outputType
    readonly property string rateText: rateChoice.rateText

    function pausePolls(paused) {
        page.statusPollPaused = paused
        page.versionPollPaused = paused
    }

    function startRun() {
        if (!customerCode.checkOrTell())
            return
        runConsole.clear()
        runConsole.insertAtEnd("Zelvo RTK Position- and Attitude Output:\n\n")
        downloadRow.hideRow()
        kmlRow.hideRow()
        downloadRow.value = 0
        kmlRow.value = 0
        startMonitor = true

        if (GlobalVariables.newConfigAPIApproach) {
            externalConfig = false
            saveSolutionEnabled = false
            var dim = GlobalVariables.kortu_att_dim
            startIndex = (dim >= 1 && dim <= 3) ? dim + 3 : 0
            // The start is under way until the module reports its result.
            busy = true
            var refused = ""
            // A refused solution-settings write is said by settingsRefusedBox in
            // the module's own words; a refused correction stream by startRefusedBox.
            var saidElsewhere = false
            if (!network_connection.setTukSolutionSettings(Network.KORTU_DEVICE, outputType, lowLatencyCheck.checked,
                                                           rateText, odoCanCheck.checked, odoUsbCheck.checked,
                                                           GlobalVariables.upvel_active,
                                                           GlobalVariables.headvel_active, customerCode.text)) {
                refused = "The solution settings were not written."
                saidElsewhere = true
            } else if (GlobalVariables.rtcmRefStream) {
                var reason = network_connection.setCorrectionStream(Network.KORTU_DEVICE,
                                                                    GlobalVariables.rtcmRefStream)
                if (reason !== "")
                    refused = "The module refused the correction stream: " + reason
            }
            if (refused !== "") {
                busy = false
                saveSolutionEnabled = outputType === 0
                runConsole.insertAtEnd(refused + "\n")
                if (!saidElsewhere) {
                    startRefusedBox.reason = refused
                    startRefusedBox.open()
                }
                return
            }
            callStart()
            return
        }

        runStamp = io.save_TUK_configurations_for_KORTU(
                    GlobalVariables.kortu_att_dim, GlobalVariables.tcp_port_kortu_accepted || [],
                    GlobalVariables.rtcmRefStream || "", outputType,
                    GlobalVariables.serial_number_kortu_accepted || [],
                    GlobalVariables.rtcmExamplePaths_Global || [],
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
                    odoUsbCheck.checked, saveSolutionCheck.checked, saveRawCheck.checked, odoCanCheck.checked,
                    lowLatencyCheck.checked, customerCode.text, rateText,
                    GlobalVariables.imuX, GlobalVariables.imuY, GlobalVariables.imuZ,
                    GlobalVariables.lpsX, GlobalVariables.lpsY, GlobalVariables.lpsZ,
                    GlobalVariables.camX, GlobalVariables.camY, GlobalVariables.camZ,
                    GlobalVariables.lidarX, GlobalVariables.lidarY, GlobalVariables.lidarZ,
                    GlobalVariables.odoFX, GlobalVariables.odoFY, GlobalVariables.odoFZ,
                    GlobalVariables.odoRX, GlobalVariables.odoRY, GlobalVariables.odoRZ)
        if (runStamp === "0") {
            optionFileBox.open()
            return
        }
        // The button turns into "Running" only once the start has begun.
        awaitingConfig = true
        busy = true
        network_connection.send_ConfigFileToKORTU(Network.KORTU_DEVICE)
    }

    function callStart() {
        network_connection.start_Zelvo_TUKSoftware_OnKORTU(startIndex, startMonitor, externalConfig,
                                                            GlobalVariables.newConfigAPIApproach,
                                                            odoCanCheck.checked, saveRawCheck.checked,
                                                            saveSolutionCheck.checked)
        showsStart = false
        // The keyword way reports no start result: the run counts as going.
        // Otherwise the start is under way until success_StartTUK.
        if (!GlobalVariables.newConfigAPIApproach && page.startTookKeywordWay()) {
            busy = false
            keepRun()
        } else {
            busy = true
        }
    }

    function startTookKeywordWay() {
        return network_connection.runState().keywordPath === true
    }

    // What a page coming back to this run needs to show and stop it.
    function keepRun() {
        GlobalVariables.liveRun = {
            "controller": network_connection.runState(), "runStamp": runStamp, "startIndex": startIndex,
            "startMonitor": startMonitor, "externalConfig": externalConfig,
            "saveRaw": saveRawCheck.checked, "saveSolution": saveSolutionCheck.checked,
            "odoUsb": odoUsbCheck.checked, "odoCan": odoCanCheck.checked, "autostart": autostartCheck.checked,
            "lowLatency": lowLatencyCheck.checked, "outputType": outputType, "rateText": rateText,
            "customerCode": customerCode.text
        }
    }

    // Back on the page while the run goes on: show it running, with its
    // options, and take it over so that Stop stops it.
    function resumeRun() {
        var run = GlobalVariables.liveRun
        if (!run)
            return
        runStamp = run.runStamp
        startIndex = run.startIndex
        startMonitor = run.startMonitor
        externalConfig = run.externalConfig
        saveRawCheck.checked = run.saveRaw
        saveSolutionCheck.checked = run.saveSolution
        odoUsbCheck.checked = run.odoUsb
        odoCanCheck.checked = run.odoCan
        autostartCheck.checked = run.autostart
        autostartRestored = true
        lowLatencyCheck.checked = run.lowLatency
        outputChoice.choose(run.outputType)
        rateChoice.applyRate(Number(run.rateText))
        customerCode.text = run.customerCode
        saveSolutionEnabled = false
        showsStart = false
        runConsole.insertAtEnd("Zelvo RTK Position- and Attitude Output:\n\n")
        network_connection.resumeRun(run.controller)
    }

    function stopRun() {
        // The stop is under way: the button takes no press until it is over.
        busy = true
        var saving = saveRawCheck.checked || saveSolutionCheck.checked
        if (saveRawCheck.checked) {
            pausePolls(true)
            downloadRow.showFull()
        }
        if (saveSolutionCheck.checked) {
            pausePolls(true)
            kmlRow.showFull()
        }
        var result = network_connection.stop_Zelvo_TUKSoftware_OnKORTU(
                    startMonitor, autostartCheck.checked, GlobalVariables.newConfigAPIApproach, runStamp,
                    saveRawCheck.checked, saveSolutionCheck.checked, outputType)
        if (result !== 1) {
            // The run goes on: the page shows it as before the press (the
            // save switch stays locked, its throttling note stays, no
            // progress row), and Stop is there for another try. The box
            // names what happened.
            stopBox.reason = network_connection.stopFailure
            stopBox.open()
            downloadRow.hideRow()
            kmlRow.hideRow()
            pausePolls(false)
            busy = false
            return
        }
        GlobalVariables.liveRun = null
        throttlingText.text = ""
        if (outputType === 0)
            saveSolutionEnabled = true
        runConsole.insertAtEnd("\n\nZelvo RTK Position- and Attitude Software STOPPED!\n")
        showsStart = true
        // Busy on while the recording comes and its KML is made.
        busy = saving
    }

    function buttonClicked() {
        if (busy)
            return
        if (showsStart)
            startRun()
        else
            stopRun()
    }

    onLoadCallsDone: {
        io.readLastZelvoConf()
        resumeRun()
    }

    TUKtoKML {
        id: kml
        objectName: "kml"
    }

    // The KML export after the download uses the run's rate also when this
    // page has gone by then.
    Binding {
        target: network_connection
        property: "runRateText"
        value: page.rateText
    }

    Connections {
        target: io
        function onWhich_exe_should_started(start_executable) { page.startIndex = io.start_executable }
        function onLastCustomerCode(sCustomerCode) { customerCode.text = io.sCustomerCode }
        function onLastFlagLowLat(sFlagLowLat) { lowLatencyCheck.checked = io.sFlagLowLat }
        function onLastSolUpdate(sSolUpdate) { rateChoice.applyRate(io.sSolUpdate) }
        function onLastOutputOptions(sOutputOptions) { outputChoice.choose(io.sOutputOptions) }
        function onSignalCanLastActiv() { odoCanCheck.checked = true }
        function onSignalUsbLastActiv() { odoUsbCheck.checked = true }
    }

    Connections {
        target: network_connection
        function onConfigToKORTUisSended() {
            if (!page.awaitingConfig)
                return
            page.awaitingConfig = false
            page.busy = false
            page.saveSolutionEnabled = false
            page.externalConfig = true
            page.callStart()
        }
        // The option file did not reach the module (service or keyword
        // server unreachable, refused, or no reply in time): say so, and the
        // start button is back for another try.
        function onTcpConnectionFailed() {
            if (!page.awaitingConfig)
                return
            page.awaitingConfig = false
            page.busy = false
            page.showsStart = true
            runConsole.insertAtEnd(sendConfigBox.reason + "\n")
            sendConfigBox.open()
        }
        function onConsoleOutputTUK(consoleOutputTUK) {
            runConsole.insertAtEnd(network_connection.consoleOutputTUK)
        }
        function onSuccess_StartTUK(b_success_StartTUK) {
            page.busy = false
            if (network_connection.b_success_StartTUK) {
                startFailureBox.close()
                page.keepRun()
            } else {
                // Nothing runs: the page is as it was before the start.
                page.saveSolutionEnabled = page.outputType === 0
                startFailureBox.open()
            }
            page.showsStart = !network_connection.b_success_StartTUK
        }
        function onSendPercentageRawExchange(percentage_RawExchange) {
            downloadRow.value = network_connection.percentage_RawExchange
        }
        function onTransmission_RawData_completed(success_raw_trans) {
            // Files that came whole but empty (an input that recorded
            // nothing) are no failure: one line in the console.
            if (network_connection.downloadEmpty)
                runConsole.insertAtEnd(network_connection.downloadEmpty + "\n")
            if (!network_connection.success_raw_trans) {
                downloadBox.problem = network_connection.downloadProblem
                downloadBox.open()
                page.busy = false
            }
            page.pausePolls(false)
            downloadRow.fadeOut()
            if (saveSolutionCheck.checked) {
                page.busy = true
                kml.read_TUKSolution(network_connection.datasetname, page.outputType, page.rateText)
                runConsole.insertAtEnd("Zelvo RTK Position- and Attitude Solution as KML-File is converting...")
            } else {
                page.busy = false
            }
        }
        function onThrottling_occured(throttling_List) {
            throttlingText.text = network_connection.throttling_List
        }
        function onSignalAutostartEnabled(AustartActiv) {
            if (page.autostartRestored)
                return
            autostartCheck.checked = network_connection.AustartActiv
            page.autostartRestored = true
        }
        function onSend_4GReception(i_lte_reception) {
            var n = network_connection.i_lte_reception
            var colours = ["white", "white", "white", "white", "white"]
            if (n >= 1 && n <= 5) {
                for (var i = 0; i < n; ++i)
                    colours[i] = "green"
            }
            page.lteColours = colours
        }
    }

    Connections {
        target: kml
        function onSendCurrentPercentageKML(arg) { kmlRow.value = kml.current_percentage_KML }
        function onKmlFileCreated() {
            page.busy = false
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
                id: options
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
                    enabled: page.saveSolutionEnabled && !page.awaitingConfig
                }
                SmallCheckBox {
                    id: saveRawCheck
                    objectName: "saveRawCheck"
                    text: "Save raw-data"
                    enabled: page.optionsEditable
                }
                SmallCheckBox {
                    id: odoUsbCheck
                    objectName: "odoUsbCheck"
                    text: "Enable Odometry (via USB)"
                    enabled: page.optionsEditable
                }
                SmallCheckBox {
                    id: odoCanCheck
                    objectName: "odoCanCheck"
                    text: "Enable Odometry (via CAN)"
                    enabled: page.optionsEditable
                }
                SmallCheckBox {
                    id: autostartCheck
                    objectName: "autostartCheck"
                    text: "Enable Autostart of RTK-Service"
                    enabled: page.optionsEditable
                }
                SmallCheckBox {
                    id: lowLatencyCheck
                    objectName: "lowLatencyCheck"
                    text: "Enable Low-Latency Mode"
                    enabled: page.optionsEditable
                }

                RunOutputType {
                    id: outputChoice
                    choicesEnabled: page.optionsEditable
                    onChosen: {
                        if (type === 0) {
                            page.saveSolutionEnabled = true
                        } else {
                            page.saveSolutionEnabled = false
                            saveSolutionCheck.checked = false
                        }
                    }
                }

                RunCustomerCode {
                    id: customerCode
                    fieldEnabled: page.optionsEditable
                }

                RunRateSlider {
                    id: rateChoice
                    sliderEnabled: page.optionsEditable
                }

                RunStartStopButton {
                    id: startStop
                    objectName: "startStopButton"
                    showsStart: page.showsStart
                    busy: page.busy
                    onActivated: page.buttonClicked()
                }

                RunProgressRow {
                    id: downloadRow
                    objectName: "downloadRow"
                    label: "Import raw-data:"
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

    // Reception of the module's mobile network, at the top banner's right.
    Row {
        id: lteBars
        objectName: "lteBars"
        parent: page.topBanner
        anchors.right: parent ? parent.right : undefined
        anchors.top: parent ? parent.top : undefined
        anchors.rightMargin: 10
        anchors.topMargin: 10
        spacing: 3

        Text {
            text: "\nLTE Signal-\nStrength:"
            color: "white"
            font.family: "Arial"
            font.pixelSize: 9
            font.bold: true
            anchors.bottom: parent.bottom
        }

        Repeater {
            model: 5
            Rectangle {
                objectName: "lteBar" + (index + 1)
                width: 8
                height: 8 * (index + 1)
                anchors.bottom: parent.bottom
                border.width: 1
                color: page.lteColours[index]
            }
        }
    }

    SettingsRefusedBox {
        network: network_connection
    }
    MessageBox {
        id: startFailureBox
        objectName: "startFailureBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Starting Sensor Fusion Failed"
        text: "A problem encountered: Starting the sensor fusion failed. Please try it again."
    }
    MessageBox {
        id: startRefusedBox
        objectName: "startRefusedBox"
        property string reason: ""
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Starting Sensor Fusion Failed"
        // The module's words on a line of their own, as plain text.
        text: "A problem encountered: Starting the sensor fusion failed.\n" + reason
    }
    MessageBox {
        id: optionFileBox
        objectName: "optionFileBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't create Config-File"
        text: "A problem encountered: (Config-) files wasn't creatable, because TCP-Connection failed.\nPlease try again."
    }
    MessageBox {
        id: sendConfigBox
        objectName: "sendConfigBox"
        readonly property string reason: "The option file could not be sent to the module."
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't send the option file"
        text: "A problem encountered: " + reason + "\nPlease try again."
    }
    MessageBox {
        id: stopBox
        objectName: "stopBox"
        property string reason: ""
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't stop sensor fusion"
        text: "A problem encountered: Sensor fusion couldn't be stopped.\n" + reason
              + "\nPlease try again."
    }
    MessageBox {
        id: downloadBox
        objectName: "downloadBox"
        property string problem: ""
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't transfer the data"
        text: "A problem encountered: The sensor fusion data couldn't be transferred."
              + (problem ? "\n" + problem : "")
    }
}
