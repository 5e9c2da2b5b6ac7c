import QtQuick 2.15
import QtQuick.Controls 2.15

// Playback of a recorded solution file through the monitor's own decoder.
Item {
    id: page
    objectName: "filePage"

    Item {
        id: fileRow
        width: 600
        height: 50
        x: (page.width - width) / 2
        y: 130
        Text {
            id: fileLabel
            anchors.verticalCenter: parent.verticalCenter
            text: "Solution File:"
            font.pixelSize: 24
            color: "white"
        }
        Rectangle {
            id: fileBox
            x: fileLabel.width + 20
            width: fileRow.width - x
            height: fileRow.height
            color: "white"
            Rectangle {
                anchors.fill: parent
                color: "#2000FF00"
                visible: network.solutionFileOpened
            }
            Flickable {
                id: fileFlick
                anchors.fill: parent
                anchors.margins: 2
                contentWidth: width
                contentHeight: fileInput.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                function ensureVisible(r) {
                    if (contentY >= r.y)
                        contentY = r.y
                    else if (contentY + height <= r.y + r.height)
                        contentY = r.y + r.height - height
                }
                TextEdit {
                    id: fileInput
                    objectName: "fileInput"
                    width: fileFlick.width
                    height: Math.max(fileFlick.height, contentHeight)
                    horizontalAlignment: TextEdit.AlignHCenter
                    verticalAlignment: TextEdit.AlignVCenter
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: 12
                    selectByMouse: true
                    text: network.solutionFileName
                    onCursorRectangleChanged: fileFlick.ensureVisible(cursorRectangle)
                    // A path has no line breaks: Return confirms it. It is
                    // taken again when it is not open yet (the file may have
                    // appeared since it was typed); an open one keeps playing.
                    function takePath() {
                        if (text !== network.solutionFileName || !network.solutionFileOpened)
                            network.solutionFileName = text
                    }
                    Keys.onReturnPressed: takePath()
                    Keys.onEnterPressed: takePath()
                    onTextChanged: {
                        if (text !== network.solutionFileName)
                            network.solutionFileName = text
                    }
                }
            }
        }
    }

    Item {
        id: rateRow
        width: 600
        height: 50
        x: (page.width - width) / 2
        y: 210
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Data Rate:"
            font.pixelSize: 24
            color: "white"
        }
        Slider {
            id: rateSlider
            objectName: "rateSlider"
            x: 340
            width: rateRow.width - x
            anchors.verticalCenter: parent.verticalCenter
            from: 5000
            to: 1000000
            value: network.postprocDataRate
            onValueChanged: {
                if (value !== network.postprocDataRate)
                    network.postprocDataRate = value
            }
        }
    }
    Button {
        id: playButton
        objectName: "playButton"
        x: 250
        y: rateRow.y + rateRow.height + 120
        text: network.playButtonText
        enabled: network.solutionFileOpened
        onReleased: {
            if (network.isPostprocRunning)
                network.stopPostprocSolution()
            else
                network.startPostprocSolution()
        }
    }
    Text {
        objectName: "playbackNote"
        x: fileRow.x
        y: playButton.y - 60
        width: fileRow.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: "#ffa72d"
        text: network.playbackNote
    }
    Button {
        objectName: "resetButton"
        x: playButton.x + playButton.width + 50
        y: playButton.y
        text: "Reset"
        enabled: network.solutionFileOpened
        onReleased: network.resetPostproc()
    }
}
