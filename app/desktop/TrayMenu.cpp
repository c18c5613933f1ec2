/*
 * Builds the tray's menu lines from the session status alone, so equal statuses in the same
 * language give equal menus. The open and close entries frame the list, and the session's lines
 * come between them when there is a peer.
 */
#include "desktop/TrayMenu.h"

#include "core/ControlCharacters.h"
#include "i18n/Translations.h"

namespace {

// A name longer than this says nothing more in a menu line.
constexpr qsizetype maxPeerNameCharacters = 64;

TrayMenuItem separator() {
    return TrayMenuItem{std::nullopt, true, QString(), false};
}

} // namespace

QList<TrayMenuItem> trayMenuItems(const TraySessionStatus& status) {
    QList<TrayMenuItem> items{{TrayEntry::open, false, text(TextKey::trayShow), false}};
    if (status.peer) {
        const QString peer = withoutControlCharacters(*status.peer, maxPeerNameCharacters);
        items.append(separator());
        // No key and disabled: the status line is there to be read and cannot be chosen.
        items.append({std::nullopt, false,
                      status.recording ? text(TextKey::webcamTabRecording, peer)
                                       : text(TextKey::webcamTabViewing, peer),
                      true});
        if (status.recording)
            items.append({TrayEntry::stopRecording, false, text(TextKey::trayStopRecording), false});
        items.append({TrayEntry::endSession, false, text(TextKey::trayEndSession), false});
    }
    items.append(separator());
    items.append({TrayEntry::close, false, text(TextKey::trayQuit), false});
    return items;
}
