import QtQuick
import QtTest
import Vistaro.Kit

// The arithmetic under the kit: the reorder rule, the snapped padding, the sheet's bottom space,
// the background gradient and its line.
TestCase {
    name: "KitRules"

    function test_reorder_data() {
        return [
            { tag: "first of three to the end", old: 0, gap: 3, index: 2, order: [2, 3, 1] },
            { tag: "last to the top", old: 2, gap: 0, index: 0, order: [3, 1, 2] },
            { tag: "middle down by one", old: 1, gap: 3, index: 2, order: [1, 3, 2] },
            { tag: "middle up by one", old: 1, gap: 0, index: 0, order: [2, 1, 3] },
            { tag: "dropped just above itself", old: 1, gap: 1, index: 1, order: [1, 2, 3] },
            { tag: "dropped just below itself", old: 1, gap: 2, index: 1, order: [1, 2, 3] }
        ];
    }

    function test_reorder(data) {
        const index = Reorder.droppedIndex(data.old, data.gap);
        compare(index, data.index);
        compare(Reorder.moved([1, 2, 3], data.old, index), data.order);
    }

    function test_gapOfADraggedRow_data() {
        // Rows 40 high: centres 20, 60, 100.
        return [
            { tag: "first dragged past the last", old: 0, centre: 120, gap: 3 },
            { tag: "first dragged past the second", old: 0, centre: 70, gap: 2 },
            { tag: "first barely moved", old: 0, centre: 30, gap: 1 },
            { tag: "last dragged above the first", old: 2, centre: 10, gap: 0 },
            { tag: "last dragged between first and second", old: 2, centre: 40, gap: 1 },
            { tag: "middle barely moved", old: 1, centre: 50, gap: 2 }
        ];
    }

    function test_gapOfADraggedRow(data) {
        const gap = Reorder.gapAt([20, 60, 100], data.old, data.centre);
        compare(gap, data.gap);
    }

    function test_pixelSnappedPadding_data() {
        return [
            { tag: "ratio 1", left: 10.3, right: 10.3, min: 0, ratio: 1, l: 10, r: 10.6 },
            { tag: "ratio 1.5 rounds down", left: 10.3, right: 10.3, min: 0, ratio: 1.5, l: 10, r: 10.6 },
            { tag: "ratio 2 rounds up", left: 10.3, right: 10.3, min: 0, ratio: 2, l: 10.5, r: 10.1 },
            { tag: "already whole", left: 24, right: 24, min: 16, ratio: 1.25, l: 24, r: 24 },
            { tag: "minimum side wins", left: 4, right: 4, min: 16.1, ratio: 1.25, l: 16, r: 16.2 },
            { tag: "uneven margins", left: 7.25, right: 30, min: 0, ratio: 1, l: 7, r: 30.25 }
        ];
    }

    function test_pixelSnappedPadding(data) {
        const padding = Padding.pixelSnappedPadding({ width: 500, left: data.left, right: data.right }, 40,
                                                    data.min, data.ratio);
        fuzzyCompare(padding.left, data.l, 1e-9);
        fuzzyCompare(padding.right, data.r, 1e-9);
        compare(padding.top, 8);
        compare(padding.bottom, 40);
        // Snapping moves the column, never resizes it.
        fuzzyCompare(padding.left + padding.right,
                     Math.max(data.left, data.min) + Math.max(data.right, data.min), 1e-9);
    }

    function test_confirmSheetBottomPadding_data() {
        return [
            { tag: "desktop, no inset", inset: 0, padding: 26 },
            { tag: "small inset", inset: 10, padding: 16 },
            { tag: "inset at the floor", inset: 16, padding: 10 },
            { tag: "large inset", inset: 34, padding: 10 }
        ];
    }

    function test_confirmSheetBottomPadding(data) {
        compare(Padding.confirmSheetBottomPadding(data.inset), data.padding);
    }

    function test_backgroundGradient_data() {
        return [
            { tag: "light, left to right", dark: false, rtl: false, alphas: [0.10, 0.04, 0.02], turn: -1 },
            { tag: "dark, left to right", dark: true, rtl: false, alphas: [0.10, 0.06, 0.03], turn: -1 },
            { tag: "light, right to left", dark: false, rtl: true, alphas: [0.10, 0.04, 0.02], turn: 1 },
            { tag: "dark, right to left", dark: true, rtl: true, alphas: [0.10, 0.06, 0.03], turn: 1 }
        ];
    }

    function test_backgroundGradient(data) {
        const scheme = { primary: Qt.rgba(1, 0, 0, 1), surface: Qt.rgba(0, 1, 0, 1), secondary: Qt.rgba(0, 0, 1, 1) };
        const gradient = Gradients.backgroundGradient(scheme, data.dark, data.rtl);
        compare(gradient.rotation, data.turn * 0.2617993877991494);
        compare(gradient.stops.map(stop => stop.position), [0, 0.32, 1]);
        const colours = [scheme.primary, scheme.surface, scheme.secondary];
        for (let i = 0; i < 3; ++i) {
            const colour = gradient.stops[i].color;
            verify(Qt.colorEqual(Qt.rgba(colour.r, colour.g, colour.b, 1), colours[i]), "stop " + i);
            fuzzyCompare(colour.a, data.alphas[i], 1 / 255);
        }
    }

    function test_gradientLine() {
        const straight = Gradients.gradientLine(200, 100, 0);
        compare([straight.x1, straight.y1, straight.x2, straight.y2], [100, 0, 100, 100]);
        // Clockwise: the start leans right of the top centre and the end left of the bottom centre.
        const clockwise = Gradients.gradientLine(200, 100, 0.2617993877991494);
        verify(clockwise.x1 > 100 && clockwise.x2 < 100);
        fuzzyCompare(clockwise.x1 - 100, 50 * Math.sin(0.2617993877991494), 1e-9);
        const counter = Gradients.gradientLine(200, 100, -0.2617993877991494);
        verify(counter.x1 < 100 && counter.x2 > 100);
        // The line keeps its length and its centre.
        fuzzyCompare(Math.hypot(counter.x2 - counter.x1, counter.y2 - counter.y1), 100, 1e-9);
        fuzzyCompare((counter.y1 + counter.y2) / 2, 50, 1e-9);
    }

    function test_firstOrNullOf() {
        compare(Kit.firstOrNullOf([]), null);
        compare(Kit.firstOrNullOf([7, 8]), 7);
        compare(Kit.firstOrNullOf(new Set(["a", "b"])), "a");
        verify(Kit.isDesktop);
        verify(Kit.checkPlatform(["windows", Qt.platform.os]));
        verify(!Kit.checkPlatform(["ios", "android"]));
    }
}
