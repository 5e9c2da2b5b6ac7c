import QtQuick 2.15
import QtQuick.Controls 2.15
import Network 1.0
import "./content"

// Start page: the user picks one of the wizard's tasks.
PageFrame {
    id: page
    stepText: "1<sup>st</sup> STEP: "
    pageTitle: "Select your desired Mode"
    variant: "S"
    device: Network.KORTU_DEVICE
    backTarget: ""
    forwardVisible: false
    statusPollMs: 0
    loadCalls: true

    readonly property var targets: ["SelectionPage2_KORTU_WiFi_4G.qml", "SelectionPage2_RTCM_WiFi_4G.qml",
        "SelectionPage2_Updates.qml", "SelectionPage2_POST_Att_Dim.qml"]

    Component.onCompleted: {
        io.get_wizard_version_number()
        io.getPostprocessingStatus()
        GlobalVariables.paths_files = new Array(5)
        GlobalVariables.paths_folders = new Array(5)
    }

    Connections {
        target: io
        function onWizard_version_number_changed() {
            GlobalVariables.versionNumber = io.wizard_version
        }
        function onPostProcessingAvailable() {
            modes.clear()
            modes.append({ "headline": "Starting Zelvo Sensor Fusion on KORTU-Module",
                           "description": "Select this mode to perform sensor fusion in realtime on Kortu-Module (KORTU)" })
            modes.append({ "headline": "Calibrate Zelvo RTCM Basestation",
                           "description": "Select this mode to calibrate the static location of the Zelvo RTCM Basestation" })
            modes.append({ "headline": "Update your Zelvo-Module (KORTU or RTCM Basestation)",
                           "description": "Select this mode to update your KORTU-Module or RTCM Basestation \nwith the latest stable-release or beta-release" })
            if (io.b_postprocessingAvailable) {
                console.log("SET Postprocessing!!!!")
                modes.append({ "headline": "Postprocess Zelvo sensor raw data",
                               "description": "Select this mode to postprocess your sensor raw data \nrecorded with your KORTU module" })
            }
        }
    }

    ListModel {
        id: modes
        ListElement { headline: ""; description: "" }
    }

    ListView {
        id: modeList
        objectName: "modeList"
        anchors.fill: parent
        clip: true
        model: modes
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        // Every mode in view without scrolling: four share the body's height.
        readonly property real entryHeight: Math.min(160, Math.floor(height / Math.max(1, count)))
        highlight: Rectangle {
            width: modeList.width
            height: modeList.entryHeight
            y: modeList.currentItem ? modeList.currentItem.y : 0
            color: "#eeeeee"
            radius: 5
            Behavior on y {
                SpringAnimation { spring: 3; damping: 0.2 }
            }
        }
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }

        delegate: Item {
            objectName: "modeEntry" + index
            width: modeList.width
            height: modeList.entryHeight

            Text {
                id: headlineText
                objectName: "modeHeadline" + index
                x: 15
                y: modeList.entryHeight < 160 ? 12 : 20
                text: model.headline
                color: "black"
                font.family: "Open Sans"
                font.pixelSize: 25
                font.bold: true
            }
            Text {
                objectName: "modeDescription" + index
                x: 15
                anchors.top: headlineText.bottom
                anchors.topMargin: modeList.entryHeight < 160 ? 8 : 15
                width: parent.width - 45
                text: model.description
                color: "black"
                font.family: "Arial"
                font.pixelSize: 20
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: "#d7d7d7"
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: modeList.currentIndex = index
                onClicked: {
                    // The placeholder row before the modes are known leads nowhere.
                    if (model.headline !== "" && index < page.targets.length)
                        page.goTo(page.targets[index])
                }
            }
        }
    }
}
