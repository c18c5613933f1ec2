/*
 * Records a camera track by joining a GStreamer bin to it that scales, fixes the frame rate,
 * encodes H.264 and writes an MP4 to a ".part" file. `start` comes first, then
 * `waitForFirstFrame`, and then either `finish`, which drains the bin and renames the file, or
 * `abandon`, which discards it. Two pad probes run on the streaming thread: one shifts timestamps
 * to start at zero, the other counts frames and notes the first and last timestamp. Those numbers
 * are atomic because the waiting and finishing calls read them from another thread.
 */
#include "session/capture/RecordingBranch.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <chrono>
#include <stdexcept>

// The clamp turns 60 into 30 and 0 into 1. A rate of at least 1 also keeps the frame length in
// `finish` from dividing by zero.
RecordingBranch::RecordingBranch(std::shared_ptr<CameraTrack> track, QString path, int width, int height,
                                 int fps, int bitrate)
    : track_(std::move(track))
    , path_(std::move(path))
    , partialPath_(path_ + QStringLiteral(".part"))
    , width_(width)
    , height_(height)
    , fps_(std::clamp(fps, 1, 30))
    , bitrate_(bitrate) {}

// After `finish` or `abandon` has cleared `attached_`, only the reference to the bin is left to
// give back.
RecordingBranch::~RecordingBranch() {
    if (attached_) {
        // Without draining the detach completes at once; the partial file goes with it.
        track_->detachBranch(bin_, false, 0);
        QFile::remove(partialPath_);
    }
    if (bin_)
        gst_object_unref(bin_);
}

void RecordingBranch::start() {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* rate = gst_element_factory_make("videorate", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* encoder = gst_element_factory_make("x264enc", nullptr);
    GstElement* profile = gst_element_factory_make("capsfilter", nullptr);
    GstElement* parse = gst_element_factory_make("h264parse", nullptr);
    GstElement* mux = gst_element_factory_make("mp4mux", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!queue || !scale || !rate || !filter || !encoder || !profile || !parse || !mux || !sink)
        throw std::runtime_error("A recording element is missing");

    // A few raw frames may wait for the encoder; beyond that the oldest drop, so a slow encoder never
    // holds on to the camera's frames and the live preview keeps its pace.
    g_object_set(queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky", 2,
                 nullptr);
    // The fraction's type from its function: the stubs that load GStreamer reach no variable of it.
    const GType fraction = gst_fraction_get_type();
    // These caps make videoscale and videorate do their work: whatever the camera sends, the
    // encoder gets this size, square pixels and a constant rate.
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                            "pixel-aspect-ratio", fraction, 1, 1, "framerate", fraction, fps_, 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "veryfast");
    gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
    // x264enc counts in kbit/s, so 4000000 becomes 4000, and never less than 100. A key frame
    // comes at least every two seconds, which is 60 frames at 30 fps, so players can seek.
    g_object_set(encoder, "bitrate", guint(std::max(bitrate_ / 1000, 100)), "key-int-max", guint(fps_ * 2),
                 nullptr);
    // mp4mux takes H.264 in this packaging: length-prefixed (avc) and one whole picture per
    // buffer.
    GstCaps* h264 = gst_caps_from_string("video/x-h264,profile=high,stream-format=avc,alignment=au");
    g_object_set(profile, "caps", h264, nullptr);
    gst_caps_unref(h264);
    // The index goes to the front of the file, so playback can begin before all of it is loaded;
    // this rewriting is part of the time needed to finish.
    g_object_set(mux, "faststart", TRUE, nullptr);
    const QByteArray location = QFile::encodeName(partialPath_);
    // The bin joins a pipeline that is already running, so the sink must not hold it up waiting
    // for a first buffer, nor pace its writes by the clock.
    g_object_set(sink, "location", location.constData(), "async", FALSE, "sync", FALSE, nullptr);

    gst_bin_add_many(GST_BIN(bin), queue, scale, rate, filter, encoder, profile, parse, mux, sink, nullptr);
    if (!gst_element_link_many(queue, scale, rate, filter, encoder, profile, parse, mux, sink, nullptr)) {
        // The elements belong to the bin by now, so dropping it frees them too.
        gst_object_unref(bin);
        throw std::runtime_error("The recording elements do not link");
    }
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", queueSink));
    gst_object_unref(queueSink);
    GstPad* queueSource = gst_element_get_static_pad(queue, "src");
    // The probe sits behind the queue, so the first frame that leaves the queue sets the zero
    // point. Both probes get a bare `this`, so the bin must be detached before this object goes.
    gst_pad_add_probe(queueSource, GST_PAD_PROBE_TYPE_BUFFER, &RecordingBranch::rebase, this, nullptr);
    gst_object_unref(queueSource);
    GstPad* encoderSink = gst_element_get_static_pad(encoder, "sink");
    gst_pad_add_probe(encoderSink, GST_PAD_PROBE_TYPE_BUFFER, &RecordingBranch::onEncoderInput, this,
                      nullptr);
    gst_object_unref(encoderSink);

    // This reference, returned in the destructor, keeps `bin_` valid after the track has let go of
    // the bin.
    bin_ = GST_ELEMENT(gst_object_ref(bin));
    if (!track_->attachBranch(bin))
        throw std::runtime_error("The recording could not join the camera");
    attached_ = true;
}

QCoro::Task<bool> RecordingBranch::waitForFirstFrame(int limitMs) {
    QDeadlineTimer deadline(limitMs);
    // The count is polled every 10 ms because it grows on a streaming thread; the sleep suspends
    // the coroutine and leaves the event loop free.
    while (frames_.load() == 0 && !deadline.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return frames_.load() > 0;
}

QCoro::Task<RecordingBranch::Stats> RecordingBranch::finish(int limitMs) {
    if (!attached_)
        throw std::runtime_error("The recording is not running");
    // Cleared before the await, so that neither a second call nor the destructor detaches the bin
    // again.
    attached_ = false;
    // The drain matters because the muxer writes the MP4 index only at the end of the stream; a
    // file cut off before that cannot be played.
    const bool drained = co_await track_->detachBranch(bin_, true, limitMs);
    if (!drained) {
        QFile::remove(partialPath_);
        throw std::runtime_error("The recording did not finish in time");
    }
    Stats stats;
    stats.frames = frames_.load();
    if (stats.frames == 0) {
        QFile::remove(partialPath_);
        throw std::runtime_error("The recording holds no frame");
    }
    // The last timestamp marks the start of the last frame, so one frame length is added. At 25
    // fps, 50 frames run from 0 to 1960 ms, and 40 ms more gives 2000 ms.
    const qint64 spanNs = lastPts_.load() - firstPts_.load() + GST_SECOND / fps_;
    stats.durationMs = spanNs / GST_MSECOND;
    // QFile::rename does not overwrite, so an older file has to go first. That happens only after
    // a good drain, so a failed recording leaves it alone.
    QFile::remove(path_);
    if (!QFile::rename(partialPath_, path_)) {
        QFile::remove(partialPath_);
        throw std::runtime_error("Could not move the recording into place");
    }
    co_return stats;
}

QCoro::Task<void> RecordingBranch::abandon() {
    if (attached_) {
        attached_ = false;
        co_await track_->detachBranch(bin_, false, 0);
    }
    // The partial file is removed even when the branch was not attached; if there is none, this
    // does nothing.
    QFile::remove(partialPath_);
}

// The camera has been running before the recording began; the file's clock starts at its first
// frame, or the muxer would count the time before it as part of the video.
GstPadProbeReturn RecordingBranch::rebase(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<RecordingBranch*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    if (self->origin_ < 0)
        self->origin_ = qint64(GST_BUFFER_PTS(buffer));
    // The camera's other consumers may share this buffer, so it may be replaced by a copy here.
    // The probe info must then be given the new pointer, as the old one is no longer ours.
    buffer = gst_buffer_make_writable(buffer);
    const qint64 pts = qint64(GST_BUFFER_PTS(buffer)) - self->origin_;
    // With a first frame at 5000 ms, one at 5040 ms becomes 40 ms. A frame stamped before the
    // first is held at 0, since a negative value would wrap to a huge unsigned time.
    GST_BUFFER_PTS(buffer) = GstClockTime(std::max<qint64>(pts, 0));
    // A decode time would still be on the camera's clock and no longer match the shifted
    // timestamp.
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// Sees frames after videorate, so the count is of frames given to the encoder, including repeated
// ones, not of camera frames.
GstPadProbeReturn RecordingBranch::onEncoderInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<RecordingBranch*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const qint64 pts = static_cast<qint64>(GST_BUFFER_PTS(buffer));
        qint64 expected = -1;
        // The exchange succeeds only while `firstPts_` is still -1, so later frames move only
        // `lastPts_`.
        self->firstPts_.compare_exchange_strong(expected, pts);
        self->lastPts_.store(pts);
    }
    // Counted after the timestamps are stored, so a reader that sees the count rise also sees that
    // frame's times.
    self->frames_.fetch_add(1);
    return GST_PAD_PROBE_OK;
}
