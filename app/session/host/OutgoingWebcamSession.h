#pragma once

#include "net/discovery/Device.h"

#include <QString>

// This installation viewing a host's webcam. Only what the rest of the engine reads of it so far:
// which session it is and which host serves it.
struct OutgoingWebcamSession {
    QString sessionId;
    Device host;

    friend bool operator==(const OutgoingWebcamSession&, const OutgoingWebcamSession&) = default;
};
