/*
 * Carries a controller's four permissions from the paired device's record into a session and
 * through JSON, where the writer and the reader must agree on the same four key names.
 */
#include "session/model/SessionPermissions.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "net/pairing/FavoriteDevice.h"

SessionPermissions SessionPermissions::of(const FavoriteDevice& peer) {
    // Filled by position, so this order must follow the struct's declaration: four booleans in the
    // wrong order would still compile.
    return {peer.allowViewWebcam, peer.allowTakePhotos, peer.allowRecordVideo, peer.allowSelectWebcam};
}

void writeSessionPermissionFields(JsonWriter& out, const SessionPermissions& permissions) {
    out.field(u"canView", permissions.canView);
    out.field(u"canTakePhotos", permissions.canTakePhotos);
    out.field(u"canRecordVideo", permissions.canRecordVideo);
    out.field(u"canSelectWebcam", permissions.canSelectWebcam);
}

SessionPermissions parseSessionPermissionFields(const QJsonObject& object) {
    SessionPermissions permissions;
    permissions.canView = parseBoolean(object.value(u"canView"));
    permissions.canTakePhotos = parseBoolean(object.value(u"canTakePhotos"));
    permissions.canRecordVideo = parseBoolean(object.value(u"canRecordVideo"));
    permissions.canSelectWebcam = parseBoolean(object.value(u"canSelectWebcam"));
    return permissions;
}
