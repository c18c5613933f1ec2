import QtQuick

// The place of snack messages at the bottom of a window. It shows one bar at a time: a new message
// hides the one being shown first.
Item {
    id: host

    // The bar being shown, or null.
    property var current: null

    function show(message) {
        hideCurrent();
        const bar = barComponent.createObject(host, message);
        bar.dismissed.connect(() => {
            if (current === bar)
                current = null;
            bar.destroy();
        });
        current = bar;
        return bar;
    }

    function hideCurrent() {
        if (current)
            current.dismiss();
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: current ? current.height + 16 : 0
    z: 1000

    Component {
        id: barComponent

        SnackBar {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: Math.min(parent.width - 16, 640)
        }
    }
}
