import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "3<sup>rd</sup> STEP: "
    pageTitle: "RTCM Antenna Connection"
    variant: "R"
    device: Network.RTCM_STATION_DEVICE
    backTarget: "SelectionPage2_RTCM_WiFi_4G.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true

    ReceiverProbe {
        frame: page
        station: true
        headline: "Proving Data-Transmission"
        description: "Please be connected per WiFi/Ethernet with your RTCM Basestation \n"
                     + "for streaming sensor-data to calibrate your current postion."
        nextPage: "SelectionPage4_RTCM_Calib_Modus.qml"
    }
}
