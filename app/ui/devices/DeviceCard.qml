import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.Kit
import Vistaro.Theme

// A computer as a card: its type's icon, a title on one line, the details (model, address) in a
// wrapping row, and a faint camera cut by the card's corner. Only a card that does something when
// tapped (tappable) is raised and outlined.
ItemDelegate {
    id: card

    property string deviceType: "windows"
    property string title
    property var details: []
    property color cardColor: Theme.colors.secondaryContainer
    property bool tappable: false
    // Its pairing runs: the card shows it is waiting.
    property bool pairing: false

    hoverEnabled: tappable
    Accessible.name: title
    padding: 16
    implicitHeight: Math.max(88, implicitContentHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: Theme.metrics.cardRadius
        color: card.tappable && card.hovered ? Qt.tint(card.cardColor, Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                                              Theme.colors.primary.b, 0.06))
                                             : card.cardColor
        border.width: card.tappable ? 1 : 0
        border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.25)
        clip: true

        // The watermark: a camera at the top end corner, cut by the card's edge.
        Icon {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 4
            anchors.topMargin: -30
            name: "videocam"
            size: 100
            opacity: 0.09
            color: Theme.colors.onSurface
        }
    }

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: Kit.deviceTypeIcon(card.deviceType)
            size: 40
            color: Theme.colors.onSurface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                // A name in Latin letters still starts at the start side of a right-to-left screen.
                horizontalAlignment: Text.AlignLeft
                text: card.title
                font.pixelSize: 20
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.onSurface
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12

                Repeater {
                    model: card.details

                    Label {
                        required property string modelData
                        text: modelData
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
        }
        BusyIndicator {
            objectName: "pairingIndicator"
            visible: card.pairing
            running: visible
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
        }
    }
}
