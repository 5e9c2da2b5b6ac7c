import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "4<sup>th</sup> STEP: "
    pageTitle: "GNSS-Antenna Dimensions in Rover's body-frame"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage3_POST_LoadUBX.qml"
    statusPollMs: 0
    loadCalls: false
    extraButtonText: "Lever arm"
    extraButtonIcon: "images/filters.png"

    RoverDimensions {
        frame: page
        realTime: false
        markerSource: "images/gnss_antenna.png"
        nextPage: "SelectionPage5_POST_Apriori.qml"
    }
}
