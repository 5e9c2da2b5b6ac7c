import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "4<sup>th</sup> STEP: "
    pageTitle: "Select Mode for calibrating RTCM Base Station"
    variant: "R"
    device: Network.RTCM_STATION_DEVICE
    backTarget: "SelectionPage3_RTCM_Antenna.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true

    CorrectionStream {
        frame: page
        station: true
        nextPage: "SelectionPage5_RTCM_Start_Calib.qml"
    }
}
