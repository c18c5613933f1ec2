pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The welcome tour: a title, three feature cards paged through, a language picker and the button
// that ends the tour (finishRequested; the host decides what ending means).
Page {
    id: page

    property bool finishing: false
    // The card shown; the pager reports a new one once it has settled there.
    property int currentPage: 0
    readonly property bool lastPage: currentPage === features.length - 1

    signal finishRequested

    readonly property var features: [
        {
            icon: "videocam",
            title: I18n.tr.text("welcome.features.watchLive.title"),
            text: I18n.tr.text("welcome.features.watchLive.text")
        },
        {
            icon: "devices",
            title: I18n.tr.text("welcome.features.pairOnce.title"),
            text: I18n.tr.text("welcome.features.pairOnce.text")
        },
        {
            icon: "photo_library",
            title: I18n.tr.text("welcome.features.photosVideos.title"),
            text: I18n.tr.text("welcome.features.photosVideos.text")
        }
    ]
    readonly property var languages: I18n.languages
    readonly property int languageIndex: languages.findIndex(language => language.tag === Welcome.languageTag)
    readonly property real columnWidth: Math.min(Theme.metrics.contentMaxWidth, width)
    readonly property real cardWidth: columnWidth * 0.88
    readonly property var pageCurve: Theme.metrics.emphasized
    // Every card is as tall as the tallest one at the current width.
    readonly property real cardHeight: {
        let tallest = 0;
        for (let i = 0; i < measures.count; ++i) {
            const measure = measures.itemAt(i);
            if (measure)
                tallest = Math.max(tallest, measure.implicitHeight);
        }
        return Math.ceil(tallest + 2 * 20 + 16);
    }

    // Turns to another card; with `toEnd` the body also scrolls to its end. Ignored while a turn runs.
    function goToPage(index, toEnd) {
        if (turning.running || index < 0 || index >= features.length || index === pager.currentIndex)
            return;
        turning.restart();
        currentPage = index;
        pager.currentIndex = index;
        if (toEnd && Math.abs(body.contentY - (body.contentHeight - body.height)) >= 1) {
            bodyToEnd.to = Math.max(0, body.contentHeight - body.height);
            bodyToEnd.restart();
        }
    }

    function finish() {
        if (!finishing)
            finishRequested();
    }

    Component.onCompleted: Welcome.loadLanguageNames()
    onCardWidthChanged: pager.keepPage()

    background: Rectangle {
        color: Theme.colors.surface
    }

    // Runs while a turn asked for by the page moves the cards; further turns wait for it.
    Timer {
        id: turning
        interval: Theme.metrics.welcomePageChange
    }
    NumberAnimation {
        id: bodyToEnd
        target: body
        property: "contentY"
        duration: Theme.metrics.welcomePageChange
        easing.type: Easing.BezierSpline
        easing.bezierCurve: page.pageCurve
    }

    header: ToolBar {
        Material.background: "transparent"
        Material.foreground: Theme.colors.onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4

            ComboBox {
                id: languagePicker
                objectName: "languagePicker"
                Layout.preferredWidth: 240
                model: page.languages
                textRole: "label"
                valueRole: "tag"
                currentIndex: page.languageIndex
                displayText: {
                    const entry = page.languages[page.languageIndex];
                    return entry ? entry.label + "  " + (entry.name || entry.tag) : Welcome.languageTag;
                }
                onActivated: index => Welcome.setLanguage(page.languages[index].tag)
                ToolTip.visible: hovered && !popup.visible
                ToolTip.text: I18n.tr.text("settings.language")

                delegate: ItemDelegate {
                    id: languageEntry

                    required property var modelData
                    required property int index

                    width: languagePicker.width
                    highlighted: languagePicker.highlightedIndex === languageEntry.index

                    contentItem: RowLayout {
                        spacing: 12

                        Rectangle {
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 22
                            radius: 5
                            color: Theme.colors.primary

                            Label {
                                anchors.centerIn: parent
                                text: languageEntry.modelData.label
                                color: Theme.colors.onPrimary
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: languageEntry.modelData.name || languageEntry.modelData.tag
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            CloseIconButton {
                objectName: "welcomeClose"
                callback: page.finishing ? null : () => page.finish()
            }
        }
    }

    // The cards' texts laid out at the cards' inner width, to size the pager by the tallest.
    Repeater {
        id: measures
        model: page.features

        ColumnLayout {
            id: measure

            required property var modelData

            visible: false
            width: page.cardWidth - 2 * 8 - 2 * 20
            spacing: 12

            Item {
                Layout.preferredHeight: 56 + 4
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: measure.modelData.title
                font.pixelSize: 20
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                lineHeight: 1.45
                text: measure.modelData.text
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: Math.max(height, content.implicitHeight + bottomBar.height + 16)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // The wheel turns the cards while the pointer is over them, or whenever the body cannot
        // scroll; otherwise it scrolls the body.
        WheelHandler {
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            enabled: pagerHover.hovered || body.contentHeight <= body.height
            onWheel: event => {
                const delta = Math.abs(event.angleDelta.y) >= Math.abs(event.angleDelta.x) ? event.angleDelta.y
                                                                                           : event.angleDelta.x;
                if (delta === 0)
                    return;
                const target = page.currentPage + (delta < 0 ? 1 : -1);
                if (target >= 0 && target < page.features.length)
                    page.goToPage(target, false);
            }
        }

        ColumnLayout {
            id: content
            width: body.width
            height: Math.max(implicitHeight, body.height - bottomBar.height - 16)
            spacing: 16

            Item {
                Layout.fillHeight: true
            }
            Label {
                objectName: "welcomeTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: page.columnWidth - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: I18n.tr.text("welcome.title")
                font.pixelSize: 28
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: page.columnWidth - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: I18n.tr.text("welcome.subtitle")
                color: Theme.colors.onSurfaceVariant
            }
            Item {
                Layout.fillHeight: true
            }
            ListView {
                id: pager
                objectName: "welcomePager"
                Layout.fillWidth: true
                Layout.preferredHeight: page.cardHeight
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: (width - page.cardWidth) / 2
                preferredHighlightEnd: preferredHighlightBegin + page.cardWidth
                highlightMoveDuration: Theme.metrics.welcomePageChange
                boundsBehavior: Flickable.StopAtBounds
                model: page.features

                // A drag or a wheel turn settles on a card; a new width keeps the card shown.
                onMovementEnded: page.currentPage = currentIndex
                onWidthChanged: keepPage()
                Component.onCompleted: keepPage()

                function keepPage() {
                    currentIndex = page.currentPage;
                    positionViewAtIndex(page.currentPage, ListView.Center);
                }

                HoverHandler {
                    id: pagerHover
                }

                delegate: Item {
                    id: card

                    required property var modelData

                    width: page.cardWidth
                    height: pager.height

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 8
                        radius: 24
                        color: Theme.colors.surfaceContainerHigh

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 20
                            spacing: 12

                            Rectangle {
                                Layout.preferredWidth: 56
                                Layout.preferredHeight: 56
                                Layout.bottomMargin: 4
                                radius: 16
                                color: Theme.colors.primaryContainer

                                Icon {
                                    anchors.centerIn: parent
                                    name: card.modelData.icon
                                    size: 32
                                    color: Theme.colors.onPrimaryContainer
                                }
                            }
                            Item {
                                Layout.fillHeight: true
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: card.modelData.title
                                font.pixelSize: 20
                                font.bold: true
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                lineHeight: 1.45
                                text: card.modelData.text
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                    }
                }
            }
            Row {
                objectName: "pageIndicator"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8

                Repeater {
                    model: page.features.length

                    Rectangle {
                        id: dot

                        required property int index

                        width: dot.index === page.currentPage ? 24 : 8
                        height: 8
                        radius: 4
                        color: dot.index === page.currentPage ? Theme.colors.primary : Theme.colors.outlineVariant

                        Behavior on width {
                            NumberAnimation {
                                duration: Theme.metrics.indicatorChange
                            }
                        }
                        Behavior on color {
                            ColorAnimation {
                                duration: Theme.metrics.indicatorChange
                            }
                        }
                    }
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }

    // The bottom button on a band that fades from the page colour to nothing.
    Rectangle {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 96
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "transparent"
            }
            GradientStop {
                position: 0.35
                color: Theme.colors.surface
            }
        }

        Button {
            id: mainButton
            objectName: page.lastPage ? "welcome_get_started" : "welcome_next_page"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 10
            width: page.columnWidth - 48
            height: 56
            enabled: !(page.finishing && page.lastPage)
            text: page.lastPage ? I18n.tr.text("welcome.getStarted") : I18n.tr.text("common.next")
            onClicked: {
                if (page.lastPage)
                    page.finish();
                else
                    page.goToPage(page.currentPage + 1, true);
            }
            background: Rectangle {
                radius: height / 2
                color: mainButton.enabled ? (mainButton.down ? Qt.darker(Theme.colors.primary, 1.15) : Theme.colors.primary)
                                          : Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g,
                                                    Theme.colors.onSurface.b, 0.12)
            }
            contentItem: Item {
                implicitHeight: 24

                Label {
                    anchors.centerIn: parent
                    visible: !page.finishing
                    text: mainButton.text
                    font: mainButton.font
                    color: mainButton.enabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                    Behavior on text {
                        SequentialAnimation {
                            NumberAnimation {
                                target: mainButton.contentItem
                                property: "opacity"
                                to: 0
                                duration: Theme.metrics.indicatorChange / 2
                            }
                            PropertyAction {}
                            NumberAnimation {
                                target: mainButton.contentItem
                                property: "opacity"
                                to: 1
                                duration: Theme.metrics.indicatorChange / 2
                            }
                        }
                    }
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    visible: page.finishing
                    running: visible
                    Material.accent: Theme.colors.onPrimary
                }
            }
        }
    }
}
