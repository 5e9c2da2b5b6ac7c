import QtQuick 2.15
import Network 1.0

// A bare step page in frame variant R, for the frame's own tests.
PageFrame {
    stepText: "3<sup>rd</sup> STEP: "
    pageTitle: "Frame R"
    variant: "R"
    device: Network.RTCM_STATION_DEVICE
    backTarget: "SelectionPage1.qml"
    forwardVisible: true
    statusPollMs: 3000
    loadCalls: true
}
