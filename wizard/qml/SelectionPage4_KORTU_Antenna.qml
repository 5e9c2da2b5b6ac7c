import QtQuick 2.15
import Network 1.0
import "./content"

PageFrame {
    id: page
    stepText: "4<sup>th</sup> STEP: "
    pageTitle: "Proving Antenna-Connections of KORTU-Module"
    variant: "M"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage3_KORTU_Att_Dim.qml"
    forwardVisible: false
    statusPollMs: 3000
    loadCalls: true

    // Going back to the attitude page withdraws the antenna count chosen there.
    onHandlerLoader: {
        if (name === backTarget)
            GlobalVariables.kortu_att_dim = 0
    }

    ReceiverProbe {
        frame: page
        station: false
        headline: "Proving GNSS antenna connections"
        description: "\nPlease be connected per WiFi/Ethernet with your KORTU-Module "
                     + "\nfor streaming sensor-data to check correct plugged GNSS antennas."
        nextPage: "SelectionPage5_KORTU_Rover_Dim.qml"
    }
}
