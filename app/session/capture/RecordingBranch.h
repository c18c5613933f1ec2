#pragma once

#include "session/media/CameraTrack.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <gst/gst.h>
#include <memory>

// One recording on a camera's tee: scaled, rate-limited, H.264 (x264, high profile, avc1 sample
// entries) in an MP4 with the index up front and no audio. It writes to a temporary name and moves
// the file into place once the muxer has finished it.
class RecordingBranch {
public:
    struct Stats {
        qint64 frames = 0;
        qint64 durationMs = 0;
    };

    RecordingBranch(std::shared_ptr<CameraTrack> track, QString path, int width, int height, int fps,
                    int bitrate);
    ~RecordingBranch();
    RecordingBranch(const RecordingBranch&) = delete;
    RecordingBranch& operator=(const RecordingBranch&) = delete;

    const QString& path() const { return path_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int fps() const { return fps_; }
    int bitrate() const { return bitrate_; }

    // Throws std::runtime_error when the branch cannot join the camera's pipeline.
    void start();
    // Resolves once the first frame has reached the encoder, so that the recording really runs
    // when its start is reported; false after `limitMs`.
    QCoro::Task<bool> waitForFirstFrame(int limitMs);
    // Finishes the file (end of stream through the muxer) and moves it into place. Throws
    // std::runtime_error when the file could not be finished within `limitMs` or has no frame.
    QCoro::Task<Stats> finish(int limitMs);
    // Drops the recording and its partial file.
    QCoro::Task<void> abandon();

private:
    static GstPadProbeReturn onEncoderInput(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn rebase(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    std::shared_ptr<CameraTrack> track_;
    QString path_;
    QString partialPath_;
    int width_;
    int height_;
    int fps_;
    int bitrate_;
    GstElement* bin_ = nullptr;
    bool attached_ = false;
    std::atomic<qint64> frames_{0};
    std::atomic<qint64> firstPts_{-1};
    std::atomic<qint64> lastPts_{-1};
    qint64 origin_ = -1; // the camera timestamp of the recording's first frame
};
