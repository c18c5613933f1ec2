import QtQuick
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models

// Pairing over whatever the window shows: the page of an incoming request (the window comes to the
// front for it), the confirmation sheet before our own request goes out, and the messages of both.
Item {
    id: overlay

    Loader {
        id: pageLoader
        objectName: "pairingRequestPage"
        anchors.fill: parent
        active: Pairing.requestOpen
        sourceComponent: PairingRequestPage {
            device: Pairing.pendingDevice
            onApproveRequested: edited => Pairing.approve(edited)
            onDeclineRequested: Pairing.decline()
            onLeaveRequested: Pairing.leave()
        }
        onLoaded: (item as PairingRequestPage).forceActiveFocus()
    }

    Component {
        id: confirmSheet
        ConfirmSheet {}
    }

    function bringWindowUp() {
        const window = overlay.Window.window;
        if (!window)
            return;
        if (window.visibility === Window.Minimized || window.visibility === Window.Hidden)
            window.showNormal();
        window.raise();
        window.requestActivate();
    }

    // The overlay is made a moment after the first frame: a request already open then was not seen
    // opening.
    Component.onCompleted: if (Pairing.requestOpen) overlay.bringWindowUp()

    Connections {
        target: Pairing

        function onPageOpened() {
            overlay.bringWindowUp();
        }

        function onMessageShown(error, text) {
            if (error)
                Kit.showErrorSnackBar(overlay, text);
            else
                Kit.showInfoSnackBar(overlay, text);
        }

        function onConfirmationRequested(ticket, alias) {
            Kit.showModal(overlay, confirmSheet, {
                title: I18n.tr.text("pairConfirm.title", [alias]),
                subtitle: I18n.tr.text("pairConfirm.explanation"),
                buttonLabel: I18n.tr.text("pairConfirm.sendRequest")
            }).then(value => Pairing.answerConfirmation(ticket, value === true),
                    () => Pairing.answerConfirmation(ticket, false));
        }
    }
}
