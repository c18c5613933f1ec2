import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The about tab (standalone false) or the page pushed from the drawer (standalone true, with a back
// button): the program, its version and copyright, the maker's pages and the libraries it ships.
Page {
    id: page

    property bool standalone: false
    property bool showLicences: false

    signal backRequested

    // The year of the copyright line is read each time the page is made.
    readonly property string copyright: About.copyrightLine()

    background: Rectangle {
        color: page.standalone ? Theme.colors.surface : "transparent"
    }

    header: ToolBar {
        visible: page.standalone || page.showLicences
        height: visible ? implicitHeight : 0
        Material.background: "transparent"
        Material.foreground: Theme.colors.onSurface
        Material.elevation: 0
        BackButton {
            objectName: "aboutBack"
            onClicked: page.showLicences ? page.showLicences = false : page.backRequested()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: (page.showLicences ? licences.implicitHeight : column.implicitHeight) + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            visible: !page.showLicences
            width: Math.min(Theme.metrics.contentMaxWidth, page.width - 32)
            x: (page.width - width) / 2
            y: 16
            spacing: 8

            // The icon at the display's density.
            Image {
                id: icon
                objectName: "appIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(256, column.width)
                Layout.preferredHeight: Layout.preferredWidth
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 256 * Screen.devicePixelRatio
                sourceSize.height: 256 * Screen.devicePixelRatio
                source: About.appIconFor(Screen.devicePixelRatio)
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: I18n.tr.text("appName")
                font.pixelSize: 28
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: About.version.length > 0
                text: I18n.tr.text("about.version", [About.version])
                color: Theme.colors.onSurfaceVariant
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: page.copyright
                color: Theme.colors.onSurfaceVariant
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: About.homepageHost
                onClicked: Qt.openUrlExternally(About.homepage)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.45
                text: I18n.tr.text("about.description")
                color: Theme.colors.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.45
                text: I18n.tr.text("welcome.platforms")
                color: Theme.colors.onSurfaceVariant
            }
            Flow {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                spacing: 4
                Button {
                    objectName: "licencesButton"
                    flat: true
                    text: I18n.tr.text("about.licenses")
                    onClicked: page.showLicences = true
                }
                Button {
                    flat: true
                    text: I18n.tr.text("about.termsOfUse")
                    onClicked: Qt.openUrlExternally(About.termsOfUse)
                }
                Button {
                    flat: true
                    text: I18n.tr.text("about.privacyPolicy")
                    onClicked: Qt.openUrlExternally(About.privacyPolicy)
                }
            }
        }

        // The libraries in the program and their licences.
        ColumnLayout {
            id: licences
            visible: page.showLicences
            width: Math.min(Theme.metrics.contentMaxWidth, page.width - 32)
            x: (page.width - width) / 2
            y: 16
            spacing: 0

            Label {
                text: I18n.tr.text("about.licenses")
                font.pixelSize: 22
                Layout.bottomMargin: 8
            }
            Repeater {
                model: About.libraries
                delegate: ItemDelegate {
                    id: library
                    required property var modelData
                    Layout.fillWidth: true
                    Accessible.name: library.modelData.name
                    onClicked: Qt.openUrlExternally(library.modelData.url)
                    contentItem: ColumnLayout {
                        spacing: 2
                        Label {
                            text: library.modelData.name
                            font.bold: true
                        }
                        Label {
                            text: library.modelData.licence
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
