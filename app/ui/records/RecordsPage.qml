import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// The Records tab: the device chips, the records as a grid or a list, and the selection bar. It shows
// the dialogs the record actions ask for and their messages.
Item {
    id: page

    readonly property bool windowWide: (Window.window ? Window.window.width : width) >= 700

    // A file or folder dialog that could not be shown ends its action as cancelled, and says why.
    function dialogFailed(request, message) {
        console.warn(Kit.log, "A file dialog could not be shown");
        RecordDialogs.answer(request, undefined);
        Kit.showErrorSnackBar(page, message);
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !RecordsTab.initialized && !RecordsTab.failed
        running: visible
    }

    Label {
        anchors.centerIn: parent
        visible: RecordsTab.failed
        text: I18n.tr.text("error.fileUnavailable")
    }

    Component {
        id: chipRow

        Flickable {
            id: chips
            width: parent ? parent.width : 0
            height: row.height + 16
            contentWidth: row.width + 32
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: row
                x: 16
                y: 8
                spacing: 6

                Repeater {
                    model: RecordsTab.chips
                    delegate: DeviceFilterChip {
                        required property var modelData
                        label: modelData.label
                        deviceType: modelData.deviceType
                        selected: modelData.selected
                        onChosen: RecordsTab.selectGroup(modelData.index)
                    }
                }

                Button {
                    flat: true
                    text: I18n.tr.text("recordGroup.select")
                    enabled: RecordsTab.selectEnabled
                    opacity: enabled ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation { duration: 350 }
                    }
                    onClicked: RecordsTab.enterSelectionMode("")
                }
            }

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse
                enabled: chips.contentWidth > chips.width
                onWheel: event => {
                    chips.contentX = Math.max(0, Math.min(chips.contentWidth - chips.width,
                                                          chips.contentX - event.angleDelta.y / 2));
                    event.accepted = true;
                }
            }
        }
    }

    Component {
        id: emptyView

        Column {
            width: parent ? parent.width : 0
            topPadding: 48
            spacing: 10

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "photo_library"
                size: 128
                color: Material.hintTextColor
            }
            // The hint wraps within the page, centred, rather than running past a narrow window.
            Label {
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.text("records.emptyHint")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Material.hintTextColor
            }
        }
    }

    // The linter of Qt 6.4 does not resolve the page's ids in the bindings of the views' header, footer
    // and delegates, which the views build in the page's own context.
    // qmllint disable unqualified
    GridView {
        id: grid
        objectName: "recordsGrid"
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        // The model follows the chosen view, not the view's visibility: behind another tab the page keeps
        // its tiles and its scroll position, and coming back does not make them again.
        readonly property bool chosen: RecordsTab.initialized && RecordsTab.gridView
        visible: chosen
        model: chosen ? RecordsTab.records : null
        readonly property int columns: Math.max(2, Math.floor((Math.max(0, page.width - 20) + 111) / 220))
        cellWidth: width / columns
        cellHeight: cellWidth
        cacheBuffer: cellHeight * 2
        reuseItems: true
        header: Column {
            width: grid.width
            Loader {
                width: parent.width
                sourceComponent: chipRow
            }
            Loader {
                width: parent.width
                active: RecordsTab.records.count === 0
                sourceComponent: emptyView
            }
        }
        footer: Item {
            height: RecordsTab.selectionMode ? 88 : (page.windowWide ? 16 : 4)
        }
        delegate: RecordGridTile {
            width: grid.cellWidth
            height: grid.cellHeight
            filePreviews: RecordsTab.filePreviews
        }
        ScrollBar.vertical: ScrollBar {}
    }

    ListView {
        id: list
        objectName: "recordsList"
        anchors.fill: parent
        readonly property bool chosen: RecordsTab.initialized && !RecordsTab.gridView
        visible: chosen
        model: chosen ? RecordsTab.records : null
        readonly property bool wide: page.windowWide || page.width >= 500
        readonly property real rowWidth: wide ? Math.min(500, width - 32) : width
        reuseItems: true
        header: Column {
            width: list.width
            Loader {
                width: parent.width
                x: list.wide ? (list.width - list.rowWidth) / 2 - 16 : 0
                sourceComponent: chipRow
            }
            Loader {
                width: parent.width
                active: RecordsTab.records.count === 0
                sourceComponent: emptyView
            }
        }
        footer: Item {
            height: RecordsTab.selectionMode ? 88 : (page.windowWide ? 16 : 0)
        }
        delegate: RecordListTile {
            x: (list.width - width) / 2
            width: list.rowWidth
            wide: list.wide
            filePreviews: RecordsTab.filePreviews
        }
        ScrollBar.vertical: ScrollBar {}
    }

    // qmllint enable unqualified

    RecordSelectionBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(500, parent.width - 32)
    }

    Component {
        id: confirmDialog
        ConfirmDialog {}
    }
    Component {
        id: overwriteDialog
        OverwriteConfirmDialog {}
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        // The page is made before it stands in the window: the dialog would find no window of its own.
        parentWindow: page.Window.window
        property int request: 0
        fileMode: FileDialog.SaveFile
        onAccepted: RecordDialogs.answer(request, selectedFile)
        onRejected: RecordDialogs.answer(request, undefined)
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        parentWindow: page.Window.window
        property int request: 0
        acceptLabel: I18n.tr.text("recordGroup.save")
        onAccepted: RecordDialogs.answer(request, selectedFolder)
        onRejected: RecordDialogs.answer(request, undefined)
    }

    // Entering selection mode hides the message shown, which the bar would cover.
    Connections {
        target: RecordsTab

        function onSelectionModeChanged(on) {
            if (on && page.Window.window)
                Kit.snackHostOf(page).hideCurrent();
        }
    }

    Connections {
        target: RecordDialogs

        function onAsked(request, kind, args) {
            if (kind === "saveFile") {
                saveDialog.request = request;
                saveDialog.currentFolder = args.folder;
                saveDialog.selectedFile = args.folder + "/" + encodeURIComponent(args.name);
                saveDialog.open();
                if (!saveDialog.visible)
                    page.dialogFailed(request, I18n.tr.text("error.saveFileFailed"));
            } else if (kind === "folder") {
                folderDialog.request = request;
                folderDialog.open();
                if (!folderDialog.visible)
                    page.dialogFailed(request, I18n.tr.text("error.saveSelectedFailed"));
            } else if (kind === "overwrite") {
                Kit.showModal(page, overwriteDialog, { fileNames: args.names })
                    .then(value => RecordDialogs.answer(request, value));
            } else {
                Kit.showModal(page, confirmDialog, { title: args.title, message: args.message })
                    .then(value => RecordDialogs.answer(request, value === true));
            }
        }

        function onMessageShown(error, text, openFolder) {
            if (error) {
                Kit.showErrorSnackBar(page, text);
            } else if (openFolder.length > 0) {
                Kit.showInfoSnackBar(page, text, {
                    label: I18n.tr.text("common.open"),
                    onTriggered: () => RecordDialogs.openFolder(openFolder)
                });
            } else {
                Kit.showInfoSnackBar(page, text);
            }
        }
    }
}
