#pragma once

#include "core/DeviceInfo.h"
#include "net/pairing/FavoriteDevice.h"
#include "session/capture/CaptureEngine.h"
#include "session/model/PreflightReply.h"

#include <QCoro/QCoroTask>
#include <functional>

// What the preflight answer is made from besides the asking peer.
struct PreflightSources {
    DeviceInfo device;            // this installation
    CaptureEngine& captureEngine; // for the camera service that lists the cameras
    std::function<bool()> busy;   // a session slot is occupied or a controller start is pending
};

// The host's answer to a paired controller's preflight. Refuses with 403 "capture-device-required"
// on an installation that is not a desktop. hasCamera is left out when the peer may not view the
// webcam; otherwise a camera service of its own lists the cameras and is disposed afterwards (a
// failing listing counts as no camera). busy is read after the listing, so it is current.
QCoro::Task<PreflightReply> buildPreflightReply(FavoriteDevice peer, PreflightSources sources);
