pragma Singleton

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Window
import Vistaro.Theme
import "ColorScheme.js" as ColorScheme
import "Gradients.js" as Gradients
import "Padding.js" as Padding

// The helpers the screens share: platform, text direction, theme colours, screen space, padding,
// snack messages and modal dialogs. `context` is any item of the view asking; its window and its
// inherited style decide the answers.
QtObject {
    // Where the kit reports a dialog or snack message it could not show.
    readonly property LoggingCategory log: LoggingCategory {
        name: "Interface"
    }

    // This program only runs as a desktop program.
    readonly property bool isDesktop: true

    // The font of the icon set (Icon.qml); the program draws its icons as boxes without it, which it
    // says once, when the kit is first used.
    readonly property string iconFontFamily: "Material Icons"
    readonly property bool iconFontInstalled: hasFontFamily(iconFontFamily)

    Component.onCompleted: {
        if (!iconFontInstalled)
            console.warn(log, "The icon font \"" + iconFontFamily + "\" is not installed: icons show as boxes");
    }

    function hasFontFamily(family) {
        for (const each of Qt.fontFamilies()) {
            if (each === family)
                return true;
        }
        return false;
    }

    // The icons that point along the reading direction, mirrored in a right-to-left language.
    function isDirectionalIcon(name) {
        return ({
            arrow_back: true,
            arrow_forward: true,
            chevron_left: true,
            chevron_right: true,
            view_list: true,
            notes: true
        })[name] === true;
    }

    // The icon of a kind of device (a DeviceType name: "android", "ios", "mac", "windows", "unknown",
    // "thisDevice").
    function deviceTypeIcon(type) {
        return ({
            android: "phone_android",
            ios: "phone_iphone",
            mac: "laptop_mac",
            windows: "desktop_windows",
            thisDevice: "computer"
        })[type] || "device_unknown";
    }

    // Whether the running platform is one of `platforms` (names as Qt.platform.os gives them).
    function checkPlatform(platforms) {
        return platforms.indexOf(Qt.platform.os) >= 0;
    }

    function isRtl(context) {
        return context.LayoutMirroring.enabled;
    }

    function isDarkTheme(context) {
        return context.Material.theme === Material.Dark;
    }

    function colorSchemeOf(context) {
        const dark = isDarkTheme(context);
        return ColorScheme.schemeOf(dark, context.Material.accent, context.Material.background,
                                    context.Material.foreground, themeRolesOf(dark));
    }

    // The program theme's colour roles when it is there and of that brightness, else nothing.
    function themeRolesOf(dark) {
        const theme = Theme;
        return theme && theme.dark === dark ? theme.colors : null;
    }

    function primaryColorOf(context) {
        return colorSchemeOf(context).primary;
    }

    function surfaceColorOf(context) {
        return colorSchemeOf(context).surface;
    }

    function tonalButtonStyleOf(context) {
        return ColorScheme.tonalButtonColors(colorSchemeOf(context));
    }

    function backgroundGradientOf(context) {
        return Gradients.backgroundGradient(colorSchemeOf(context), isDarkTheme(context), isRtl(context));
    }

    // The window's size less the part the on-screen keyboard covers at the bottom.
    function usableScreenSize(context) {
        const window = context.Window.window;
        const width = window ? window.width : Screen.width;
        const height = window ? window.height : Screen.height;
        return Qt.size(width, Math.max(0, height - keyboardHeight()));
    }

    // How much of the window's bottom the on-screen keyboard covers.
    function keyboardHeight() {
        // The linter of Qt 6.4 types the input method as a plain object.
        return Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0; // qmllint disable
    }

    // The centred content column's padding ({left, top, right, bottom}) with its left edge on
    // whole physical pixels of the screen showing the context.
    function pixelSnappedPadding(context, insets, bottom, minimumSide) {
        return Padding.pixelSnappedPadding(insets, bottom, minimumSide, context.Screen.devicePixelRatio);
    }

    function firstOrNullOf(iterable) {
        for (const element of iterable)
            return element;
        return null;
    }

    // Shows `text` in the snack bar at the bottom of the context's window, hiding the one shown.
    // `action` is {label, onTriggered} or absent; colours left out follow the theme.
    function showSnackMessage(context, text, action, icon, showCloseIcon, duration, backgroundColor,
                              textColor) {
        const bar = snackHostOf(context).show({
            text: text,
            action: action,
            icon: icon || "",
            showCloseIcon: showCloseIcon === true,
            duration: duration === undefined ? 4000 : duration,
            backgroundColor: backgroundColor,
            textColor: textColor
        });
        // The host lies outside the view asking: the bar takes that view's theme as it is now (the
        // view may be gone before the bar).
        bar.Material.theme = context.Material.theme;
        bar.Material.accent = context.Material.accent;
        return bar;
    }

    function showErrorSnackBar(context, text) {
        const scheme = colorSchemeOf(context);
        return showSnackMessage(context, text, undefined, "error", true, 10000, scheme.error, scheme.onError);
    }

    function showInfoSnackBar(context, text, action) {
        return showSnackMessage(context, text, action, "info", !action, 4000);
    }

    // The snack host of the context's window, made on first use over the window's content.
    function snackHostOf(context) {
        const window = context.Window.window;
        if (!window)
            throw failure("A snack message needs an item shown in a window");
        const overlay = window.contentItem;
        for (let i = 0; i < overlay.children.length; ++i) {
            if (overlay.children[i].objectName === "snackHost")
                return overlay.children[i];
        }
        const component = Qt.createComponent("SnackHost.qml");
        if (component.status !== Component.Ready)
            throw failure("Cannot make the snack host: " + component.errorString());
        return component.createObject(overlay, { objectName: "snackHost" });
    }

    // Opens a dialog or sheet made from `component` over the context's window and gives a promise
    // of the value it closes with (undefined when dismissed). The dialog is destroyed once closed.
    function showModal(context, component, properties, opened) {
        const window = context.Window.window;
        if (!window)
            return Promise.reject(failure("A dialog needs an item shown in a window"));
        const modal = component.createObject(window.contentItem, properties || {});
        if (!modal)
            return Promise.reject(failure("Cannot open a dialog: " + component.errorString()));
        // The window's overlay lies outside the view asking: the dialog takes its theme from there.
        modal.Material.theme = Qt.binding(() => context.Material.theme);
        modal.Material.accent = Qt.binding(() => context.Material.accent);
        return new Promise(resolve => {
            modal.closedWith.connect(value => {
                resolve(value);
                modal.destroy();
            });
            modal.open();
            if (opened)
                opened(modal);
        });
    }

    // Logs `message` and gives it back as an error for the caller.
    function failure(message) {
        console.warn(log, message);
        return new Error(message);
    }
}
