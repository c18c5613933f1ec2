import QtQuick
import "Gradients.js" as Gradients

// Paints its area with a gradient as backgroundGradientOf gives it ({rotation, stops}); it repaints
// only when the gradient or its size changes.
Canvas {
    id: canvas

    property var gradient

    onGradientChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const context = getContext("2d");
        context.reset();
        if (!gradient || width <= 0 || height <= 0)
            return;
        const line = Gradients.gradientLine(width, height, gradient.rotation);
        const fill = context.createLinearGradient(line.x1, line.y1, line.x2, line.y2);
        for (const stop of gradient.stops)
            fill.addColorStop(stop.position, stop.color);
        context.fillStyle = fill;
        context.fillRect(0, 0, width, height);
    }
}
