.pragma library

// The page background gradient leans by 15 degrees: clockwise when text runs right to left,
// counter-clockwise when it runs left to right.
const backgroundRotation = 0.2617993877991494;

// The page background: stops 0, 0.32 and 1 from top centre to bottom centre, clamped at the ends.
function backgroundGradient(scheme, dark, rightToLeft) {
    return {
        rotation: rightToLeft ? backgroundRotation : -backgroundRotation,
        stops: [
            { position: 0, color: withAlpha(scheme.primary, 0.10) },
            { position: 0.32, color: withAlpha(scheme.surface, dark ? 0.06 : 0.04) },
            { position: 1, color: withAlpha(scheme.secondary, dark ? 0.03 : 0.02) }
        ]
    };
}

// The start and end points of a top-centre to bottom-centre gradient over a width × height box,
// turned by `rotation` radians (positive = clockwise on screen) about the box's centre.
function gradientLine(width, height, rotation) {
    const cx = width / 2;
    const cy = height / 2;
    const dx = Math.sin(rotation) * height / 2;
    const dy = Math.cos(rotation) * height / 2;
    return { x1: cx + dx, y1: cy - dy, x2: cx - dx, y2: cy + dy };
}

function withAlpha(color, alpha) {
    return Qt.rgba(color.r, color.g, color.b, alpha);
}
