import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "6<sup>th</sup> STEP: "
    pageTitle: "Define RTCM-Station Input-Stream"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage5_KORTU_Rover_Dim.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true

    CorrectionStream {
        frame: page
        station: false
        nextPage: "SelectionPage7_KORTU_Apriori.qml"
    }
}
