.pragma library

// The padding of the centred content column: top 8, the given bottom, each side the column's
// margin but at least `minimumSide`. The left side is then rounded to whole physical pixels and the
// right side takes the opposite change, so the column keeps its width and its left edge stays sharp.
function pixelSnappedPadding(insets, bottom, minimumSide, devicePixelRatio) {
    const left = Math.max(insets.left, minimumSide);
    const right = Math.max(insets.right, minimumSide);
    const snappedLeft = Math.round(left * devicePixelRatio) / devicePixelRatio;
    return {
        left: snappedLeft,
        top: 8,
        right: right - (snappedLeft - left),
        bottom: bottom
    };
}

// The space below a confirmation sheet's button: 26 less what the system keeps at the bottom edge,
// never under 10.
function confirmSheetBottomPadding(systemBottomInset) {
    return Math.max(10, 26 - systemBottomInset);
}
