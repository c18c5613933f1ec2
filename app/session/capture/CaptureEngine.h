#pragma once

#include "artifacts/CaptureResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// What the engine knows of an attached camera: its capture size and the camera frames it has received.
struct CaptureProfile {
    int width = 0;
    int height = 0;
    qint64 framesReceived = 0;
};

// The box a camera track's preview is scaled into; without a rate the preview keeps its own.
struct PreviewProfile {
    int maxWidth = 0;
    int maxHeight = 0;
    std::optional<int> maxFps;
};

// A photo: a JPEG of the camera's latest frame, scaled into the box (never up).
struct PhotoRequest {
    QString path;
    int maxWidth = 0;
    int maxHeight = 0;
    int jpegQuality = 90;
};

// A recording: H.264 in MP4, scaled into the box (never up), at most `fps` frames a second.
struct RecordingRequest {
    QString path;
    int maxWidth = 0;
    int maxHeight = 0;
    int fps = 30;
    int bitrate = 4000000;
};

// A recording as it runs: the engine's id for it and what it encodes.
struct RecordingProfile {
    QString profileRecordingId;
    int width = 0;
    int height = 0;
    int fps = 0;
    int bitrate = 0;
};

// The poster a finished recording gets: a JPEG of the camera's latest frame.
struct PosterRequest {
    QString path;
    int quality = 85;
};

// The capture engine as the camera service uses it: it attaches to a live camera track, reports its
// profile, takes photos and records from it, and lets go of it. An attachment is named by the handle
// that `attach` returns. Each call fails with CaptureEngineError.
class CaptureEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QString> attach(QString trackId) = 0;
    // True once the engine holds a frame of the attached track.
    virtual QCoro::Task<bool> isReady(QString handle) = 0;
    virtual QCoro::Task<CaptureProfile> profile(QString handle) = 0;
    // Applies to the track itself, attached or not.
    virtual QCoro::Task<void> setPreviewProfile(QString trackId, PreviewProfile profile) = 0;
    virtual QCoro::Task<CaptureResult> photo(QString handle, PhotoRequest request) = 0;
    // Resolves once the recording really runs: its first frame has reached the encoder.
    virtual QCoro::Task<RecordingProfile> startRecording(QString handle, RecordingRequest request) = 0;
    // The finished MP4, with the result of its poster.
    virtual QCoro::Task<CaptureResult> stopRecording(QString handle, PosterRequest poster) = 0;
    // Drops the attachment and a recording it still runs; an unknown handle is no failure.
    virtual QCoro::Task<void> release(QString handle) = 0;
};
