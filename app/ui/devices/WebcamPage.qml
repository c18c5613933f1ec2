pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The Webcam tab: who watches this computer, the nearby computers and this one as cards, the filter,
// and the hidden section. Pulling the list down past its top asks the network again; its spinner
// stays until that scan has ended.
Item {
    id: page

    // The list is a centred column at most 500 wide in a wide window or a tab of card width, else it
    // spans the tab.
    readonly property bool column: !HomeShell.narrow || width >= Theme.metrics.cardStyleMinWidth
    readonly property real columnWidth: column ? Math.min(Theme.metrics.contentMaxWidth, width) : width - 24
    readonly property var status: WebcamTab.sessionStatus
    readonly property var thisDevice: WebcamTab.thisDeviceCard
    readonly property var easeOut: Theme.metrics.easeOut

    // A part of the page made the first time it shows and kept from then on; it takes its content's
    // size.
    component MadeWhenShown: Item {
        id: holder

        property Component content: null
        property Item built: null

        function build() {
            if (holder.built !== null || !holder.visible)
                return;
            holder.built = holder.content.createObject(holder, {
                width: Qt.binding(() => holder.width),
                height: Qt.binding(() => holder.height)
            });
            if (holder.built === null)
                console.error("A part of the Webcam tab could not be made:", holder.content.errorString());
        }

        implicitWidth: holder.built ? holder.built.implicitWidth : 0
        implicitHeight: holder.built ? holder.built.implicitHeight : 0
        onVisibleChanged: build()
        Component.onCompleted: build()
    }

    // How far the list must be pulled down to refresh.
    readonly property real pullDistance: 64

    function detailsOf(card) {
        return [card.model, card.ip].filter(detail => detail && detail.length > 0);
    }

    // A part of the page from its own file of this module, made the first time it is wanted: the first
    // frame waits neither for it nor for the controls that only it uses.
    function madeFromFile(name, parent) {
        const component = Qt.createComponent("qrc:/qt-project.org/imports/Vistaro/DevicePages/" + name + ".qml");
        const made = component.createObject(parent);
        if (made === null)
            console.error("A part of the Webcam tab could not be made:", component.errorString());
        return made;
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
                WebcamTab.pullRefresh();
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

                        Icon {
                            name: page.status.recording ? "fiber_manual_record" : (page.status.active ? "visibility" : "info")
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
                ScanButton {
                    scanning: WebcamTab.scanning
                    onClicked: WebcamTab.refresh()
                }
                ToolButton {
                    id: filterButton

                    // The filter menu, made from its file the first time it opens.
                    property var menu: null

                    objectName: "filterButton"
                    onClicked: {
                        if (filterButton.menu === null)
                            filterButton.menu = page.madeFromFile("FilterMenu", filterButton);
                        filterButton.menu?.open();
                    }
                    contentItem: Icon {
                        name: "filter_list"
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: I18n.tr.text("webcamTab.filterDevices")
                    Accessible.name: ToolTip.text
                }
            }

            // The skeleton while nothing is listed or a scan runs; it shimmers while scanning. It comes
            // and goes by fading and growing or shrinking from the top when cards were listed before and
            // still are, otherwise at once.
            Item {
                id: slot
                objectName: "devicePlaceholderSlot"

                // 0 hidden, 1 shown; set by follow(), never bound, so that a change can be animated.
                property real reveal: 0

                function follow() {
                    const target = WebcamTab.placeholderShown ? 1 : 0;
                    if (WebcamTab.placeholderAnimated) {
                        switchAnimation.to = target;
                        switchAnimation.restart();
                    } else {
                        switchAnimation.stop();
                        slot.reveal = target;
                    }
                }

                Layout.fillWidth: true
                implicitHeight: 88 * reveal
                visible: reveal > 0
                clip: true

                NumberAnimation {
                    id: switchAnimation
                    target: slot
                    property: "reveal"
                    duration: Theme.metrics.placeholderSwitch
                }
                Connections {
                    target: WebcamTab
                    function onRowsChanged() {
                        slot.follow();
                    }
                }
                Component.onCompleted: reveal = WebcamTab.placeholderShown ? 1 : 0

                Rectangle {
                    objectName: "devicePlaceholder"
                    width: parent.width
                    height: 88
                    opacity: slot.reveal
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
            }

            Repeater {
                model: WebcamTab.visibleCards

                DeviceCard {
                    required property var cardData
                    objectName: "deviceCard_" + cardData.fingerprint
                    Layout.fillWidth: true
                    deviceType: cardData.deviceType
                    title: cardData.title
                    details: page.detailsOf(cardData)
                    cardColor: cardData.paired ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                    tappable: true
                    pairing: cardData.fingerprint === WebcamTab.pairingFingerprint
                    onClicked: WebcamTab.openDevice(cardData.fingerprint)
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
                contentItem: Icon {
                    name: WebcamTab.showHidden ? "expand_less" : "expand_more"
                }
                ToolTip.visible: hovered
                ToolTip.text: WebcamTab.showHidden ? I18n.tr.text("webcamTab.showLess") : I18n.tr.text("webcamTab.showMore")
                Accessible.name: ToolTip.text
                onClicked: {
                    WebcamTab.toggleShowHidden();
                    if (WebcamTab.showHidden)
                        scrollDelay.restart();
                }
            }

            // The hidden section, made the first time it shows and kept from then on.
            MadeWhenShown {
                objectName: "hiddenSection"
                Layout.fillWidth: true
                visible: opacity > 0
                opacity: WebcamTab.showHidden ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.metrics.hiddenSectionFade
                    }
                }

                content: ColumnLayout {
                    spacing: 8

                    Repeater {
                        model: WebcamTab.hiddenCards

                        DeviceCard {
                            required property var cardData
                            Layout.fillWidth: true
                            deviceType: cardData.deviceType
                            title: cardData.title
                            details: page.detailsOf(cardData)
                            cardColor: cardData.paired ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerHigh
                            tappable: true
                            pairing: cardData.fingerprint === WebcamTab.pairingFingerprint
                            onClicked: WebcamTab.openDevice(cardData.fingerprint)
                        }
                    }
                    DeviceCard {
                        objectName: "hiddenThisDeviceCard"
                        Layout.fillWidth: true
                        visible: !WebcamTab.thisDeviceVisible
                        opacity: Theme.metrics.hiddenCardOpacity
                        deviceType: page.thisDevice.deviceType
                        title: page.thisDevice.title
                        details: [page.thisDevice.model, page.thisDevice.alias]
                        tappable: true
                        onClicked: WebcamTab.openThisDevice()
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

    // The pull-to-refresh spinner: it follows the list while it is pulled down and stays at the top
    // until the scan that the pull started has ended. It is made the first time it shows, and kept.
    MadeWhenShown {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(WebcamTab.refreshing ? 8 : -height, -list.contentY - height - 8)
        width: 32
        height: 32
        visible: list.contentY < -8 || WebcamTab.refreshing

        content: BusyIndicator {
            objectName: "refreshSpinner"
            running: visible
        }
    }
}
