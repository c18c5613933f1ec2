#pragma once

#include <QJsonObject>

struct FavoriteDevice;
class JsonWriter;

// What a paired controller may do in a session on this host.
struct SessionPermissions {
    bool canView = true;
    bool canTakePhotos = true;
    bool canRecordVideo = true;
    bool canSelectWebcam = true;

    friend bool operator==(const SessionPermissions&, const SessionPermissions&) = default;

    // The permissions the user gave the paired device.
    static SessionPermissions of(const FavoriteDevice& peer);
};

// The four booleans as keys of the object being written: "canView", "canTakePhotos",
// "canRecordVideo", "canSelectWebcam".
void writeSessionPermissionFields(JsonWriter& out, const SessionPermissions& permissions);
// The four booleans read from those keys of an object, in that order ("Invalid boolean").
SessionPermissions parseSessionPermissionFields(const QJsonObject& object);
