#pragma once

#include "session/webrtc/PeerConnection.h"

#include <QString>

struct ControllerPreviewRuntime;

// The remote video of the session this installation views: which track the host sends is shown by
// the renderer, and what the renderer reports of it. UI thread only.

// A track of the host's: a video track that belongs to a stream is attached; a track of another
// kind, or a video track without a stream, is logged at WARNING on "WebcamSession" and left alone.
void onRemoteTrack(ControllerPreviewRuntime& runtime, const RemoteTrack& track);

// Shows `track` (of `stream`) in the renderer. A track other than the one attached before starts
// the preview afresh: a replaced one marks the trace interrupted ("track-replaced"), and the first
// frame and the frame size are awaited again. A failure is logged at WARNING on "WebcamSession" and
// the session goes on.
void attachRemoteStream(ControllerPreviewRuntime& runtime, const QString& stream, const RemoteTrack& track);

// The renderer's report of a frame: its first frame (`firstFrame`), or a new size. Keeps the size of
// the frames shown; the first frame of a known size marks the trace started while `sessionCurrent`
// (the session still holds the outgoing slot).
void onRenderedFrame(ControllerPreviewRuntime& runtime, bool firstFrame, bool sessionCurrent);
