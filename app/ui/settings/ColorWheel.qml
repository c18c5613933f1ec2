import QtQuick
import Vistaro.Models

// The Custom page's colour wheel: a ring of hues around a square of saturation (to the right) and
// value (upwards), each with a marker where the colour lies. Its geometry and what a press or a drag
// picks are ColorWheelModel's. A wheel has no reading direction: it is the same right to left.
Item {
    id: wheel

    property color color
    signal picked(color color)

    implicitWidth: geometry.diameter
    implicitHeight: geometry.diameter
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    onColorChanged: geometry.setColor(color)
    Component.onCompleted: geometry.setColor(color)

    ColorWheelModel {
        id: geometry
        onPicked: wheel.picked(geometry.colorName)
    }

    Canvas {
        objectName: "wheelRing"
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d");
            const middle = geometry.diameter / 2;
            context.reset();
            // Hues grow counter-clockwise from three o'clock, as the model reads them.
            const hues = context.createConicalGradient(middle, middle, 0);
            const stops = ["#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff", "#ff0000"];
            stops.forEach((stop, index) => hues.addColorStop(index / (stops.length - 1), stop));
            context.fillStyle = hues;
            context.beginPath();
            context.arc(middle, middle, middle, 0, 2 * Math.PI, false);
            context.arc(middle, middle, middle - geometry.ringWidth, 0, 2 * Math.PI, true);
            context.fill();
        }
    }

    Rectangle {
        objectName: "wheelSquare"
        x: (geometry.diameter - geometry.squareSide) / 2
        y: x
        width: geometry.squareSide
        height: geometry.squareSide
        radius: geometry.squareRadius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "white" }
            GradientStop { position: 1.0; color: geometry.hueColorName }
        }

        Rectangle {
            anchors.fill: parent
            radius: geometry.squareRadius
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: "black" }
            }
        }
    }

    WheelMarker {
        objectName: "ringMarker"
        centreX: geometry.ringMarkerX
        centreY: geometry.ringMarkerY
        color: geometry.hueColorName
    }

    WheelMarker {
        objectName: "squareMarker"
        centreX: geometry.squareMarkerX
        centreY: geometry.squareMarkerY
        color: geometry.colorName
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => mouse.accepted = geometry.press(mouse.x, mouse.y)
        onPositionChanged: mouse => geometry.drag(mouse.x, mouse.y)
        onReleased: geometry.release()
        onCanceled: geometry.release()
    }
}
