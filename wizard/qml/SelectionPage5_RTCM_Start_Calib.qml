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
    // Leaving while the station's restart is owed is said first.
    backHeld: restartOwed && !leaveWarned
    onBackHeldClicked: {
        leaveWarned = true
        leaveBox.open()
    }

    property bool showsStart: true
    property bool busy: false
    property string runStamp: ""
    property bool startMonitor: false
    property bool externalConfig: false
    // The option file is on its way to the station (older software); the
    // calibration starts on configToKORTUisSended.
    property bool awaitingConfig: false
    // A stop is under way until the controller says whether the station's
    // command service was restarted (after the raw data, when they are
    // fetched); the page takes no press until then and the download's end.
    property bool stopPending: false
    property bool downloadPending: false
    // The calibration was stopped but the station was not restarted: Stop
    // stays, and a further press restarts the station only (the raw data have
    // had their turn).
    property bool restartOwed: false
    // "stopped!" is said once per calibration, when its stop has ended.
    property bool stopSaid: false
    // What went wrong with the raw data of the stop under way; said with the
    // stop's end, in the one box that reports it.
    property string transferProblem: ""
    // Back was pressed once while the restart is owed, and told so; a
    // second press leaves.
    property bool leaveWarned: false

    // Every calibration gets its own run folder, named like the option
    // writer names it, so a download never lands in "output_data" itself,
    // nor in the folder of an earlier calibration of the same minute.
    function newRunStamp() {
        return network_connection.newCalibrationStamp()
    }

    // The controller waits on the station with the window answering: the
    // button takes no press meanwhile.
    function startCalibration() {
        page.statusPollPaused = true
        busy = true
        network_connection.startRTCMCalibonKORTU(GlobalVariables.rtcm_calibration_mode, externalConfig)
        busy = false
    }

    // A start that did not begin leaves the page as it was before the press.
    function startFailed() {
        awaitingConfig = false
        showsStart = true
        page.statusPollPaused = false
    }

    function startRun() {
        if (!customerCode.checkOrTell())
            return
        runConsole.clear()
        startMonitor = true
        downloadRow.hideRow()
        downloadRow.value = 0
        stopSaid = false
        restartOwed = false
        leaveWarned = false
        // Running from here on; a start that cannot begin is reported while
        // the calls below wait, and turns the page back.
        showsStart = false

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
            busy = true
            network_connection.send_ConfigFileToKORTU(Network.RTCM_STATION_DEVICE)
            busy = false
        }
    }

    function sayStopped() {
        if (stopSaid)
            return
        stopSaid = true
        runConsole.insertAtEnd("\n\nZelvo RTCM-Calibration stopped!\n")
    }

    function settle() {
        if (!stopPending && !downloadPending)
            busy = false
    }

    function stopRun(endedByItself) {
        awaitingConfig = false
        throttlingText.text = ""
        var saving = saveRawCheck.checked && !restartOwed
        busy = true
        stopPending = true
        downloadPending = saving
        transferProblem = ""
        if (saving)
            downloadRow.showFull()
        // The stop has ended when the controller says so (at once without
        // the raw data, after their download with them): until then Stop
        // stays, busy, and nothing is said as stopped.
        network_connection.stopRTCMCalibonKORTU(runStamp, saving)
        if (endedByItself)
            page.statusPollPaused = false
        settle()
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
        // The option file did not reach the station (service or keyword
        // server unreachable, or no reply in time).
        function onTcpConnectionFailed() {
            if (!page.awaitingConfig)
                return
            page.startFailed()
            calibrationFailureBox.text = "A problem encountered: The RTCM station did not calibrate.\n"
                    + "The option file could not be sent to the station."
            calibrationFailureBox.open()
        }
        function onRtcmCalibNotStarted() {
            page.startFailed()
        }
        function onRtcmCalibStopped() {
            page.stopPending = false
            page.restartOwed = false
            page.sayStopped()
            page.showsStart = true
            if (page.transferProblem !== "") {
                downloadBox.problem = page.transferProblem
                downloadBox.open()
            }
            page.settle()
        }
        function onRtcmCalibStopFailed(rtcmStopFailure) {
            page.stopPending = false
            page.restartOwed = true
            page.leaveWarned = false
            page.showsStart = false
            restartFailureBox.reason = network_connection.rtcmStopFailure
            restartFailureBox.transferProblem = page.transferProblem
            restartFailureBox.open()
            page.settle()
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
            // After a stop that owes the restart the calibration is over
            // already; only the user's Stop tries the restart again. A stop
            // under way has ended the calibration itself.
            if (!page.showsStart && !page.restartOwed && !page.stopPending)
                page.stopRun(true)
        }
        function onSendPercentageRawExchange(percentage_RawExchange) {
            downloadRow.value = network_connection.percentage_RawExchange
        }
        function onTransmission_RawData_completed(success_raw_trans) {
            // Files that came whole but empty are no failure: one line.
            if (network_connection.downloadEmpty)
                runConsole.appendParagraph(network_connection.downloadEmpty)
            // Said with the stop's end (the station's restart follows the
            // download), so that one box tells what happened.
            if (!network_connection.success_raw_trans)
                page.transferProblem = network_connection.downloadProblem || "No file came whole."
            downloadRow.fadeOut()
            page.downloadPending = false
            page.settle()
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
        id: restartFailureBox
        objectName: "restartFailureBox"
        property string reason: ""
        property string transferProblem: ""
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "RTCM-Station not restarted"
        text: "A problem encountered: The RTCM station could not be restarted after the calibration.\n"
              + reason + "\nPlease press Stop to try again."
              + (transferProblem ? "\nThe raw data of the RTCM station couldn't be transferred:\n"
                                   + transferProblem : "")
    }
    MessageBox {
        id: leaveBox
        objectName: "leaveBox"
        icon: Dialogs.StandardIcon.Warning
        standardButtons: Dialogs.StandardButton.Close
        title: "RTCM-Station not restarted"
        text: "The RTCM station has still not been restarted after the calibration.\n"
              + network_connection.rtcmStopFailure
              + "\nPress Stop to try again, or press Back once more to leave without restarting it."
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
