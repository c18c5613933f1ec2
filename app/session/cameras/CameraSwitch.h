#pragma once

#include "net/pairing/FavoriteDevice.h"
#include "session/cameras/SessionCameraRuntime.h"

#include <QCoro/QCoroTask>
#include <memory>

// The shortest time between two webcam switches of a host, in milliseconds.
inline constexpr qint64 cameraSwitchIntervalMs = 5000;

// The host's switch of a session to another of its cameras, run inside the session's one-at-a-time
// command chain. Checks in order: the peer may select webcams (403 "select-webcam-not-allowed"); no
// recording and no capture under way (409 "invalid-session-state"); the id is one of the session's
// cameras (422 "camera-unavailable"); the camera already selected changes nothing; the previous
// switch was at least 5 s ago (429 "rate-limited"; a switch that is attempted counts, also when it
// fails). Then the open camera is closed, the new one opened with the session's preview and its
// preview confirmed; on success the change is published and the new camera's descriptor rebuilt
// in full. On failure the previous camera is reopened and the mapped camera error thrown; when the
// previous camera cannot come back the session ends with "camera-unavailable".
QCoro::Task<void> selectSessionCamera(std::shared_ptr<SessionCameraRuntime> runtime, QString publicCameraId,
                                      FavoriteDevice peer);
