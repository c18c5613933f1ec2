/*
 * Connects the remote video track to the renderer and turns the renderer's frame reports into
 * preview state. A track passes from onRemoteTrack to attachRemoteStream, which clears the frame
 * fields of the runtime when the track changes; onRenderedFrame fills them later. Both of these do
 * nothing once the runtime is closed or has no peer connection.
 */
#include "session/controller/RemoteTrackAttachment.h"

#include "session/Loggers.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/host/CleanupStep.h"

void onRemoteTrack(ControllerPreviewRuntime& runtime, const RemoteTrack& track) {
    if (track.kind != u"video") {
        // The session's offer asks for video alone; whatever else a host sends is received and
        // dropped.
        qCWarning(logWebcamSession).noquote()
            << QStringLiteral("[WebRTC][controller] Remote %1 track ignored; only video is shown")
                   .arg(track.kind);
        return;
    }
    runtime.trackSeen = true;
    if (track.streamIds.isEmpty()) {
        qCWarning(logWebcamSession)
            << "[WebRTC][controller] Video track has no associated MediaStream; renderer was not attached";
        return;
    }
    attachRemoteStream(runtime, track.streamIds.front(), track);
}

void attachRemoteStream(ControllerPreviewRuntime& runtime, const QString& stream, const RemoteTrack& track) {
    if (!runtime.peerConnection || runtime.closed)
        return;
    if (runtime.attachedTrackId != track.id) {
        // The first track replaces nothing, so only a change from one id to another marks an
        // interruption.
        if (runtime.attachedTrackId && runtime.trace)
            runtime.trace->markPreviewInterrupted(QStringLiteral("track-replaced"));
        runtime.attachedTrackId = track.id;
        // Cleared before showRemoteTrack, so that a frame reported from then on is not wiped.
        runtime.pendingFirstFrame = false;
        runtime.firstFrame = false;
        runtime.frameWidth = 0;
        runtime.frameHeight = 0;
    }
    try {
        runtime.peerConnection->showRemoteTrack(stream, track.id);
    } catch (...) {
        if (!runtime.closed)
            qCWarning(logWebcamSession).noquote()
                << QStringLiteral("[WebRTC][controller] Renderer attachment failed (") +
                       errorTypeName(std::current_exception()) + u')';
    }
}

void onRenderedFrame(ControllerPreviewRuntime& runtime, bool firstFrame, bool sessionCurrent) {
    if (runtime.closed || !runtime.peerConnection)
        return;
    // A first frame may be reported before its size is known. At 0x0 the flag stays pending, and a
    // later report of 640x480 with `firstFrame` false still marks the start, once.
    if (firstFrame)
        runtime.pendingFirstFrame = true;
    const VideoRenderer& renderer = runtime.peerConnection->renderer();
    const int width = renderer.videoWidth();
    const int height = renderer.videoHeight();
    if (width <= 0 || height <= 0)
        return;
    const bool wasPending = std::exchange(runtime.pendingFirstFrame, false);
    runtime.frameWidth = width;
    runtime.frameHeight = height;
    runtime.firstFrame = runtime.firstFrame || wasPending;
    if (wasPending && sessionCurrent && runtime.trace)
        runtime.trace->markPreviewStarted(
            {{QStringLiteral("basis"), QStringLiteral("first-frame")},
             {QStringLiteral("size"), QString::number(width) + u'x' + QString::number(height)}});
}
