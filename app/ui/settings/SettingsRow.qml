import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A settings row that opens something: its label, an optional subtitle on one line, and an optional
// item at its end.
ItemDelegate {
    id: row

    property string label
    property string subtitle
    default property alias trailing: end.data

    Layout.fillWidth: true
    Accessible.name: label

    contentItem: RowLayout { // qmllint disable deferred-property-id
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.label
                wrapMode: Text.Wrap
            }

            Label {
                objectName: "subtitle"
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                opacity: 0.7
                font.pixelSize: 13
            }
        }

        Item {
            id: end
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
