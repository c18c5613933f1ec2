import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// "Port & Discovery": the server port and the three discovery methods, filled from `form`
// (SettingsScreen.networkForm()). OK (or Enter in a field) stores them all and completes with true;
// the settings screen restarts what changed. Cancel and dismissing complete with nothing.
DialogFrame {
    id: dialog

    property var form: ({})
    property bool multicastScan: form.multicastScan !== false
    property bool mdnsScan: form.mdnsScan !== false
    property bool fullNetScan: form.fullNetScan !== false

    function save() {
        SettingsScreen.saveNetworkSettings(portField.text, groupField.text, rangeField.text, multicastScan,
                                           mdnsScan, fullNetScan);
        closeWith(true);
    }

    contentPadding: 16
    title: I18n.tr.text("settings.portAndDiscovery")

    Label {
        objectName: "firewallLink"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: I18n.tr.text("networkSettings.updateFirewallRules")
        color: Kit.primaryColorOf(dialog)
        font.underline: true
        opacity: SettingsScreen.firewallBusy ? 0.5 : 1

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: SettingsScreen.updateFirewallRules(portField.text, groupField.text)
        }
    }

    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: portField
            objectName: "portField"
            Layout.fillWidth: true
            text: dialog.form.port || ""
            placeholderText: I18n.tr.text("networkSettings.portHint")
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            onAccepted: dialog.save()
        }

        InfoTooltipIcon {
            text: I18n.tr.text("networkSettings.portHelp")
        }
    }

    Item { implicitHeight: 8 }

    SettingsSwitchTile {
        objectName: "multicastSwitch"
        Layout.fillWidth: true
        padding: 0
        label: I18n.tr.text("networkSettings.multicastDiscovery")
        value: dialog.multicastScan
        onChanged: value => dialog.multicastScan = value
    }

    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: groupField
            objectName: "groupField"
            Layout.fillWidth: true
            enabled: dialog.multicastScan
            text: dialog.form.multicastGroup || ""
            placeholderText: I18n.tr.text("networkSettings.multicastGroupHint")
            onAccepted: dialog.save()
        }

        InfoTooltipIcon {
            text: I18n.tr.text("networkSettings.multicastGroupHelp")
        }
    }

    Item { implicitHeight: 8 }

    SettingsSwitchTile {
        objectName: "mdnsSwitch"
        Layout.fillWidth: true
        padding: 0
        label: I18n.tr.text("networkSettings.mdnsDiscovery")
        value: dialog.mdnsScan
        onChanged: value => dialog.mdnsScan = value
    }

    Label {
        Layout.fillWidth: true
        text: I18n.tr.text("networkSettings.networkScanHelp")
        wrapMode: Text.Wrap
        opacity: 0.7
        font.pixelSize: 13
    }

    SettingsSwitchTile {
        objectName: "scanSwitch"
        Layout.fillWidth: true
        padding: 0
        label: I18n.tr.text("networkSettings.networkScan")
        value: dialog.fullNetScan
        onChanged: value => dialog.fullNetScan = value
    }

    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: rangeField
            objectName: "rangeField"
            Layout.fillWidth: true
            enabled: dialog.fullNetScan
            text: dialog.form.scanIpRange || ""
            placeholderText: I18n.tr.text("networkSettings.ipRangeHint")
            onAccepted: dialog.save()
        }

        InfoTooltipIcon {
            text: I18n.tr.text("networkSettings.ipRangeHelp")
        }
    }

    actions: [
        Button {
            objectName: "cancelButton"
            flat: true
            text: I18n.tr.text("common.cancel")
            onClicked: dialog.closeWith(undefined)
        },
        Button {
            objectName: "okButton"
            highlighted: true
            text: I18n.tr.text("common.ok")
            onClicked: dialog.save()
        }
    ]
}
