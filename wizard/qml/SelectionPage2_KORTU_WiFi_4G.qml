import QtQuick 2.15
import Network 1.0

// Second step of the real-time branch: the module's network links and CAN.
DeviceInterfacePage {
    pageTitle: "Interface Settings of KORTU-Module"
    variant: "M"
    device: Network.KORTU_DEVICE
    feedbackHeading: "KORTU-Feedback:"
    connectionFailedTitle: "TCP-Connection to your KORTU-Module failed!"
    connectionFailedText: "Please check your WLAN or Ethernet settings"
    nextPage: "SelectionPage3_KORTU_Att_Dim.qml"
    showCanSection: true
}
