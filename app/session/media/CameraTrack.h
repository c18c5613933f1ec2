#pragma once

#include "session/media/MediaPipeline.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <map>
#include <memory>
#include <mutex>

// A reference to one GStreamer sample, released when the last copy goes.
using SampleRef = std::shared_ptr<GstSample>;
SampleRef adoptSample(GstSample* sample);

// One open camera: its own pipeline from the source through a tee. The tee feeds a frame tap (the
// latest full-size frame and a running frame count), the scaled live-preview output that senders
// and renderers subscribe to, and any branch a capture adds (a recording).
class CameraTrack : public QObject {
    Q_OBJECT
public:
    using FrameConsumer = std::function<void(const SampleRef&)>;
    // What a preview consumer does with a frame. Consumers run one after another on the camera's
    // thread, and those that only hand the frame on (to an encoder's queue) go first, so that the
    // frame that is sent does not wait for a copy made to show it here.
    enum class PreviewUse { handsOn, copies };

    // `source` is a bin with one source pad delivering raw video of width × height at fps.
    CameraTrack(QString deviceId, GstElement* source, int width, int height, int fps,
                QObject* parent = nullptr);
    ~CameraTrack() override;

    const QString& id() const { return id_; }
    const QString& deviceId() const { return deviceId_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int fps() const { return fps_; }
    bool live() const { return live_; }

    // Starts the camera and waits for its first frame; throws PlatformException
    // ("NotReadableError") when the device fails or stays silent for `limitMs`.
    QCoro::Task<void> start(int limitMs = 10000);
    void stop();

    qint64 framesReceived() const { return framesReceived_.load(); }
    // The latest camera frame at capture size, or null before the first one.
    SampleRef lastFrame() const;

    // Preview output: frames scaled into maxWidth × maxHeight (never up) at no more than maxFps.
    void setPreviewProfile(int maxWidth, int maxHeight, int maxFps);
    int previewWidth() const { return previewWidth_; }
    int previewHeight() const { return previewHeight_; }
    int previewFps() const { return previewFps_; }

    // Consumers run on a streaming thread; keep them short. Returns a token for removal.
    int addPreviewConsumer(FrameConsumer consumer, PreviewUse use = PreviewUse::copies);
    void removePreviewConsumer(int token);

    // Links a bin with one sink pad to the tee and starts it with the pipeline.
    bool attachBranch(GstElement* branch);
    // Unlinks the branch; with `drain` an end of stream runs through it first, and the task
    // resolves once its sink has seen it (or after `limitMs`). The branch is then removed.
    QCoro::Task<bool> detachBranch(GstElement* branch, bool drain, int limitMs);

Q_SIGNALS:
    void failed(const QString& message);

private:
    static GstPadProbeReturn onFrame(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstFlowReturn onPreviewSample(GstAppSink* sink, gpointer self);

    QString id_;
    QString deviceId_;
    int width_;
    int height_;
    int fps_;
    int previewWidth_;
    int previewHeight_;
    int previewFps_;
    bool live_ = false;
    std::unique_ptr<MediaPipeline> pipeline_;
    std::atomic<qint64> framesReceived_{0};
    // Separate locks: the camera's own thread only ever waits for the frame slot, never for a
    // consumer that is busy encoding or rendering.
    mutable std::mutex frameMutex_;
    SampleRef lastFrame_;
    std::mutex consumersMutex_;
    std::map<int, std::pair<PreviewUse, FrameConsumer>> consumers_;
    int nextToken_ = 1;
    std::map<GstElement*, GstPad*> branchPads_;
    QString lastError_;
};
