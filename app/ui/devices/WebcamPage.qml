pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Models
import Vistaro.Theme

// The Webcam tab: who watches this computer, the nearby computers and this one as cards, the filter,
// and the hidden section. Pulling the list down past its top asks the network again.
Item {
    id: page

    // The list is a centred column in a wide window or a tab of card width, else it spans the tab.
    readonly property bool column: !HomeShell.narrow || width >= Theme.metrics.cardStyleMinWidth
    readonly property real columnWidth: column ? Math.min(Theme.metrics.contentMaxWidth, width - 32) : width - 24
    readonly property var status: WebcamTab.sessionStatus
    readonly property var thisDevice: WebcamTab.thisDeviceCard
    readonly property var easeOut: Theme.metrics.easeOut

    // How far the list must be pulled down to refresh.
    readonly property real pullDistance: 64

    function detailsOf(card) {
        return [card.model, card.ip].filter(detail => detail && detail.length > 0);
    }

    Flickable {
        id: list
        objectName: "webcamList"
        anchors.fill: parent
        contentHeight: content.implicitHeight + (HomeShell.narrow ? 8 : 16)
        clip: true
        ScrollBar.vertical: ScrollBar {}

        onDragEnded: {
            if (contentY < -page.pullDistance)
                WebcamTab.refresh();
        }

        NumberAnimation {
            id: scrollToEnd
            target: list
            property: "contentY"
            duration: Theme.metrics.scrollToEnd
            easing.type: Easing.BezierSpline
            easing.bezierCurve: page.easeOut
        }
        Timer {
            id: scrollDelay
            interval: Theme.metrics.scrollToEndDelay
            onTriggered: {
                scrollToEnd.to = Math.max(0, list.contentHeight - list.height);
                scrollToEnd.restart();
            }
        }

        // The pull-to-refresh mark above the list while it is pulled down.
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -list.contentY - height - 8
            width: 32
            height: 32
            visible: list.contentY < -8
            running: visible
        }

        ColumnLayout {
            id: content
            width: page.columnWidth
            x: (page.width - width) / 2
            y: HomeShell.narrow ? 4 : 8
            spacing: 8

            // Who watches this computer's webcam, if anyone.
            Rectangle {
                objectName: "sessionStatusCard"
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 24
                radius: Theme.metrics.cardRadius
                color: page.status.active ? Theme.colors.errorContainer : Theme.colors.surfaceContainerLow

                ColumnLayout {
                    id: statusColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 4

                    RowLayout {
                        spacing: 12

                        Label {
                            text: page.status.recording ? "\u25CF" : (page.status.active ? "\u25CE" : "\u2139")
                            font.pixelSize: 22
                            color: page.status.active ? Theme.colors.onErrorContainer : Theme.colors.onSurfaceVariant
                        }
                        Label {
                            objectName: "sessionStatusText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: page.status.text
                            color: page.status.active ? Theme.colors.onErrorContainer : Theme.colors.onSurface
                        }
                    }
                    Button {
                        objectName: "endSession"
                        visible: page.status.active === true
                        Layout.alignment: Qt.AlignRight
                        flat: true
                        text: I18n.tr.text("tray.endSession")
                        Material.foreground: Theme.colors.onErrorContainer
                        onClicked: WebcamTab.endSession()
                    }
                }
            }

            // Title, refresh and filter.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4

                Label {
                    Layout.fillWidth: true
                    leftPadding: 4
                    text: I18n.tr.text("webcamTab.nearbyDevices")
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                }
                ToolButton {
                    objectName: "scanButton"
                    text: WebcamTab.scanning ? "" : "\u27F3"
                    font.pixelSize: 20
                    onClicked: WebcamTab.refresh()
                    ToolTip.visible: hovered
                    ToolTip.text: I18n.tr.text("webcamTab.refresh")

                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        running: WebcamTab.scanning
                        visible: running
                    }
                }
                ToolButton {
                    id: filterButton
                    objectName: "filterButton"
                    onClicked: filterMenu.open()

                    // A funnel of three bars.
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24

                        Column {
                            anchors.centerIn: parent
                            spacing: 4

                            Repeater {
                                model: [18, 12, 6]

                                Rectangle {
                                    required property int modelData
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: modelData
                                    height: 2
                                    radius: 1
                                    color: filterButton.Material.foreground
                                }
                            }
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: I18n.tr.text("webcamTab.filterDevices")

                    // Ticking a type keeps the menu open, so several types are set in one go.
                    Menu {
                        id: filterMenu
                        objectName: "filterMenu"
                        x: I18n.rightToLeft ? 0 : filterButton.width - width
                        y: filterButton.height
                        // The menu lies in the window's overlay: it takes the view's theme itself.
                        Material.theme: filterButton.Material.theme
                        Material.accent: filterButton.Material.accent
                        // Wide enough for the longest type's name ("Questo dispositivo") beside its box.
                        background: Rectangle {
                            implicitWidth: 240
                            radius: 4
                            color: Theme.colors.surfaceContainer
                            border.width: 1
                            border.color: Theme.colors.outlineVariant
                        }

                        Repeater {
                            model: WebcamTab.filterEntries

                            ColumnLayout {
                                id: entry

                                required property var modelData

                                width: filterMenu.availableWidth
                                spacing: 0
                                LayoutMirroring.enabled: I18n.rightToLeft
                                LayoutMirroring.childrenInherit: true

                                MenuSeparator {
                                    Layout.fillWidth: true
                                    visible: entry.modelData.type === "thisDevice"
                                }
                                CheckDelegate {
                                    objectName: "filter_" + entry.modelData.type
                                    Layout.fillWidth: true
                                    text: entry.modelData.label
                                    checked: entry.modelData.shown
                                    onClicked: WebcamTab.setTypeShown(entry.modelData.type, !entry.modelData.shown)
                                }
                            }
                        }
                    }
                }
            }

            // The skeleton while nothing is listed or a scan runs; it shimmers while scanning.
            Rectangle {
                objectName: "devicePlaceholder"
                Layout.fillWidth: true
                visible: WebcamTab.placeholderShown
                implicitHeight: 88
                radius: Theme.metrics.cardRadius
                color: Theme.colors.surfaceContainer
                clip: true

                Rectangle {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    y: 24
                    width: 40
                    height: 40
                    radius: 8
                    color: Theme.colors.surfaceContainerHighest
                }
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 72
                    y: 22
                    spacing: 8

                    Rectangle {
                        width: 150
                        height: 18
                        radius: 6
                        color: Theme.colors.surfaceContainerHighest
                    }
                    Row {
                        spacing: 8

                        Rectangle {
                            width: 70
                            height: 14
                            radius: 5
                            color: Theme.colors.surfaceContainerHighest
                        }
                        Rectangle {
                            width: 90
                            height: 14
                            radius: 5
                            color: Theme.colors.surfaceContainerHighest
                        }
                    }
                }
                Rectangle {
                    width: 80
                    height: parent.height * 2
                    y: -parent.height / 2
                    rotation: 20
                    visible: WebcamTab.scanning
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop {
                            position: 0
                            color: "transparent"
                        }
                        GradientStop {
                            position: 0.5
                            color: Qt.rgba(1, 1, 1, Theme.dark ? 0.08 : 0.35)
                        }
                        GradientStop {
                            position: 1
                            color: "transparent"
                        }
                    }
                    NumberAnimation on x {
                        running: WebcamTab.scanning
                        loops: Animation.Infinite
                        from: -100
                        to: page.columnWidth + 100
                        duration: Theme.metrics.shimmerPeriod
                    }
                }
            }

            Repeater {
                model: WebcamTab.visibleCards

                DeviceCard {
                    required property var modelData
                    Layout.fillWidth: true
                    deviceType: modelData.deviceType
                    title: modelData.title
                    details: page.detailsOf(modelData)
                    cardColor: modelData.paired ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                    tappable: true
                    pairing: modelData.fingerprint === WebcamTab.pairingFingerprint
                    onClicked: WebcamTab.openDevice(modelData.fingerprint)
                }
            }

            DeviceCard {
                objectName: "thisDeviceCard"
                Layout.fillWidth: true
                visible: WebcamTab.thisDeviceVisible
                deviceType: page.thisDevice.deviceType
                title: page.thisDevice.title
                details: [page.thisDevice.model, page.thisDevice.alias]
                tappable: true
                onClicked: WebcamTab.openThisDevice()
            }

            ToolButton {
                objectName: "showMoreToggle"
                Layout.alignment: Qt.AlignHCenter
                text: WebcamTab.showHidden ? "\u25B4" : "\u25BE"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: WebcamTab.showHidden ? I18n.tr.text("webcamTab.showLess") : I18n.tr.text("webcamTab.showMore")
                onClicked: {
                    WebcamTab.toggleShowHidden();
                    if (WebcamTab.showHidden)
                        scrollDelay.restart();
                }
            }

            ColumnLayout {
                objectName: "hiddenSection"
                Layout.fillWidth: true
                visible: opacity > 0
                opacity: WebcamTab.showHidden ? 1 : 0
                spacing: 8

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.metrics.hiddenSectionFade
                    }
                }

                Repeater {
                    model: WebcamTab.hiddenCards

                    DeviceCard {
                        required property var modelData
                        Layout.fillWidth: true
                        deviceType: modelData.deviceType
                        title: modelData.title
                        details: page.detailsOf(modelData)
                        cardColor: modelData.paired ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                        tappable: true
                        pairing: modelData.fingerprint === WebcamTab.pairingFingerprint
                        onClicked: WebcamTab.openDevice(modelData.fingerprint)
                    }
                }
                DeviceCard {
                    Layout.fillWidth: true
                    visible: !WebcamTab.thisDeviceVisible
                    opacity: Theme.metrics.hiddenCardOpacity
                    deviceType: page.thisDevice.deviceType
                    title: page.thisDevice.title
                    details: [page.thisDevice.model, page.thisDevice.alias]
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    text: I18n.tr.text("webcamTab.desktopHostsOnly")
                    color: Theme.colors.onSurfaceVariant
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: I18n.tr.text("about.needHelp")
                    onClicked: Qt.openUrlExternally(About.guide)
                }
            }
        }
    }
}
