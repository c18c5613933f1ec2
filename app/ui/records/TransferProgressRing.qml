import QtQuick
import Vistaro.I18n
import Vistaro.Kit

// The share of a transfer done, as a ring with the percentage in its middle.
Item {
    id: ring

    property real fraction: 0
    property color color: Kit.primaryColorOf(ring)
    property color textColor: Kit.colorSchemeOf(ring).onSurface
    property real size: 48

    readonly property real clamped: Math.max(0, Math.min(1, fraction))
    readonly property string percentText: Math.round(clamped * 100) + "%"
    readonly property real side: Math.min(width > 0 ? width : size, height > 0 ? height : size)
    readonly property bool compact: side < 64
    readonly property real diameter: Math.min(compact ? Math.min(size, 30) : size, Math.max(side - 8, 20))
    readonly property real stroke: compact ? 2.5 : 3.5

    implicitWidth: size
    implicitHeight: size
    Accessible.name: I18n.tr.text("records.status.transferring") + ", " + percentText

    Canvas {
        id: canvas
        anchors.centerIn: parent
        width: ring.diameter
        height: ring.diameter
        onPaint: {
            const context = getContext("2d");
            context.reset();
            const radius = (width - ring.stroke) / 2;
            context.lineWidth = ring.stroke;
            context.strokeStyle = Qt.rgba(ring.color.r, ring.color.g, ring.color.b, 0.3);
            context.beginPath();
            context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI);
            context.stroke();
            context.strokeStyle = ring.color;
            context.beginPath();
            context.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.clamped);
            context.stroke();
        }
    }

    onClampedChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
    onDiameterChanged: canvas.requestPaint()

    Text {
        anchors.centerIn: parent
        width: ring.diameter - 8
        horizontalAlignment: Text.AlignHCenter
        text: ring.percentText
        color: ring.textColor
        font.bold: true
        font.pixelSize: ring.compact ? 9 : 12
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
    }
}
