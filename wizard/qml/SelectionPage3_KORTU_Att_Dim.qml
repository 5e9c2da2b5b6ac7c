import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "3<sup>rd</sup> STEP: "
    pageTitle: "Select Attitude-Dimensionality"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage2_KORTU_WiFi_4G.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true

    AttitudeChoice {
        frame: page
        nextPage: "SelectionPage4_KORTU_Antenna.qml"
    }
}
