#pragma once

#include "session/media/CameraTrack.h"
#include "session/media/MediaDevices.h"
#include "session/media/VideoSinkModule.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <atomic>
#include <memory>

// Hands decoded or camera frames (raw I420 samples) to a QVideoSink, the one a QML VideoOutput
// shows, through the video module. Frames arrive on streaming threads and are delivered on the
// renderer's thread.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject* parent = nullptr);
    ~VideoRenderer() override;

    // The QVideoSink that shows the frames, or null: then frames are counted but not copied.
    void setVideoSink(QObject* sink);
    QObject* videoSink() const { return sink_; }

    // Shows the preview of a camera track until detached (or another track is attached).
    void attachTrack(const std::shared_ptr<CameraTrack>& track);
    void detach();

    // Thread-safe: one I420 frame.
    void pushSample(const SampleRef& sample);

    // Reports the next frame as a first frame again (a new source), and its size as a new size.
    void restart();

    int videoWidth() const { return width_.load(); }
    int videoHeight() const { return height_.load(); }
    qint64 framesRendered() const { return rendered_.load(); }

    // With synthetic stamps on (benchmarks only): the last stamped frames handed to the sink, oldest
    // first, each as its number and its milliseconds from the camera to the sink. Renderer's thread.
    const QList<QPair<int, double>>& stampedFrames() const { return stamped_; }

Q_SIGNALS:
    // Once, for the first frame after construction or restart().
    void firstFrameRendered();
    // For each frame whose size differs from the one shown before.
    void resized();

private:
    void present(const std::shared_ptr<const ScreenPicture>& picture, QSize size,
                 std::optional<MediaDevices::FrameStamp> stamp);

    // Loaded with the first renderer, on its thread, so that no frame waits for it.
    VideoSinkModule* const module_;
    QPointer<QObject> sink_;
    // Whether a sink is set, for the streaming threads.
    std::atomic<bool> showing_{false};
    std::weak_ptr<CameraTrack> track_;
    int consumer_ = 0;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<qint64> rendered_{0};
    bool first_ = true;
    QSize shownSize_;
    QList<QPair<int, double>> stamped_;
};
