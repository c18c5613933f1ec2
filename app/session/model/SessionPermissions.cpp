#include "session/model/SessionPermissions.h"

#include "core/wire/JsonWriter.h"
#include "net/pairing/FavoriteDevice.h"

SessionPermissions SessionPermissions::of(const FavoriteDevice& peer) {
    return {peer.allowViewWebcam, peer.allowTakePhotos, peer.allowRecordVideo, peer.allowSelectWebcam};
}

void writeSessionPermissionFields(JsonWriter& out, const SessionPermissions& permissions) {
    out.field(u"canView", permissions.canView);
    out.field(u"canTakePhotos", permissions.canTakePhotos);
    out.field(u"canRecordVideo", permissions.canRecordVideo);
    out.field(u"canSelectWebcam", permissions.canSelectWebcam);
}
