import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import Network 1.0
import "./content"
import "InputCheck.js" as InputCheck
import "DeviceText.js" as DeviceText

// How a device (module or station) reaches the network: LTE modem, Wi-Fi and
// Ethernet, and on the module its CAN interface. The module page and the
// station page are this page with their device, texts and next page.
PageFrame {
    id: page

    // Set by the two page files.
    property string feedbackHeading: "KORTU-Feedback:"
    property string connectionFailedTitle: "TCP-Connection to your KORTU-Module failed!"
    property string connectionFailedText: "Please check your WLAN or Ethernet settings"
    property string nextPage: ""
    property bool showCanSection: false

    // Page values
    property bool navigationEnabled: true
    property bool buttonsEnabled: true
    property bool connectionAlive: true
    property string lteStatusText: "4G is Inactive"
    property string ledColor: "red"
    property var barColors: ["white", "white", "white", "white", "white"]
    property int wifiProfileIndex: -1
    property bool wifiApStatic: false
    property int knownWifiAction: 0
    property string scannedPsk: ""
    property string pskLabel: "PSK: "
    property string knownWifiText: ""
    property int ethProfileIndex: -1
    property bool ethStatic: false
    property bool wifiBusy: false
    property bool ethBusy: false
    // Wi-Fi and Ethernet: whether the device's software offers their
    // settings, the scan under way and its outcome, the known network chosen.
    property bool networkOffered: true
    // Why the network settings could not be read (empty: they were, or the
    // software does not offer them).
    property string networkReadFailure: ""
    // LTE keys whose values could not be read: unknown, not empty.
    property var lteUnread: []
    // The same for the Wi-Fi and Ethernet keys, with the words naming them.
    property var wifiUnread: []
    property string wifiReadProblem: ""
    property var ethUnread: []
    property string ethReadProblem: ""
    function known(unread, key, value) { return unread.indexOf(key) >= 0 ? "unknown" : value }
    property bool scanBusy: false
    property string scanMessage: ""
    property var knownWifis: []
    property int knownWifiIndex: -1
    // The sections' contents show once the page has laid them out.
    property bool sectionsMarked: false

    readonly property bool lteControlsEnabled: navigationEnabled && buttonsEnabled

    stepText: "2<sup>nd</sup> STEP: "
    backTarget: navigationEnabled ? "SelectionPage1.qml" : ""
    forwardVisible: navigationEnabled && connectionAlive
    statusPollMs: 4000
    // This page makes its own, longer list of load calls.
    loadCalls: false
    networkFileSignals: true

    onForwardClicked: goTo(nextPage)
    // Going back to the start page begins a new branch: forget the a-priori values.
    Connections {
        target: page
        function onHandlerLoader(name, index) {
            if (name === "SelectionPage1.qml")
                page.resetAprioriValues()
        }
    }

    function resetAprioriValues() {
        GlobalVariables.ref_north_apriori = 0
        GlobalVariables.ref_east_apriori = 0
        GlobalVariables.ref_down_apriori = 0
        GlobalVariables.ref_length_apriori = 0
        GlobalVariables.ref_north_apriori_sigma = 0.02
        GlobalVariables.ref_east_apriori_sigma = 0.02
        GlobalVariables.ref_down_apriori_sigma = 0.02
        GlobalVariables.ref_length_apriori_sigma = 0.02
        GlobalVariables.ref_north_apriori_active = false
        GlobalVariables.ref_east_apriori_active = false
        GlobalVariables.ref_down_apriori_active = false
        GlobalVariables.ref_length_apriori_active = false
        GlobalVariables.upvel_active = false
        GlobalVariables.headvel_active = false
    }

    // Checks of the inputs before anything is written to the device; a box
    // names the field to fix and nothing is sent.
    function refuseInput(message) {
        inputProblemBox.text = message + "\nNothing has been written to the device."
        inputProblemBox.open()
        return false
    }
    function addressProblem(label, text, used) {
        if (!used)
            return ""
        if (!InputCheck.isInterfaceAddress(text))
            return "Please correct " + label + ": \"" + text + "\" is not " + InputCheck.interfaceAddressRule + "."
        return ""
    }
    function netmaskProblem(label, text, used) {
        if (!used)
            return ""
        if (!InputCheck.isInterfaceNetmask(text))
            return "Please correct " + label + ": \"" + text + "\" is not " + InputCheck.interfaceNetmaskRule + "."
        return ""
    }
    // The first wrong field of those the chosen profile uses, as the hint
    // under the section says it.
    function firstHint(fields) {
        for (var i = 0; i < fields.length; ++i)
            if (!fields[i].valid)
                return fields[i].fieldName + ": " + fields[i].rule
        return ""
    }
    function wifiInputUsable() {
        var ap = page.wifiApStatic
        var problem = ""
        if (ap && !apSsidField.valid)
            problem = "Please correct AP-static SSID: an SSID has " + InputCheck.wifiSsidRule + "."
        else if (ap && !apPskField.valid)
            problem = "Please correct AP-static PSK: a WiFi key has " + InputCheck.wifiKeyRule + "."
        problem = problem || addressProblem("AP-static IP", apAddressField.text, ap)
                || netmaskProblem("AP-static Netmask", apNetmaskField.text, ap)
        if (problem)
            return refuseInput(problem)
        if (page.knownWifiAction === 2 && page.knownWifiIndex < 0)
            return refuseInput("Choose a known network to delete")
        if (page.knownWifiAction === 1 && scannedWifiCombo.currentIndex > 0 && !page.scannedNameUsable())
            return refuseInput(page.scannedNameProblem())
        if (page.knownWifiAction === 1 && scannedWifiCombo.currentIndex > 0 && !InputCheck.isWifiKey(page.scannedPsk))
            return refuseInput("The key of \"" + scannedWifiCombo.currentText + "\" cannot be used: a WiFi key has "
                               + InputCheck.wifiKeyRule + ". Choose the network again and enter its key.")
        return true
    }
    // A scanned name is shown as the air has it, but only one that an SSID
    // can be is offered for adding.
    function scannedNameUsable() {
        return InputCheck.isWifiSsid(scannedWifiCombo.currentText)
    }
    function scannedNameProblem() {
        return "\"" + scannedWifiCombo.currentText + "\" cannot be added: an SSID has " + InputCheck.wifiSsidRule + "."
    }
    function ethInputUsable() {
        var problem = addressProblem("Static IP", ethStaticAddressField.text, page.ethStatic)
                || netmaskProblem("Static Netmask", ethStaticNetmaskField.text, page.ethStatic)
        return problem ? refuseInput(problem) : true
    }
    // Why the controller refused a write, or the general text.
    function refusalText(general) {
        var reason = network_connection.networkRefusal
        return reason ? reason + "\nNothing has been applied." : general
    }

    // The LTE fields that do not hold a usable text, each named with its
    // rule; the first is named when SEND CONFIG refuses, all are shown.
    readonly property var lteProblems: {
        var fields = [["APN", apnField], ["Dial-Up Number", dialNumberField], ["Username", userNameField],
                      ["Passwort", passwordField], ["PIN", pinField]]
        var out = []
        for (var i = 0; i < fields.length; ++i)
            if (!fields[i][1].valid)
                out.push(fields[i][0] + ": " + fields[i][1].rule)
        return out
    }
    readonly property string lteProblem: lteProblems.length > 0 ? lteProblems[0] : ""

    function lteInactive() {
        lteStatusText = "4G is Inactive"
        ledColor = "red"
        barColors = ["white", "white", "white", "white", "white"]
    }

    onLoadCallsDone: {
        var d = page.device
        network_connection.getTukVersion()
        network_connection.getSystemStatus(d)
        page.readSettings()
        network_connection.proveTCPConnRTCM()
    }
    function readSettings() {
        var d = page.device
        network_connection.getWLANstatus(d)
        network_connection.getETHstatus(d)
        network_connection.get4GConfiguration(d)
        network_connection.get4Gstatus(d)
    }

    // After a connection failure the page reads everything again once the
    // device answers the version poll again, and its controls come back.
    function deviceAnswered(status) {
        if (page.connectionAlive || String(status).indexOf("OK") !== 0)
            return
        page.buttonsEnabled = true
        page.connectionAlive = true
        connectionFailedBox.close()
        page.readSettings()
        if (canLoader.item)
            canLoader.item.readAgain()
    }
    Connections {
        target: network_connection
        function onKortu_tcp_status_changed() {
            if (page.device === Network.KORTU_DEVICE)
                page.deviceAnswered(network_connection.kortu_tcp_status)
        }
        function onRtcm_tcp_status_changed() {
            if (page.device === Network.RTCM_STATION_DEVICE)
                page.deviceAnswered(network_connection.rtcm_tcp_status)
        }
    }

    Timer {
        interval: 100
        running: true
        onTriggered: page.sectionsMarked = true
    }

    Connections {
        target: network_connection

        // Mobile network
        function onSend_4G_APN() { apnField.text = network_connection.m_4G_APN }
        function onSend_4G_DialNumber() { dialNumberField.text = network_connection.m_4G_DialNumber }
        function onSend_4G_Pin() { pinField.text = network_connection.m_4G_Pin }
        function onSend_4G_Username_PW() {
            var up = network_connection.m_4G_Username_PW
            userNameField.text = up.length > 0 ? up[0] : ""
            passwordField.text = up.length > 1 ? up[1] : ""
        }
        function onLteSettingsRead() { page.lteUnread = network_connection.lteUnreadKeys }
        function onConsoleOutputTUK() { lteFeedback.append(network_connection.consoleOutputTUK) }
        function onActive_4GModule() {
            if (network_connection.b_active_4GModule) {
                page.lteStatusText = "4G is Active"
                page.ledColor = "green"
            }
        }
        function onSend_4GReception() {
            var n = network_connection.i_lte_reception
            var bars = ["white", "white", "white", "white", "white"]
            if (n > 0) {
                page.lteStatusText = "4G is Active"
                page.ledColor = "green"
            }
            for (var i = 0; i < 5 && i < n; ++i)
                bars[i] = "green"
            page.barColors = bars
        }
        function onDeactivateWLANSettings() { page.navigationEnabled = !network_connection.b_4G_Execution }

        // Wi-Fi
        function onGotWiFiConfiguration() {
            var unread = network_connection.wifiUnreadKeys
            page.wifiUnread = unread
            page.wifiReadProblem = network_connection.wifiReadProblem
            wifiSsidText.text = page.known(unread, "current.ssid", network_connection.WiFiconnectedSSID)
            wifiAddressText.text = page.known(unread, "current.address", network_connection.WiFicurrentAddress)
            wifiNetmaskText.text = page.known(unread, "current.netmask", network_connection.WiFicurrentNetmask)
            wifiProfileText.text = page.known(unread, "current.profile", network_connection.WiFiprofile)
            wifiQualityText.text = page.known(unread, "current.quality",
                                              DeviceText.number(network_connection.WiFisignalQuality, "%"))
            apPskField.text = network_connection.WiFiConfigStaticPsk
            apSsidField.text = network_connection.WiFiConfigStaticSSID
            apAddressField.text = network_connection.WiFiConfigStaticAddress
            apNetmaskField.text = network_connection.WiFiConfigStaticNetmask
            var p = network_connection.WiFiConfigProfile
            page.wifiProfileIndex = p
            if (p >= 0 && p < wifiProfileButtons.length) {
                wifiProfileButtons[p].checked = true
                page.wifiApStatic = p === 3
            }
        }
        function onGotScannedWiFis() {
            var scanned = network_connection.wifiList
            var entries = [""]
            for (var i = 0; i < scanned.length; ++i)
                entries.push(scanned[i])
            scannedWifiCombo.model = entries
            scannedWifiCombo.currentIndex = 0
            page.scannedPsk = ""
            page.pskLabel = "PSK: "
            page.scanBusy = false
            page.scanMessage = scanned.length === 0 ? "No networks found." : ""
        }
        function onSignal_ScanWiFisFailed() {
            page.scanBusy = false
            page.scanMessage = "The scan failed: no list came from the device."
        }
        function onSignal_networkReadFailed(reason) {
            page.networkReadFailure = reason
            page.networkOffered = false
            page.wifiBusy = false
            page.ethBusy = false
        }
        function onSignal_oldNetworkApproach() {
            page.networkOffered = false
            page.wifiBusy = false
            page.ethBusy = false
        }
        function onGotKnownWiFis() {
            var list = network_connection.knownwifiList
            var t = ""
            var names = []  // a plain array, as a list view's model takes it
            for (var i = 0; i < list.length; ++i) {
                t += list[i] + "\n"
                names.push(list[i])
            }
            page.knownWifiText = t
            page.knownWifis = names
            page.knownWifiIndex = -1
        }
        function onSignal_ApplyWiFiConfigurationSucceeded() {
            network_connection.getWLANstatus(page.device)
            page.wifiBusy = false
        }
        function onSignal_setWifiConfigurationFailed() {
            network_connection.getWLANstatus(page.device)
            page.wifiBusy = false
            wifiConfigFailedBox.text = page.refusalText(page.wifiConfigFailedText)
            wifiConfigFailedBox.open()
        }
        function onSignal_ApplyWiFiConfigurationFailed() {
            network_connection.getWLANstatus(page.device)
            page.wifiBusy = false
            wifiApplyFailedBox.open()
        }

        // Ethernet
        function onGotETHConfiguration() {
            var unread = network_connection.ethUnreadKeys
            page.ethUnread = unread
            page.ethReadProblem = network_connection.ethReadProblem
            ethAddressText.text = page.known(unread, "current.address", network_connection.ETHcurrentAddress)
            ethNetmaskText.text = page.known(unread, "current.netmask", network_connection.ETHcurrentNetmask)
            ethLinkLocalText.text = page.known(unread, "current.linkLocalAddress", network_connection.ETHlinkLocalAddress)
            ethProfileText.text = page.known(unread, "current.profile", network_connection.ETHprofile)
            ethStaticAddressField.text = network_connection.ETHConfigStaticAddress
            ethStaticNetmaskField.text = network_connection.ETHConfigStaticNetmask
            var p = network_connection.ETHConfigProfile
            page.ethProfileIndex = p
            if (p >= 0 && p < ethProfileButtons.length) {
                ethProfileButtons[p].checked = true
                page.ethStatic = p === 2
            }
        }
        function onSignal_ApplyEthernetConfigurationSucceeded() {
            network_connection.getETHstatus(page.device)
            page.ethBusy = false
        }
        function onSignal_setEthernetConfigurationFailed() {
            network_connection.getETHstatus(page.device)
            page.ethBusy = false
            ethConfigFailedBox.text = page.refusalText(page.ethConfigFailedText)
            ethConfigFailedBox.open()
        }
        function onSignal_ApplyEthernetConfigurationFailed() {
            network_connection.getETHstatus(page.device)
            page.ethBusy = false
            ethApplyFailedBox.open()
        }

        function onTcpConnectionFailed() {
            connectionFailedBox.open()
            page.buttonsEnabled = false
            page.connectionAlive = false
        }
    }

    readonly property var wifiProfileButtons: [wifiProfileOff, wifiProfileCliStatic, wifiProfileCliDhcp, wifiProfileApStatic]
    readonly property var ethProfileButtons: [ethProfileOff, ethProfileDhcp, ethProfileStatic]

    // ---- message boxes ----
    readonly property string wifiConfigFailedText:
        "The WiFi Configuration Failed. Please prove your settings and inputs for consistency."
    readonly property string ethConfigFailedText:
        "The Ethernet Configuration Failed. Please prove your settings and inputs for consistency."
    MessageBox {
        id: wifiConfigFailedBox
        objectName: "wifiConfigFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        title: "WiFi Configuration Failed!"
        text: page.wifiConfigFailedText
    }
    MessageBox {
        id: wifiApplyFailedBox
        objectName: "wifiApplyFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        title: "Applying new WiFi-Configuration Failed!"
        text: "Applying the new WiFi Configuration Failed. Please try it again."
    }
    MessageBox {
        id: ethConfigFailedBox
        objectName: "ethConfigFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        title: "Ethernet Configuration Failed!"
        text: page.ethConfigFailedText
    }
    MessageBox {
        id: ethApplyFailedBox
        objectName: "ethApplyFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Close
        title: "Applying new Ethernet-Configuration Failed!"
        text: "Applying the new Ethernet configuration failed. Please try it again."
    }
    InputProblemBox {
        id: inputProblemBox
    }
    MessageBox {
        id: connectionFailedBox
        objectName: "connectionFailedBox"
        icon: Dialogs.StandardIcon.Critical
        standardButtons: Dialogs.StandardButton.Ok
        title: page.connectionFailedTitle
        text: page.connectionFailedText
    }

    // ---- page body ----
    component Headline: Column {
        property alias text: label.text
        x: 15
        y: 15
        width: parent.width - 30
        spacing: 2
        Text {
            id: label
            font.family: "Arial"
            font.pixelSize: 24
            font.bold: true
            color: "black"
        }
        Rectangle {
            width: parent.width
            height: 2
            color: "#d7d7d7"
        }
    }
    // Device texts (SSIDs, addresses, profiles) are shown as they are, never as markup.
    component Label14: Text {
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pixelSize: 14
        color: "black"
        height: 26
        verticalAlignment: Text.AlignVCenter
    }
    component Field: TextField {
        width: 150
        height: 26
        font.family: "Arial"
        font.pixelSize: 14
        topPadding: 2
        bottomPadding: 2
        selectByMouse: true
    }
    // A field checked whole as it changes: marked while its text breaks its
    // rule (only while enabled: a greyed-out field is not in use).
    component CheckedField: Field {
        id: checked
        property string fieldName
        property string rule
        property bool holds: true
        readonly property bool valid: !enabled || holds
        color: valid ? "black" : "#c00000"
        background: Rectangle {
            implicitWidth: 150
            implicitHeight: 26
            color: !checked.enabled ? "#f0f0f0" : (checked.valid ? "white" : "#ffecec")
            border.width: checked.valid ? (checked.activeFocus ? 2 : 1) : 2
            border.color: checked.valid ? (checked.activeFocus ? "#456285" : "#bdbebf") : "#d00000"
        }
    }
    component HintText: Text {
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pixelSize: 12
        color: "#d00000"
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    // Shown instead of a section's contents when the device's software
    // has no network interface to read or write.
    component NotOffered: Text {
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pixelSize: 14
        color: "#555555"
        wrapMode: Text.WordWrap
    }
    component SmallRadio: SmallRadioButton {
        height: 26
    }
    component PageButton: Button {
        height: 30
        font.family: "Arial"
        font.pixelSize: 14
        font.bold: true
    }

    Flickable {
        id: sectionList
        objectName: "sectionList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: sections.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 15
        }

        Column {
            id: sections
            width: sectionList.width - 15

            // ---- mobile network ----
            Item {
                id: mobileSection
                objectName: "mobileSection"
                width: parent.width
                height: 310
                Headline { id: mobileHeadline; text: "Mobile-Network-Settings:" }
                Row {
                    x: 15
                    y: mobileHeadline.y + mobileHeadline.height + 20
                    spacing: 40
                    visible: page.sectionsMarked

                    Column {
                        spacing: 6
                        // The LTE fields keep what was typed and are checked whole as
                        // they change; SEND CONFIG names the first wrong one and sends nothing.
                        component LteField: RuleField {
                            width: 170
                            height: 26
                            font.family: "Arial"
                            font.pixelSize: 14
                            topPadding: 2
                            bottomPadding: 2
                            enabled: page.lteControlsEnabled
                        }
                        Grid {
                            columns: 2
                            rowSpacing: 6
                            columnSpacing: 6
                            Label14 { text: "Define APN: " }
                            LteField {
                                id: apnField
                                objectName: "apnField"
                                placeholderText: page.lteUnread.indexOf("apn") >= 0 ? "unknown" : "internet.provider.com"
                                check: function(t) { return InputCheck.isLteApn(t) }
                                rule: InputCheck.lteApnRule
                            }
                            Label14 { text: "Define Dial-Up Number: " }
                            LteField {
                                id: dialNumberField
                                objectName: "dialNumberField"
                                placeholderText: page.lteUnread.indexOf("dial") >= 0 ? "unknown" : "*99#"
                                check: function(t) { return InputCheck.isLteDial(t) }
                                rule: InputCheck.lteDialRule
                            }
                            Label14 { text: "Define Username: " }
                            LteField {
                                id: userNameField
                                objectName: "userNameField"
                                placeholderText: page.lteUnread.indexOf("user") >= 0 ? "unknown" : "username"
                                check: function(t) { return InputCheck.isLteText(t) }
                                rule: InputCheck.lteTextRule
                            }
                            Label14 { text: "Define Passwort: " }
                            LteField {
                                id: passwordField
                                objectName: "passwordField"
                                placeholderText: page.lteUnread.indexOf("isppw") >= 0 ? "unknown" : "password"
                                echoMode: TextInput.Password
                                check: function(t) { return InputCheck.isLteText(t) }
                                rule: InputCheck.lteTextRule
                            }
                            Label14 { text: "Define PIN (If activated): " }
                            LteField {
                                id: pinField
                                objectName: "pinField"
                                placeholderText: page.lteUnread.indexOf("pin") >= 0 ? "unknown" : ""
                                echoMode: TextInput.Password
                                check: function(t) { return InputCheck.isLtePin(t) }
                                rule: InputCheck.ltePinRule
                            }
                        }
                        PageButton {
                            objectName: "sendConfigButton"
                            text: "SEND CONFIG"
                            enabled: page.lteControlsEnabled
                            onClicked: {
                                if (page.lteProblem !== "") {
                                    page.refuseInput("Please correct " + page.lteProblem + ".")
                                    return
                                }
                                lteFeedback.clear()
                                network_connection.send4GConfig(page.device, apnField.text, dialNumberField.text,
                                                                userNameField.text, passwordField.text, pinField.text)
                            }
                        }
                        Text {
                            objectName: "lteHint"
                            width: 330
                            text: page.lteProblems.join("\n")
                            maximumLineCount: 3
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Arial"
                            font.pixelSize: 12
                            color: "#c00000"
                        }
                    }

                    Column {
                        spacing: 6
                        Label14 {
                            objectName: "feedbackHeading"
                            text: page.feedbackHeading
                            font.bold: true
                        }
                        BoundedConsole {
                            id: lteFeedback
                            objectName: "lteFeedback"
                            width: 300
                            height: 190
                            background: Rectangle { color: "#f4f4f4"; border.color: "#d7d7d7" }
                        }
                    }

                    Column {
                        spacing: 8
                        Row {
                            spacing: 8
                            Rectangle {
                                objectName: "lteLed"
                                width: 20
                                height: 20
                                radius: 10
                                color: page.ledColor
                                border.color: "#888"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label14 {
                                objectName: "lteStatusText"
                                text: page.lteStatusText
                            }
                        }
                        PageButton {
                            objectName: "restart4GButton"
                            width: 160
                            text: "(RE-)START 4G"
                            enabled: page.lteControlsEnabled
                            onClicked: {
                                lteFeedback.clear()
                                page.lteInactive()
                                network_connection.restart4G(page.device)
                            }
                        }
                        PageButton {
                            objectName: "getStatusButton"
                            width: 160
                            text: "GET STATUS"
                            enabled: page.lteControlsEnabled
                            onClicked: {
                                lteFeedback.clear()
                                page.lteInactive()
                                network_connection.get4Gstatus(page.device)
                            }
                        }
                        Row {
                            spacing: 3
                            Text {
                                text: "\nSignal-\nStrength:"
                                font.family: "Arial"
                                font.pixelSize: 12
                                font.bold: true
                                anchors.bottom: parent.bottom
                            }
                            Repeater {
                                model: 5
                                Rectangle {
                                    objectName: "signalBar" + (index + 1)
                                    width: 8
                                    height: 8 * (index + 1)
                                    anchors.bottom: parent.bottom
                                    border.width: 1
                                    border.color: "black"
                                    color: page.barColors[index]
                                }
                            }
                        }
                    }
                }
            }

            // ---- Wi-Fi ----
            Item {
                id: wifiSection
                objectName: "wifiSection"
                width: parent.width
                height: 400
                Headline { id: wifiHeadline; text: "WiFi-Settings:" }
                NotOffered {
                    objectName: "wifiNotOffered"
                    x: 15
                    y: wifiHeadline.y + wifiHeadline.height + 20
                    width: parent.width - 30
                    visible: page.sectionsMarked && !page.networkOffered
                    text: page.networkReadFailure !== ""
                          ? page.networkReadFailure + " Leave the page and come back to read them again."
                          : "The software of this device does not offer its WiFi settings here: "
                            + "they stay as they are. Update the device to change them with this wizard."
                }
                Row {
                    x: 15
                    y: wifiHeadline.y + wifiHeadline.height + 20
                    spacing: 40
                    visible: page.sectionsMarked && page.networkOffered

                    Column {
                        spacing: 4
                        Label14 { text: "WiFi Information:"; font.bold: true }
                        Grid {
                            columns: 2
                            rowSpacing: 4
                            columnSpacing: 6
                            Label14 { text: "Profile: " }
                            Label14 { id: wifiProfileText; objectName: "wifiProfileText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Connected SSID: " }
                            Label14 { id: wifiSsidText; objectName: "wifiSsidText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Current Address: " }
                            Label14 { id: wifiAddressText; objectName: "wifiAddressText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Current Netmask: " }
                            Label14 { id: wifiNetmaskText; objectName: "wifiNetmaskText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Signal Quality: " }
                            Label14 { id: wifiQualityText; objectName: "wifiQualityText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                        }
                        HintText {
                            objectName: "wifiReadProblem"
                            width: 280
                            maximumLineCount: 8
                            elide: Text.ElideRight
                            text: page.wifiReadProblem
                        }
                    }

                    Column {
                        spacing: 4
                        Label14 { text: "WiFi Configuration:"; font.bold: true }
                        Row {
                            spacing: 6
                            Label14 { text: "Profile: " }
                            ButtonGroup { id: wifiProfileGroup }
                            Row {
                                spacing: 12
                                SmallRadio {
                                    id: wifiProfileOff
                                    objectName: "wifiProfileOff"
                                    text: "OFF"
                                    ButtonGroup.group: wifiProfileGroup
                                    onClicked: { page.wifiProfileIndex = 0; page.wifiApStatic = false }
                                }
                                SmallRadio {
                                    id: wifiProfileCliStatic
                                    objectName: "wifiProfileCliStatic"
                                    text: "CLI-STATIC"
                                    ButtonGroup.group: wifiProfileGroup
                                    onClicked: { page.wifiProfileIndex = 1; page.wifiApStatic = false }
                                }
                                SmallRadio {
                                    id: wifiProfileCliDhcp
                                    objectName: "wifiProfileCliDhcp"
                                    text: "CLI-DHCP"
                                    ButtonGroup.group: wifiProfileGroup
                                    onClicked: { page.wifiProfileIndex = 2; page.wifiApStatic = false }
                                }
                                SmallRadio {
                                    id: wifiProfileApStatic
                                    objectName: "wifiProfileApStatic"
                                    text: "AP-STATIC"
                                    ButtonGroup.group: wifiProfileGroup
                                    onClicked: { page.wifiProfileIndex = 3; page.wifiApStatic = true }
                                }
                            }
                        }
                        Grid {
                            columns: 2
                            rowSpacing: 4
                            columnSpacing: 6
                            Label14 { text: "AP-static SSID:"; width: 130 }
                            CheckedField {
                                id: apSsidField
                                objectName: "apSsidField"
                                placeholderText: page.wifiUnread.indexOf("ap.ssid") >= 0 ? "unknown" : ""
                                enabled: page.wifiApStatic
                                fieldName: "AP-static SSID"
                                rule: InputCheck.wifiSsidRule
                                holds: InputCheck.isWifiSsid(text)
                            }
                            Label14 { text: "AP-static PSK:"; width: 130 }
                            CheckedField {
                                id: apPskField
                                objectName: "apPskField"
                                placeholderText: page.wifiUnread.indexOf("ap.psk") >= 0 ? "unknown" : ""
                                echoMode: TextInput.Password
                                enabled: page.wifiApStatic
                                fieldName: "AP-static PSK"
                                rule: InputCheck.wifiKeyRule
                                holds: InputCheck.isWifiKey(text)
                            }
                            Label14 { text: "AP-static IP:"; width: 130 }
                            CheckedField {
                                id: apAddressField
                                objectName: "apAddressField"
                                placeholderText: page.wifiUnread.indexOf("static.address") >= 0 ? "unknown" : ""
                                enabled: page.wifiApStatic
                                fieldName: "AP-static IP"
                                rule: InputCheck.interfaceAddressRule
                                holds: InputCheck.isInterfaceAddress(text)
                            }
                            Label14 { text: "AP-static Netmask:"; width: 130 }
                            CheckedField {
                                id: apNetmaskField
                                objectName: "apNetmaskField"
                                placeholderText: page.wifiUnread.indexOf("static.netmask") >= 0 ? "unknown" : ""
                                enabled: page.wifiApStatic
                                fieldName: "AP-static Netmask"
                                rule: InputCheck.interfaceNetmaskRule
                                holds: InputCheck.isInterfaceNetmask(text)
                            }
                            Label14 { text: "Scanned WiFis: "; width: 130 }
                            UprightComboBox {
                                id: scannedWifiCombo
                                objectName: "scannedWifiCombo"
                                width: 150
                                height: 26
                                font.family: "Arial"
                                font.pixelSize: 14
                                model: [""]
                                onActivated: {
                                    // Every choice starts without a key: a key
                                    // belongs to the network it was typed for.
                                    page.scannedPsk = ""
                                    page.pskLabel = "PSK: "
                                    pskDialogField.text = ""
                                    page.scanMessage = currentIndex > 0 && !page.scannedNameUsable()
                                            ? page.scannedNameProblem() : ""
                                    if (currentIndex > 0 && page.scannedNameUsable())
                                        pskDialogOpener.restart()
                                    else
                                        pskDialogOpener.stop()
                                }
                                // The key is asked for once the choice rests:
                                // arrow keys stepping through the entries do
                                // not open a dialog at each step.
                                Timer {
                                    id: pskDialogOpener
                                    interval: 150
                                    onTriggered: if (scannedWifiCombo.currentIndex > 0 && page.scannedNameUsable()) pskDialog.open()
                                }
                            }
                        }
                        Row {
                            spacing: 12
                            Label14 {
                                objectName: "pskLabel"
                                text: page.pskLabel
                            }
                            Label14 {
                                objectName: "scanMessage"
                                // A name refused for adding is said with its rule: two lines at most.
                                width: 260
                                height: Math.max(26, implicitHeight)
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                text: page.scanBusy ? "Scanning ..." : page.scanMessage
                                color: page.scanBusy ? "black" : "#d00000"
                            }
                        }
                        Row {
                            spacing: 6
                            SmallRadio {
                                id: addKnownWifi
                                objectName: "addKnownWifi"
                                text: "Add"
                                autoExclusive: false
                                onClicked: {
                                    page.knownWifiAction = checked ? 1 : 0
                                    deleteKnownWifi.checked = false
                                }
                            }
                            SmallRadio {
                                id: deleteKnownWifi
                                objectName: "deleteKnownWifi"
                                text: "Delete"
                                autoExclusive: false
                                onClicked: {
                                    page.knownWifiAction = checked ? 2 : 0
                                    addKnownWifi.checked = false
                                }
                            }
                            Button {
                                objectName: "scanButton"
                                width: 50
                                height: 20
                                anchors.verticalCenter: parent.verticalCenter
                                text: "SCAN"
                                font.family: "Arial"
                                font.pixelSize: 11
                                padding: 0
                                // One scan at a time: the device answers one.
                                enabled: !page.scanBusy
                                onClicked: {
                                    page.scanBusy = true
                                    page.scanMessage = ""
                                    network_connection.getScannedWiFis(page.device)
                                }
                            }
                            BusyIndicator {
                                objectName: "scanBusy"
                                width: 26
                                height: 26
                                anchors.verticalCenter: parent.verticalCenter
                                running: page.scanBusy
                            }
                        }
                        Row {
                            spacing: 10
                            PageButton {
                                objectName: "applyWifiButton"
                                text: "APPLY NEW CONFIGURATION"
                                onClicked: {
                                    if (!page.wifiInputUsable())
                                        return
                                    page.wifiBusy = true
                                    // Add names an entry of the scanned list,
                                    // Delete one of the known list.
                                    var chosen = page.knownWifiAction === 2 ? page.knownWifiIndex + 1
                                                                            : scannedWifiCombo.currentIndex
                                    network_connection.applyWiFiConfiguration(page.device, page.wifiProfileIndex,
                                        apSsidField.text, apPskField.text, apAddressField.text, apNetmaskField.text,
                                        chosen, page.scannedPsk, page.knownWifiAction)
                                }
                            }
                            BusyIndicator {
                                objectName: "wifiBusy"
                                width: 30
                                height: 30
                                running: page.wifiBusy
                            }
                        }
                        HintText {
                            objectName: "wifiHint"
                            width: 320
                            text: page.firstHint([apSsidField, apPskField, apAddressField, apNetmaskField])
                        }
                    }

                    Column {
                        spacing: 4
                        Label14 { text: "Known WiFis:"; font.bold: true }
                        // A click chooses the known network that Delete removes.
                        Rectangle {
                            width: 200
                            height: 160
                            color: "#f4f4f4"
                            border.color: "#d7d7d7"
                            ListView {
                                id: knownWifiList
                                objectName: "knownWifiList"
                                anchors.fill: parent
                                anchors.margins: 2
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: page.knownWifis
                                ScrollBar.vertical: ScrollBar {}
                                delegate: Rectangle {
                                    objectName: "knownWifi" + index
                                    width: knownWifiList.width
                                    height: 24
                                    color: index === page.knownWifiIndex ? "#c9dcf3" : "transparent"
                                    Label14 {
                                        x: 4
                                        width: parent.width - 8
                                        height: parent.height
                                        text: modelData
                                        elide: Text.ElideRight
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: page.knownWifiIndex = index
                                    }
                                }
                            }
                        }
                        Text {
                            text: "*Maximum of 10 SSIDs definable"
                            font.family: "Arial"
                            font.pixelSize: 12
                            font.italic: true
                        }
                    }
                }
            }

            // ---- Ethernet ----
            Item {
                id: ethSection
                objectName: "ethSection"
                width: parent.width
                // Taller only while it names keys that could not be read.
                height: Math.max(250, ethContents.y + ethContents.height + 15)
                Headline { id: ethHeadline; text: "Ethernet-Settings:" }
                NotOffered {
                    objectName: "ethNotOffered"
                    x: 15
                    y: ethHeadline.y + ethHeadline.height + 20
                    width: parent.width - 30
                    visible: page.sectionsMarked && !page.networkOffered
                    text: page.networkReadFailure !== ""
                          ? page.networkReadFailure + " Leave the page and come back to read them again."
                          : "The software of this device does not offer its Ethernet settings here: "
                            + "they stay as they are. Update the device to change them with this wizard."
                }
                Row {
                    id: ethContents
                    x: 15
                    y: ethHeadline.y + ethHeadline.height + 20
                    spacing: 40
                    visible: page.sectionsMarked && page.networkOffered

                    Column {
                        spacing: 4
                        Label14 { text: "Ethernet Information:"; font.bold: true }
                        Grid {
                            columns: 2
                            rowSpacing: 4
                            columnSpacing: 6
                            Label14 { text: "Profile: " }
                            Label14 { id: ethProfileText; objectName: "ethProfileText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Current Address: " }
                            Label14 { id: ethAddressText; objectName: "ethAddressText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Current Netmask: " }
                            Label14 { id: ethNetmaskText; objectName: "ethNetmaskText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                            Label14 { text: "Local Address (IPv6): " }
                            Label14 { id: ethLinkLocalText; objectName: "ethLinkLocalText"; width: 150; text: "N/A"; elide: Text.ElideRight }
                        }
                        HintText {
                            objectName: "ethReadProblem"
                            width: 300
                            maximumLineCount: 8
                            elide: Text.ElideRight
                            text: page.ethReadProblem
                        }
                    }

                    Column {
                        spacing: 4
                        Label14 { text: "Ethernet Configuration:"; font.bold: true }
                        Row {
                            spacing: 12
                            Label14 { text: "Profile: " }
                            ButtonGroup { id: ethProfileGroup }
                            SmallRadio {
                                id: ethProfileOff
                                objectName: "ethProfileOff"
                                text: "OFF"
                                ButtonGroup.group: ethProfileGroup
                                onClicked: { page.ethProfileIndex = 0; page.ethStatic = false }
                            }
                            SmallRadio {
                                id: ethProfileDhcp
                                objectName: "ethProfileDhcp"
                                text: "DHCP"
                                ButtonGroup.group: ethProfileGroup
                                onClicked: { page.ethProfileIndex = 1; page.ethStatic = false }
                            }
                            SmallRadio {
                                id: ethProfileStatic
                                objectName: "ethProfileStatic"
                                text: "STATIC"
                                ButtonGroup.group: ethProfileGroup
                                onClicked: { page.ethProfileIndex = 2; page.ethStatic = true }
                            }
                        }
                        Grid {
                            columns: 2
                            rowSpacing: 4
                            columnSpacing: 6
                            Label14 { text: "Static IP:"; width: 130 }
                            CheckedField {
                                id: ethStaticAddressField
                                objectName: "ethStaticAddressField"
                                placeholderText: page.ethUnread.indexOf("static.address") >= 0 ? "unknown" : ""
                                enabled: page.ethStatic
                                fieldName: "Static IP"
                                rule: InputCheck.interfaceAddressRule
                                holds: InputCheck.isInterfaceAddress(text)
                            }
                            Label14 { text: "Static Netmask:"; width: 130 }
                            CheckedField {
                                id: ethStaticNetmaskField
                                objectName: "ethStaticNetmaskField"
                                placeholderText: page.ethUnread.indexOf("static.netmask") >= 0 ? "unknown" : ""
                                enabled: page.ethStatic
                                fieldName: "Static Netmask"
                                rule: InputCheck.interfaceNetmaskRule
                                holds: InputCheck.isInterfaceNetmask(text)
                            }
                        }
                        Row {
                            spacing: 10
                            PageButton {
                                objectName: "applyEthButton"
                                text: "APPLY NEW CONFIGURATION"
                                onClicked: {
                                    if (!page.ethInputUsable())
                                        return
                                    page.ethBusy = true
                                    network_connection.applyEthConfiguration(page.device, page.ethProfileIndex,
                                        ethStaticAddressField.text, ethStaticNetmaskField.text)
                                }
                            }
                            BusyIndicator {
                                objectName: "ethBusy"
                                width: 30
                                height: 30
                                running: page.ethBusy
                            }
                        }
                        HintText {
                            objectName: "ethHint"
                            width: 320
                            text: page.firstHint([ethStaticAddressField, ethStaticNetmaskField])
                        }
                    }
                }
            }

            // ---- CAN (module only) ----
            Loader {
                id: canLoader
                width: parent.width
                active: page.showCanSection
                sourceComponent: CanSettingsSection {
                    objectName: "canSection"
                    width: canLoader.width
                    height: 700
                    network: network_connection
                    offsetEnabled: page.navigationEnabled && page.buttonsEnabled
                    visible: page.sectionsMarked
                }
            }
        }
    }

    // PSK of a scanned network, asked for when the user picks one. The popup
    // overlay is turned by 90 degrees (landscape content orientation): title,
    // field and button sit in one panel turned back by -90 degrees, and the
    // dialog's width and height are the panel's height and width.
    Dialog {
        id: pskDialog
        objectName: "pskDialog"
        readonly property string heading: "Enter your password"
        // Ok or Return with a key its rule refuses: the dialog stays, with
        // the rule said, so the key is mended where it was typed.
        property bool keyRefused: false
        function acceptKey() {
            if (!InputCheck.isWifiKey(pskDialogField.text)) {
                keyRefused = true
                pskDialogField.forceActiveFocus()
                return
            }
            accept()
        }
        modal: true
        anchors.centerIn: parent
        padding: 14
        // The dimmer would cover the turned overlay only, not the window.
        dim: false
        width: pskPanel.implicitHeight + leftPadding + rightPadding
        height: pskPanel.implicitWidth + topPadding + bottomPadding
        Column {
            id: pskPanel
            anchors.centerIn: parent
            rotation: -90
            spacing: 10
            Label14 { text: pskDialog.heading; font.bold: true }
            Row {
                spacing: 10
                Label14 { text: "Enter PSK:" }
                CheckedField {
                    id: pskDialogField
                    objectName: "pskDialogField"
                    echoMode: TextInput.Password
                    fieldName: "PSK"
                    rule: InputCheck.wifiKeyRule
                    // Empty is not marked until Ok was tried with it.
                    holds: text === "" ? !pskDialog.keyRefused : InputCheck.isWifiKey(text)
                    onTextChanged: pskDialog.keyRefused = false
                    // Return accepts, as Ok does.
                    onAccepted: pskDialog.acceptKey()
                }
            }
            HintText {
                objectName: "pskDialogHint"
                width: 250
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
                text: pskDialogField.valid ? "" : "A WiFi key has " + InputCheck.wifiKeyRule + "."
                visible: text !== ""
            }
            Button {
                objectName: "pskOkButton"
                anchors.right: parent.right
                text: "Ok"
                onClicked: pskDialog.acceptKey()
            }
        }
        onOpened: {
            keyRefused = false
            pskDialogField.forceActiveFocus()
        }
        // Closed without Ok (Escape, a press outside): no key and no network.
        onRejected: {
            pskDialogField.text = ""
            page.scannedPsk = ""
            page.pskLabel = "PSK: "
            scannedWifiCombo.currentIndex = 0
        }
        onAccepted: {
            page.scannedPsk = pskDialogField.text
            pskDialogField.text = ""
            // Shown masked, and with a fixed length so the key's length stays private too.
            page.pskLabel = "PSK: " + (page.scannedPsk.length > 0 ? "********" : "")
        }
    }
}
