import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Vistaro.I18n
import Vistaro.Kit

// The frame of both live screens over their view model: the normal layout (title bar, the framed
// preview, the control panel, the captures strip along the bottom) or full screen (a black,
// window-filling preview under a fading overlay). Gestures, the close button and back requests go to
// the model; once the screen has ended it takes no input.
Page {
    id: frame

    required property var model
    readonly property bool wide: width > 500
    readonly property bool fullscreen: model.fullscreen
    readonly property real stripReserve: model.stripShown ? 116 : 0
    // The confirmation dialog open for the model's question, or null.
    property var confirmAsk: null

    // The screen closed itself; code is empty when nothing is to be said.
    signal closed(string code, string message)

    function chooseWebcam() {
        const choices = model.cameraChoices;
        let selected = choices.length > 0 ? choices[0].id : "";
        for (const choice of choices) {
            if (choice.selected)
                selected = choice.id;
        }
        Kit.showModal(frame, radioDialog, {
            title: I18n.tr.text("live.selectWebcam"),
            selectedKey: selected,
            options: choices.map(choice => ({ key: choice.id, label: choice.label }))
        }).then(value => {
            if (value !== undefined && value !== selected)
                frame.model.switchWebcam(value);
        });
    }
    // Shows the model's question in one dialog: the model notifies often while it asks, and the
    // question can go away without the dialog's buttons (the session ended, another answer came).
    function followConfirm() {
        const title = model.confirmTitle;
        if (confirmAsk && confirmAsk.title === title)
            return;
        dismissConfirm();
        if (title.length === 0)
            return;
        const ask = { title: title, modal: null, dismissed: false };
        confirmAsk = ask;
        Kit.showModal(frame, confirmDialog, {
            title: title,
            message: model.confirmMessage
        }, modal => ask.modal = modal).then(value => {
            // A dismissed dialog's question is no longer the model's: its closing answers nothing.
            if (ask.dismissed)
                return;
            ask.dismissed = true;
            frame.confirmAsk = null;
            frame.model.answerConfirm(value === true);
        });
    }
    function dismissConfirm() {
        const ask = confirmAsk;
        if (!ask)
            return;
        confirmAsk = null;
        ask.dismissed = true;
        if (ask.modal)
            ask.modal.close();
    }
    function back() {
        if (fullscreen)
            model.setFullscreen(false);
        else
            model.close();
    }

    focus: true
    Keys.onEscapePressed: back()
    // The dialog lives on the window, not in this page.
    Component.onDestruction: dismissConfirm()
    Keys.onBackPressed: back()

    background: Rectangle {
        color: frame.fullscreen ? "black" : Kit.surfaceColorOf(frame)
    }

    header: ToolBar {
        visible: !frame.fullscreen
        enabled: !frame.model.ended
        Material.background: "transparent"
        // A tool bar's own text colour is the one for a primary-coloured bar; this one is clear.
        Material.foreground: Kit.colorSchemeOf(frame).onSurface
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Icon {
                name: "videocam"
                color: Kit.primaryColorOf(frame)
            }
            Label {
                objectName: "title"
                Layout.fillWidth: true
                // Next to the icon at the line's start also for a Latin name in a right-to-left layout.
                horizontalAlignment: Text.AlignLeft
                text: frame.model.title
                elide: Text.ElideRight
                font.pixelSize: 20
            }
            CloseIconButton {
                objectName: "closeButton"
                callback: () => frame.model.close()
            }
        }
    }

    // The viewed video's player, made only while the screen has a file for it.
    Loader {
        id: recordMedia
        readonly property MediaPlayer player: item ? (item as RecordMedia).player : null
        active: frame.model.playerSource.length > 0
        sourceComponent: RecordMedia {
            model: frame.model // qmllint disable unqualified
        }
    }

    Connections {
        target: frame.model
        function onPageClosed(code, message) {
            frame.closed(code, message);
        }
        function onErrorShown(message) {
            Kit.showErrorSnackBar(frame, message);
        }
        function onInfoShown(message) {
            Kit.showInfoSnackBar(frame, message);
        }
        function onWindowFullscreenRequested(on) {
            const window = frame.Window.window;
            if (window)
                window.visibility = on ? Window.FullScreen : Window.Windowed;
        }
        function onConfirmTitleChanged() {
            frame.followConfirm();
        }
    }
    Connections {
        target: frame.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged(visibility) {
            frame.model.followWindowFullscreen(visibility === Window.FullScreen);
        }
    }

    Component {
        id: confirmDialog
        ConfirmDialog {}
    }
    Component {
        id: radioDialog
        RadioChoiceDialog {}
    }

    Item {
        anchors.fill: parent
        enabled: !frame.model.ended

        // Normal layout.
        Flickable {
            anchors.fill: parent
            visible: !frame.fullscreen
            contentHeight: column.implicitHeight + 8 + frame.stripReserve + 16
            clip: true

            ColumnLayout {
                id: column
                y: 8
                x: (frame.width - width) / 2
                width: Math.min(500, frame.width) - (frame.wide ? 0 : 0)
                spacing: 16

                // Framed in a window wider than 500: rounded, with a thin border all round; otherwise
                // edge to edge, with the border at the top and the bottom only.
                Rectangle {
                    id: previewBox
                    objectName: "previewArea"

                    readonly property color borderColor: Qt.rgba(0.5, 0.5, 0.5, 0.4)

                    Layout.fillWidth: true
                    Layout.leftMargin: frame.wide ? 16 : 0
                    Layout.rightMargin: frame.wide ? 16 : 0
                    Layout.preferredHeight: width * 9 / 16
                    color: "black"
                    radius: frame.wide ? 16 : 0
                    border.width: frame.wide ? 1 : 0
                    border.color: borderColor
                    clip: true

                    Rectangle {
                        objectName: "previewTopBorder"
                        visible: !frame.wide
                        width: parent.width
                        height: 1
                        color: previewBox.borderColor
                    }
                    Rectangle {
                        objectName: "previewBottomBorder"
                        visible: !frame.wide
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: previewBox.borderColor
                    }

                    Loader {
                        anchors.fill: parent
                        anchors.topMargin: 1
                        anchors.bottomMargin: 1
                        anchors.leftMargin: frame.wide ? 1 : 0
                        anchors.rightMargin: frame.wide ? 1 : 0
                        active: !frame.fullscreen
                        sourceComponent: LivePreview {
                            model: frame.model // qmllint disable unqualified
                            media: recordMedia.player // qmllint disable unqualified
                        }
                    }
                    TapHandler {
                        onDoubleTapped: frame.model.setFullscreen(true)
                    }
                }

                LiveControls {
                    objectName: "controlPanel"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    visible: !frame.model.ended
                    model: frame.model
                    onSwitchRequested: frame.chooseWebcam()
                }
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: frame.stripReserve
            visible: !frame.fullscreen && frame.model.stripShown
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: "transparent"
                }
                GradientStop {
                    position: 0.5
                    color: Qt.rgba(Kit.surfaceColorOf(frame).r, Kit.surfaceColorOf(frame).g,
                                   Kit.surfaceColorOf(frame).b, 0.94)
                }
            }

            RecordsStrip {
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: 10
                model_: frame.model
            }
        }

        // Full-screen layout.
        Item {
            anchors.fill: parent
            visible: frame.fullscreen

            Loader {
                anchors.fill: parent
                active: frame.fullscreen
                sourceComponent: LivePreview {
                    model: frame.model // qmllint disable unqualified
                    media: recordMedia.player // qmllint disable unqualified
                }
            }
            TapHandler {
                onSingleTapped: frame.model.toggleOverlays()
                onDoubleTapped: frame.model.setFullscreen(false)
            }
            DragHandler {
                id: swipe
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                onActiveChanged: {
                    if (!active)
                        frame.model.fling(centroid.velocity.x);
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                opacity: frame.model.overlaysVisible ? 1 : 0
                enabled: frame.model.overlaysVisible
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 500
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: topBar.implicitHeight + 8
                    color: Qt.rgba(0, 0, 0, 0.54)

                    RowLayout {
                        id: topBar
                        anchors.fill: parent
                        anchors.margins: 4

                        Label {
                            objectName: "positionText"
                            visible: frame.model.positionText.length > 0
                            text: frame.model.positionText
                            color: "white"
                            elide: Text.ElideRight
                        }
                        LiveControls {
                            objectName: "overlayControls"
                            visible: frame.model.hasSession && !frame.model.ended && frame.model.positionText.length === 0
                            compact: true
                            model: frame.model
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        QuickOptions {
                            visible: !frame.model.ended
                            model: frame.model
                            onSwitchRequested: frame.chooseWebcam()
                        }
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
                RecordsStrip {
                    objectName: "overlayStrip"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 116
                    Layout.bottomMargin: 48
                    visible: frame.model.stripShown
                    overlayColors: true
                    model_: frame.model
                }
            }
        }
    }
}
