import QtQuick 2.15
import Network 1.0

// A bare step page in frame variant P, for the frame's own tests.
PageFrame {
    stepText: "3<sup>rd</sup> STEP: "
    pageTitle: "Frame P"
    variant: "P"
    device: Network.KORTU_DEVICE
    backTarget: "SelectionPage1.qml"
    forwardVisible: true
    statusPollMs: 0
    loadCalls: false
}
