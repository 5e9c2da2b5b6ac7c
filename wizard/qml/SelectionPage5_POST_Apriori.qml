import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "5<sup>th</sup> STEP: "
    pageTitle: "Settings for a priori information"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage4_POST_Rover_Dim.qml"
    forwardVisible: true
    statusPollMs: 0
    loadCalls: false

    AprioriSettings {
        frame: page
        realTime: false
        markerSource: "images/gnss_antenna.png"
        nextPage: "SelectionPage6_POST_Start_TUK.qml"
    }
}
