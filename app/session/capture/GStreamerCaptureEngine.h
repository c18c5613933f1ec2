#pragma once

#include "session/capture/CaptureEngine.h"
#include "session/capture/RecordingBranch.h"
#include "session/media/CameraTrack.h"

#include <QString>
#include <QThreadPool>
#include <map>
#include <memory>

// The capture engine on GStreamer: it attaches to this process's live camera tracks and makes photos
// (JPEG), recordings (MP4, H.264) and their posters from their frames, hashing what it writes on
// worker threads.
class GStreamerCaptureEngine : public CaptureEngine {
    Q_OBJECT
public:
    explicit GStreamerCaptureEngine(QObject* parent = nullptr);
    ~GStreamerCaptureEngine() override;

    QCoro::Task<QString> attach(QString trackId) override;
    QCoro::Task<bool> isReady(QString handle) override;
    QCoro::Task<CaptureProfile> profile(QString handle) override;
    QCoro::Task<void> setPreviewProfile(QString trackId, PreviewProfile profile) override;
    QCoro::Task<CaptureResult> photo(QString handle, PhotoRequest request) override;
    QCoro::Task<RecordingProfile> startRecording(QString handle, RecordingRequest request) override;
    QCoro::Task<CaptureResult> stopRecording(QString handle, PosterRequest poster) override;
    QCoro::Task<void> release(QString handle) override;

    // How many camera tracks it is attached to now.
    int attachmentCount() const { return int(attachments_.size()); }

private:
    struct Attachment {
        std::shared_ptr<CameraTrack> track;
        std::unique_ptr<RecordingBranch> recording;
        QString recordingId;
    };

    Attachment& attachment(const QString& handle);
    static std::shared_ptr<CameraTrack> liveTrack(const QString& trackId);

    std::map<QString, Attachment> attachments_;
    QThreadPool workers_;
};
