import QtQuick 2.15
import Network 1.0

// Second step of the calibration branch: the station's network links.
DeviceInterfacePage {
    pageTitle: "Interface Settings of Zelvo RTCM-Station"
    variant: "R"
    device: Network.RTCM_STATION_DEVICE
    feedbackHeading: "RTCM-Station Feedback:"
    connectionFailedTitle: "TCP-Connection to your RTCM-Station failed!"
    connectionFailedText: "Please check your WLAN or Ethernet settings."
    nextPage: "SelectionPage3_RTCM_Antenna.qml"
    showCanSection: false
}
