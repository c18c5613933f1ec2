import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Vistaro.Kit

// The context helpers answer from the view asking: its text direction, its theme and its window.
Item {
    id: stage
    width: 800
    height: 600

    Item {
        id: rightToLeft
        width: 200
        height: 100
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Item {
            id: mirroredChild
        }
    }

    Item {
        id: darkArea
        Material.theme: Material.Dark
        Material.accent: "#546e7a"

        Item {
            id: darkChild
        }
    }

    Item {
        id: lightArea
        Material.theme: Material.Light
        Material.accent: "#546e7a"
    }

    Component {
        id: glowComponent
        GlowBackground {
            width: 100
            height: 60
        }
    }

    Component {
        id: backgroundComponent
        GradientBackground {
            width: 100
            height: 100
        }
    }

    TestCase {
        id: test
        name: "KitContext"
        when: windowShown

        function test_textDirectionTurnsTheBackground() {
            verify(Kit.isRtl(mirroredChild));
            verify(!Kit.isRtl(darkChild));
            compare(Kit.backgroundGradientOf(mirroredChild).rotation, 0.2617993877991494);
            compare(Kit.backgroundGradientOf(darkChild).rotation, -0.2617993877991494);
        }

        function test_theme() {
            verify(Kit.isDarkTheme(darkChild));
            verify(!Kit.isDarkTheme(lightArea));
            const dark = Kit.colorSchemeOf(darkChild);
            verify(dark.dark);
            verify(Qt.colorEqual(Kit.primaryColorOf(darkChild), "#546e7a"));
            verify(Qt.colorEqual(Kit.surfaceColorOf(darkChild), darkChild.Material.background));
            verify(Qt.colorEqual(dark.onSurface, darkChild.Material.foreground));
            // The surface stop of the page gradient is fainter in a light theme.
            fuzzyCompare(Kit.backgroundGradientOf(darkChild).stops[1].color.a, 0.06, 1 / 255);
            fuzzyCompare(Kit.backgroundGradientOf(lightArea).stops[1].color.a, 0.04, 1 / 255);
            const tonalDark = Kit.tonalButtonStyleOf(darkChild);
            const tonalLight = Kit.tonalButtonStyleOf(lightArea);
            verify(Qt.colorEqual(tonalDark.background, dark.secondaryContainer));
            verify(Qt.colorEqual(tonalLight.background, Kit.colorSchemeOf(lightArea).primaryContainer));
        }

        function test_windowHelpers() {
            const padding = Kit.pixelSnappedPadding(stage, { width: 500, left: 150.3, right: 150.3 }, 24, 16);
            const ratio = stage.Screen.devicePixelRatio;
            verify(ratio > 0);
            fuzzyCompare(padding.left, Math.round(150.3 * ratio) / ratio, 1e-9);
            fuzzyCompare(padding.left + padding.right, 300.6, 1e-9);
            compare(padding.top, 8);
            compare(padding.bottom, 24);
            const size = Kit.usableScreenSize(stage);
            compare(size.width, stage.Window.window.width);
            compare(size.height, stage.Window.window.height);
        }

        function test_glowOpacity_data() {
            return [
                { tag: "dark", area: darkArea, opacity: 0.93 },
                { tag: "light", area: lightArea, opacity: 0.95 }
            ];
        }

        function test_glowOpacity(data) {
            const glow = createTemporaryObject(glowComponent, data.area, { offset: 12 });
            const paint = glow.children[0];
            fuzzyCompare(paint.opacity, data.opacity, 1e-6);
            compare(paint.x, 12);
            compare([paint.width, paint.height], [100, 60]);
        }

        // The painted gradient over the window's white: at the top centre the primary colour at
        // 10 %, at the bottom the secondary colour at 2 % (light theme), clamped beyond the ends.
        function test_gradientBackgroundPaints() {
            const scheme = { primary: Qt.rgba(1, 0, 0, 1), surface: Qt.rgba(0, 1, 0, 1), secondary: Qt.rgba(0, 0, 1, 1) };
            const background = createTemporaryObject(backgroundComponent, stage, {
                gradient: Gradients.backgroundGradient(scheme, false, false)
            });
            let image = null;
            tryVerify(() => {
                image = grabImage(background);
                return image.pixel(50, 0).g < 0.95;
            }, 3000, "painted");
            const top = image.pixel(50, 0);
            const bottom = image.pixel(50, 99);
            verify(top.r > 0.97 && top.g > 0.85 && top.g < 0.93 && Math.abs(top.g - top.b) < 0.03,
                   "top: white under 10 % of the primary colour, " + top);
            verify(bottom.b > 0.99 && bottom.r > 0.96 && bottom.r < 0.995 && Math.abs(bottom.r - bottom.g) < 0.01,
                   "bottom: white under 2 % of the secondary colour, " + bottom);
        }
    }
}
