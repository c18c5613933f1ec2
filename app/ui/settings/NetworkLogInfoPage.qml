import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// "Network Log & Info": the network log as it grows, and what this installation is, each with copy;
// the information also offers the reset of every stored data. `backRequested` asks the caller to
// close the page.
Page {
    id: page

    signal backRequested()

    function confirmReset() {
        Kit.showModal(page, resetConfirmation, {
            title: I18n.tr.text("confirmation.resetSettingsTitle"),
            message: I18n.tr.text("confirmation.resetSettingsMessage")
        }).then(confirmed => {
            if (confirmed === true)
                NetworkLogInfo.resetAllData();
        });
    }

    background: null

    Component {
        id: resetConfirmation
        ConfirmDialog {}
    }

    header: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true

            BackButton {
                objectName: "backButton"
                onClicked: page.backRequested()
            }

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: I18n.tr.text("diagnostics.title")
                // A long title takes two lines in a narrow window.
                wrapMode: Text.Wrap
                font.pixelSize: 20
            }

            Item { implicitWidth: 48 }
        }

        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true

            TabButton {
                id: logTab
                objectName: "logTab"
                Accessible.name: I18n.tr.text("diagnostics.log")
                contentItem: Icon {
                    name: "notes"
                    color: logTab.checked ? Kit.primaryColorOf(page) : logTab.Material.foreground
                }
            }

            TabButton {
                id: infoTab
                objectName: "infoTab"
                Accessible.name: I18n.tr.text("diagnostics.info")
                contentItem: Icon {
                    name: "info"
                    color: infoTab.checked ? Kit.primaryColorOf(page) : infoTab.Material.foreground
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        ScrollView {
            id: logView
            objectName: "logView"
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(logView.availableWidth - 32, 540)
                x: (logView.availableWidth - width) / 2
                spacing: 4

                Item { implicitHeight: 8 }

                Label {
                    objectName: "emptyLog"
                    visible: NetworkLogInfo.logEmpty
                    text: I18n.tr.text("records.empty")
                    opacity: 0.6
                }

                Repeater {
                    model: NetworkLogInfo.lines

                    Label {
                        required property var modelData
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        // The message is the log's text, already without control characters; escaped here
                        // so that no part of it reads as markup.
                        text: "<b>" + modelData.time + "</b>" + modelData.text.replace(/&/g, "&amp;")
                            .replace(/</g, "&lt;").replace(/>/g, "&gt;")
                    }
                }

                RowLayout {
                    Layout.topMargin: 8
                    spacing: 8

                    Button {
                        objectName: "copyLogButton"
                        enabled: !NetworkLogInfo.logEmpty
                        text: I18n.tr.text("diagnostics.copy")
                        onClicked: NetworkLogInfo.copyLog()
                    }

                    Button {
                        objectName: "clearLogButton"
                        enabled: !NetworkLogInfo.logEmpty
                        text: I18n.tr.text("diagnostics.clear")
                        onClicked: NetworkLogInfo.clearLog()
                    }
                }

                Item { implicitHeight: 16 }
            }
        }

        ScrollView {
            id: infoView
            objectName: "infoView"
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(infoView.availableWidth - 32, 540)
                x: (infoView.availableWidth - width) / 2
                spacing: 12

                Item { implicitHeight: 4 }

                Repeater {
                    model: NetworkLogInfo.infoRows

                    ColumnLayout {
                        id: infoRow
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            text: infoRow.modelData.label
                            font.bold: true
                        }

                        Label {
                            Layout.fillWidth: true
                            text: infoRow.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                }

                RowLayout {
                    spacing: 8

                    Button {
                        objectName: "copyInfoButton"
                        text: I18n.tr.text("diagnostics.copy")
                        onClicked: NetworkLogInfo.copyInfo()
                    }

                    Button {
                        objectName: "resetButton"
                        enabled: !NetworkLogInfo.resetting
                        text: I18n.tr.text("diagnostics.reset")
                        onClicked: page.confirmReset()
                    }
                }

                Item { implicitHeight: 16 }
            }
        }
    }
}
