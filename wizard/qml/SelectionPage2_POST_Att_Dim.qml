import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "2<sup>nd</sup> STEP: "
    pageTitle: "Select Attitude-Dimensionality"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage1.qml"
    forwardVisible: false
    statusPollMs: 0
    loadCalls: false

    AttitudeChoice {
        frame: page
        nextPage: "SelectionPage3_POST_LoadUBX.qml"
    }
}
