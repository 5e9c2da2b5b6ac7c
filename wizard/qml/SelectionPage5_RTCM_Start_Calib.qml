import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import "./content"

// Last page of the calibration branch: start and stop of the reference
// station's calibration, its console and the download of its raw data.
PageFrame {
    id: page

    stepText: "5<sup>th</sup> STEP: "
    pageTitle: "Starting Calibration of Zelvo RTCM-Station"
    variant: "R"
    device: Network.RTCM_STATION_DEVICE
    backTarget: "SelectionPage4_RTCM_Calib_Modus.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true
    networkFileSignals: true

    property bool showsStart: true
    property bool busy: false
    property string runStamp: ""
    property bool startMonitor: false
    property bool externalConfig: false
    // The option file is on its way to the station (older software); the
    // calibration starts on configToKORTUisSended.
    property bool awaitingConfig: false

    // Every calibration gets its own run folder, named like the option
    // writer names it, so a download never lands in "output_data" itself,
    // nor in the folder of an earlier calibration of the same minute.
    function newRunStamp() {
        return network_connection.newCalibrationStamp()
    }

    function startCalibration() {
        page.statusPollPaused = true
        network_connection.startRTCMCalibonKORTU(GlobalVariables.rtcm_calibration_mode, externalConfig)
    }

    function startRun() {
        if (!customerCode.checkOrTell())
            return
        runConsole.clear()
        startMonitor = true
        downloadRow.hideRow()
        downloadRow.value = 0

        if (GlobalVariables.newConfigAPIApproach) {
            runStamp = newRunStamp()
            externalConfig = false
            startCalibration()
        } else {
            runStamp = io.save_TUK_configurations_for_calibrating_RTCM(
                        saveRawCheck.checked, customerCode.text, GlobalVariables.rtcmRefStream || "",
                        GlobalVariables.rtcmExamplePaths_Global || [])
            if (runStamp === "" || runStamp === "0")
                runStamp = newRunStamp()
            awaitingConfig = true
            network_connection.send_ConfigFileToKORTU(Network.RTCM_STATION_DEVICE)
        }
        showsStart = false
    }

    function stopRun(endedByItself) {
        awaitingConfig = false
        throttlingText.text = ""
        busy = true
        network_connection.stopRTCMCalibonKORTU(runStamp, saveRawCheck.checked)
        busy = false
        if (saveRawCheck.checked) {
            downloadRow.showFull()
            busy = true
        }
        runConsole.insertAtEnd("\n\nZelvo RTCM-Calibration stopped!\n")
        showsStart = true
        if (endedByItself)
            page.statusPollPaused = false
    }

    function buttonClicked() {
        if (busy)
            return
        if (showsStart)
            startRun()
        else
            stopRun(false)
    }

    Connections {
        target: network_connection
        function onConfigToKORTUisSended() {
            if (!page.awaitingConfig)
                return
            page.awaitingConfig = false
            page.externalConfig = true
            page.startCalibration()
        }
        function onConsoleOutputUpdate_KORTU(consoleOutputUpdate_KORTU) {
            runConsole.appendParagraph(network_connection.consoleOutputUpdate_KORTU)
        }
        function onRtcmCalibFailed(rtcmCalibFailure) {
            // The station's own words after a fixed first line, so that they
            // are shown as plain text.
            calibrationFailureBox.text = "A problem encountered: The RTCM station did not calibrate.\n"
                    + network_connection.rtcmCalibFailure
            calibrationFailureBox.open()
        }
        function onRtcmCalibFinished() {
            if (!page.showsStart)
                page.stopRun(true)
        }
        function onSendPercentageRawExchange(percentage_RawExchange) {
            downloadRow.value = network_connection.percentage_RawExchange
        }
        function onTransmission_RawData_completed(success_raw_trans) {
            if (!network_connection.success_raw_trans) {
                downloadBox.problem = network_connection.downloadProblem
                downloadBox.open()
            }
            downloadRow.fadeOut()
            page.busy = false
        }
        function onThrottling_occured(throttling_List) {
            throttlingText.text = network_connection.throttling_List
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
                    text: "Calibrate RTCM-Station"
                    font.family: "Arial"
                    font.pixelSize: 19
                    font.bold: true
                }

                SmallCheckBox {
                    id: saveRawCheck
                    objectName: "saveRawCheck"
                    text: "Save raw-data"
                    enabled: page.showsStart
                }

                RunCustomerCode {
                    id: customerCode
                    fieldEnabled: page.showsStart
                }

                RunStartStopButton {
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
        id: calibrationFailureBox
        objectName: "calibrationFailureBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "RTCM Calibration Failed"
    }
    MessageBox {
        id: downloadBox
        objectName: "downloadBox"
        property string problem: ""
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "Zelvo-Wizard couldn't transfer the raw data"
        text: "A problem encountered: The raw data of the RTCM station couldn't be transferred.\n"
              + "Files that arrived in part are kept with the ending \".part\"."
              + (problem ? "\n" + problem : "")
    }
}
