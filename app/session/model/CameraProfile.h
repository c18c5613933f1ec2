#pragma once

#include <QJsonValue>

class JsonWriter;

// One capture profile a session camera offers.
struct CameraProfile {
    int width = 0;  // 1..4096
    int height = 0; // 1..4096
    int fps = 0;    // 1..30

    friend bool operator==(const CameraProfile&, const CameraProfile&) = default;
};

// {"width", "height", "fps"} in that order.
void writeCameraProfile(JsonWriter& out, const CameraProfile& profile);
// Exactly the three keys ("Invalid object shape"), then width, height and fps within their bounds.
CameraProfile parseCameraProfile(const QJsonValue& value);
