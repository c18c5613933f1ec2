import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// Two webcam settings at hand from the Webcam tab; each switch is stored at once.
SheetFrame {
    id: sheet

    // The rows are inset 26 at their start side and 22 at their end side.
    readonly property real rowLeftPadding: I18n.rightToLeft ? 22 : 26
    readonly property real rowRightPadding: I18n.rightToLeft ? 26 : 22

    title: I18n.tr.text("live.quickOptions")

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0

        Item {
            Layout.preferredHeight: 10
        }
        SettingsSwitchTile {
            objectName: "limitPreviewTo720p"
            Layout.fillWidth: true
            leftPadding: sheet.rowLeftPadding
            rightPadding: sheet.rowRightPadding
            label: I18n.tr.text("settings.limitPreviewTo720p")
            value: QuickOptions.limitPreviewTo720p
            onChanged: value => QuickOptions.limitPreviewTo720p = value
        }
        SettingsSwitchTile {
            objectName: "keepLocalCopies"
            Layout.fillWidth: true
            leftPadding: sheet.rowLeftPadding
            rightPadding: sheet.rowRightPadding
            label: I18n.tr.text("settings.keepLocalCopies")
            value: QuickOptions.keepLocalCopies
            onChanged: value => QuickOptions.keepLocalCopies = value
        }
        MenuSeparator {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
        }
        Item {
            Layout.preferredHeight: 7
        }
        Button {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            objectName: "closeQuickOptions"
            highlighted: true
            text: I18n.tr.text("common.close")
            onClicked: sheet.closeWith(undefined)
        }
    }
}
