import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "7<sup>th</sup> STEP: "
    pageTitle: "Settings for a priori information"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage6_KORTU_RTCMStream.qml"
    forwardVisible: true
    statusPollMs: 3000
    loadCalls: true

    AprioriSettings {
        frame: page
        realTime: true
        markerSource: "images/gnss_receiver.png"
        nextPage: "SelectionPage8_KORTU_Start_TUK.qml"
    }
}
