import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit

// The page on which this computer's user answers a device that asks to pair: who asks, what it will
// be allowed (Advanced), Approve or Decline. It fills the window; leaving it any other way (the back
// button, Escape) refuses the request. The page itself stores and answers nothing: its owner does.
Page {
    id: page

    // The asking device as the request brought it: {alias, editedAlias, ip, deviceType, the four
    // permissions, hideDevice, ...}.
    property var device: ({})
    // The device with the user's edits of name and permissions.
    property var pendingDevice: device

    readonly property string shownName: pendingDevice.editedAlias ? pendingDevice.editedAlias
                                                                  : (pendingDevice.alias || "")
    readonly property real topBarHeight: 56
    readonly property bool compact: height - topBarHeight < 550
    readonly property real gap: compact ? 8 : 16

    signal approveRequested(var device)
    signal declineRequested
    signal leaveRequested

    onDeviceChanged: pendingDevice = device

    // Advanced: the permissions dialog on the pending device; nothing is stored or answered here.
    function editPermissions() {
        return Kit.showModal(page, permissionsDialog, { device: pendingDevice }).then(value => {
            if (value)
                page.pendingDevice = value;
            return value;
        });
    }

    focus: true
    Keys.onEscapePressed: leaveRequested()

    Component {
        id: permissionsDialog
        PairedDeviceDialog {}
    }

    background: Rectangle {
        color: Kit.surfaceColorOf(page)
    }

    header: ToolBar {
        height: page.topBarHeight
        background: Item {}
        // Transparent over the page: its back button takes the page's text colour, not the style's
        // colour for a bar on the primary colour (white, lost on a light page).
        Material.foreground: Kit.colorSchemeOf(page).onSurface

        ToolButton {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            text: page.LayoutMirroring.enabled ? "\u2192" : "\u2190"
            font.pixelSize: 20
            onClicked: page.leaveRequested()
        }
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(500, parent.width)
        height: parent.height
        spacing: page.gap

        Label {
            objectName: "title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tr.text("pairRequest.title")
            font.pixelSize: page.compact ? 22 : 28
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillHeight: true
        }

        DeviceTypeIcon {
            Layout.alignment: Qt.AlignHCenter
            deviceType: page.pendingDevice.deviceType || "unknown"
            size: page.compact ? 80 : 140
        }

        Label {
            objectName: "deviceName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.shownName
            font.pixelSize: page.compact ? 18 : 22
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "deviceIp"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.pendingDevice.ip || ""
            opacity: 0.7
        }

        Item {
            Layout.fillHeight: true
        }

        Button {
            objectName: "advancedButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "\u2699  " + I18n.tr.text("settings.sectionTitles.advanced")
            onClicked: page.editPermissions()
        }

        Button {
            objectName: "approveButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumWidth: page.compact ? 200 : 280
            Layout.minimumHeight: page.compact ? 70 : 100
            highlighted: true
            Material.accent: "#2e7d32"
            Material.foreground: "white"
            font.pixelSize: page.compact ? 18 : 22
            text: "\u2713  " + I18n.tr.text("pairRequest.approve")
            onClicked: page.approveRequested(page.pendingDevice)
        }

        Button {
            objectName: "declineButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumWidth: page.compact ? 200 : 280
            Layout.minimumHeight: page.compact ? 70 : 100
            highlighted: true
            Material.accent: "#c62828"
            Material.foreground: "white"
            font.pixelSize: page.compact ? 18 : 22
            text: "\u2715  " + I18n.tr.text("pairRequest.decline")
            onClicked: page.declineRequested()
        }

        Item {
            Layout.preferredHeight: page.gap
        }
    }
}
