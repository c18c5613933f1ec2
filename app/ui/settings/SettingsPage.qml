import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// The settings screen: five cards of rows over SettingsScreen, its dialogs, and the network log and
// info page pushed over it. Inside the home shell it has no bar of its own; `standalone` gives it its
// top bar with a back button (`backRequested`). `welcomeRequested` asks the shell to show the welcome
// pages again; `namePrompt` is the one-line text prompt the device-name row opens (title and
// initialText; it completes with the typed text or nothing).
Item {
    id: page

    property bool standalone: false
    property Component namePrompt: null

    signal backRequested()
    signal welcomeRequested()

    readonly property var values: SettingsScreen.values

    function openModal(component, properties) {
        return Kit.showModal(page, component, properties);
    }

    function chooseWebcam() {
        SettingsScreen.openWebcamChoice();
    }

    function renameDevice() {
        if (!namePrompt)
            return;
        openModal(namePrompt, {
            title: I18n.tr.text("settings.deviceName"),
            initialText: values.deviceName
        }).then(text => {
            if (typeof text === "string")
                SettingsScreen.renameDevice(text);
        });
    }

    function openNetworkSettings() {
        openModal(networkDialog, { form: SettingsScreen.networkForm() });
    }

    function openLanguages() {
        openModal(languageDialog, {});
    }

    function openAccent() {
        openModal(accentDialog, {});
    }

    function openNetworkLog() {
        stack.push(networkLogPage);
    }

    Component.onCompleted: SettingsScreen.loadCameraNamesQuietly()

    Component {
        id: webcamDialog
        RadioChoiceDialog {
            title: I18n.tr.text("settings.preferredWebcam")
        }
    }

    Component {
        id: networkDialog
        NetworkSettingsDialog {}
    }

    Component {
        id: languageDialog
        LanguageDialog {}
    }

    Component {
        id: accentDialog
        AccentColorDialog {}
    }

    Component {
        id: networkLogPage
        NetworkLogInfoPage {
            onBackRequested: stack.pop() // qmllint disable unqualified
        }
    }

    Connections {
        target: SettingsScreen

        function onWebcamChoiceReady(options, selectedKey, reselectable) {
            page.openModal(webcamDialog, { options: options, selectedKey: selectedKey, reselect: reselectable })
                .then(key => {
                    if (typeof key === "string")
                        SettingsScreen.chooseWebcam(key);
                });
        }

        function onErrorRaised(text) {
            Kit.showErrorSnackBar(page, text);
        }

        function onInfoRaised(text) {
            Kit.showInfoSnackBar(page, text);
        }
    }

    Connections {
        target: LanguageChoice

        function onErrorRaised(text) {
            Kit.showErrorSnackBar(page, text);
        }
    }

    Connections {
        target: NetworkLogInfo

        function onErrorRaised(text) {
            Kit.showErrorSnackBar(page, text);
        }

        function onInfoRaised(text) {
            Kit.showInfoSnackBar(page, text);
        }
    }

    StackView {
        id: stack
        objectName: "settingsStack"
        anchors.fill: parent

        initialItem: Page {
            background: null
            // The stack sizes the page and the list follows the page's width, so the list offers no
            // width of its own: taking its implicit width would size the page by itself.
            contentWidth: 0

            header: ToolBar {
                visible: page.standalone
                height: visible ? implicitHeight : 0
                Material.elevation: 0
                // A tool bar's own text colour is the one for a primary-coloured bar; this one is clear.
                Material.foreground: Kit.colorSchemeOf(page).onSurface
                background: null

                RowLayout {
                    anchors.fill: parent

                    BackButton {
                        objectName: "backButton"
                        onClicked: page.backRequested()
                    }

                    Label {
                        objectName: "settingsTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: I18n.tr.text("settings.title")
                        font.pixelSize: 20
                    }

                    Item { implicitWidth: 48 }
                }
            }

            ScrollView {
                id: scroller
                objectName: "settingsList"
                anchors.fill: parent
                contentWidth: availableWidth

                ColumnLayout {
                    id: list
                    // The centred column at most 500 wide; inside the shell 16 more on each side, on a page of
                    // its own at least 16.
                    readonly property real margin: (scroller.availableWidth - Math.min(500, scroller.availableWidth)) / 2
                    readonly property real inset: page.standalone ? Math.max(margin, 16) : margin + 16
                    x: inset
                    width: scroller.availableWidth - 2 * inset
                    spacing: 8

                    Item { implicitHeight: page.standalone ? 8 : 0 }

                    SettingsSection {
                        objectName: "webcamSection"
                        title: I18n.tr.text("webcamTab.title")

                        SettingsRow {
                            objectName: "preferredWebcamRow"
                            label: I18n.tr.text("settings.preferredWebcam")
                            subtitle: SettingsScreen.webcamSubtitle
                            onClicked: page.chooseWebcam()
                        }

                        SettingsSwitchTile {
                            objectName: "highQualityRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.highQuality")
                            value: page.values.highQuality === true
                            onChanged: value => SettingsScreen.setSwitch("highQuality", value)
                        }

                        SettingsSwitchTile {
                            objectName: "limitPreviewRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.limitPreviewTo720p")
                            value: page.values.limitPreviewTo720p === true
                            onChanged: value => SettingsScreen.setSwitch("limitPreviewTo720p", value)
                        }

                        SettingsSwitchTile {
                            objectName: "previewMirrorRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.previewMirror")
                            value: page.values.previewMirror === true
                            onChanged: value => SettingsScreen.setSwitch("previewMirror", value)
                        }

                        SettingsSwitchTile {
                            objectName: "fullScreenRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.fullScreen")
                            value: page.values.fullScreen === true
                            onChanged: value => SettingsScreen.setSwitch("fullScreen", value)
                        }
                    }

                    SettingsSection {
                        objectName: "recordsSection"
                        title: I18n.tr.text("records.title")

                        SettingsSwitchTile {
                            objectName: "gridViewRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("records.viewMode.grid")
                            value: page.values.gridView === true
                            onChanged: value => SettingsScreen.setSwitch("gridView", value)
                        }

                        SettingsSwitchTile {
                            objectName: "filePreviewsRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.filePreviews")
                            value: page.values.filePreviews === true
                            onChanged: value => SettingsScreen.setSwitch("filePreviews", value)
                        }

                        SettingsSwitchTile {
                            objectName: "keepLocalCopiesRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.keepLocalCopies")
                            value: page.values.keepLocalCopies === true
                            onChanged: value => SettingsScreen.setSwitch("keepLocalCopies", value)
                        }
                    }

                    SettingsSection {
                        objectName: "networkSection"
                        title: I18n.tr.text("diagnostics.network")

                        SettingsRow {
                            objectName: "deviceNameRow"
                            label: I18n.tr.text("settings.deviceName")
                            subtitle: page.values.deviceName || ""
                            enabled: !SettingsScreen.restarting
                            onClicked: page.renameDevice()
                        }

                        SettingsRow {
                            objectName: "portRow"
                            label: I18n.tr.text("settings.portAndDiscovery")
                            subtitle: String(page.values.port)
                            enabled: !SettingsScreen.restarting
                            onClicked: page.openNetworkSettings()
                        }

                        SettingsSwitchTile {
                            objectName: "hideUnpairedRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.hideUnpaired")
                            value: page.values.hideUnpaired === true
                            onChanged: value => SettingsScreen.setSwitch("hideUnpaired", value)
                        }

                        SettingsSwitchTile {
                            objectName: "blockUnpairedRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.blockUnpaired")
                            value: page.values.blockUnpaired === true
                            onChanged: value => SettingsScreen.setSwitch("blockUnpaired", value)
                        }

                        SettingsRow {
                            objectName: "networkLogRow"
                            label: I18n.tr.text("settings.networkLog")
                            onClicked: page.openNetworkLog()
                        }
                    }

                    SettingsSection {
                        objectName: "colorsSection"
                        title: I18n.tr.text("settings.sectionTitles.colorsAndUi")

                        SettingsRow {
                            objectName: "languageRow"
                            label: I18n.tr.text("settings.language")
                            subtitle: LanguageChoice.subtitle
                            onClicked: page.openLanguages()
                        }

                        ThemeModeTile {
                            objectName: "themeRow"
                            mode: page.values.themeMode || "system"
                            modeName: SettingsScreen.themeModeName
                            onModeChosen: mode => SettingsScreen.setThemeMode(mode)
                            onNextRequested: SettingsScreen.cycleThemeMode()
                        }

                        SettingsRow {
                            objectName: "accentRow"
                            label: I18n.tr.text("settings.accentColor")
                            subtitle: SettingsScreen.accentSubtitle
                            onClicked: page.openAccent()

                            Rectangle {
                                objectName: "accentSwatch"
                                readonly property color ink: Kit.colorSchemeOf(page).onSurface
                                width: 48
                                height: 48
                                radius: 24
                                color: SettingsScreen.accentColor
                                border.width: 1
                                border.color: Qt.rgba(ink.r, ink.g, ink.b, 0.2)
                            }
                        }
                    }

                    SettingsSection {
                        objectName: "applicationSection"
                        title: I18n.tr.text("settings.sectionTitles.application")

                        SettingsSwitchTile {
                            objectName: "autostartRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.autostart")
                            value: page.values.autostart === true
                            onChanged: value => SettingsScreen.setSwitch("autostart", value)
                        }

                        SettingsSwitchTile {
                            objectName: "closeToTrayRow"
                            Layout.fillWidth: true
                            label: I18n.tr.text("settings.closeToTray")
                            value: page.values.closeToTray === true
                            onChanged: value => SettingsScreen.setSwitch("closeToTray", value)
                        }

                        SettingsRow {
                            objectName: "welcomeRow"
                            label: I18n.tr.text("settings.showWelcome")
                            onClicked: page.welcomeRequested()
                        }

                        SettingsRow {
                            objectName: "feedbackRow"
                            label: I18n.tr.text("about.sendFeedback")
                            onClicked: Qt.openUrlExternally(About.homepage + "/contact")
                        }

                        SettingsRow {
                            objectName: "homepageRow"
                            label: I18n.tr.text("about.homepage")
                            onClicked: Qt.openUrlExternally(About.homepage)
                        }
                    }

                    Item { implicitHeight: page.standalone ? 16 : 8 }
                }
            }
        }
    }
}
