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

    // Approve and Decline: large, white on a clearly green or red tile of their own drawing, which
    // shows also where the style's raised-button effect cannot be drawn.
    component AnswerButton: Button {
        id: answer

        property color tint
        property string iconName
        // The page's compact layout, for a short window.
        property bool compact: false

        Layout.alignment: Qt.AlignHCenter
        Layout.minimumWidth: answer.compact ? 200 : 280
        Layout.minimumHeight: answer.compact ? 70 : 100
        font.pixelSize: answer.compact ? 18 : 22
        contentItem: IconText {
            icon: answer.iconName
            iconSize: answer.compact ? 28 : 40
            text: answer.text
            font: answer.font
            color: "white"
        }
        background: Rectangle {
            radius: 8
            color: answer.down ? Qt.darker(answer.tint, 1.2) : answer.hovered ? Qt.lighter(answer.tint, 1.1) : answer.tint
        }
    }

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

        BackButton {
            objectName: "backButton"
            // At the start side: the right in a right-to-left language.
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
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

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: Kit.deviceTypeIcon(page.pendingDevice.deviceType)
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
            id: advancedButton
            objectName: "advancedButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: I18n.tr.text("settings.sectionTitles.advanced")
            onClicked: page.editPermissions()
            contentItem: IconText {
                icon: "settings"
                text: advancedButton.text
                font: advancedButton.font
                color: advancedButton.Material.foreground
            }
        }

        AnswerButton {
            objectName: "approveButton"
            compact: page.compact
            tint: "#2e7d32"
            iconName: "check"
            text: I18n.tr.text("pairRequest.approve")
            onClicked: page.approveRequested(page.pendingDevice)
        }

        AnswerButton {
            objectName: "declineButton"
            compact: page.compact
            tint: "#c62828"
            iconName: "close"
            text: I18n.tr.text("pairRequest.decline")
            onClicked: page.declineRequested()
        }

        Item {
            Layout.preferredHeight: page.gap
        }
    }
}
