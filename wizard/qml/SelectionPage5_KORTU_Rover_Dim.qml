import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "5<sup>th</sup> STEP: "
    pageTitle: "GNSS-Antenna Dimensions in Rover's body-frame"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage4_KORTU_Antenna.qml"
    statusPollMs: 3000
    loadCalls: true
    extraButtonText: "Lever arm"
    extraButtonIcon: "images/filters.png"

    RoverDimensions {
        frame: page
        realTime: true
        markerSource: "images/gnss_receiver.png"
        nextPage: "SelectionPage6_KORTU_RTCMStream.qml"
    }
}
