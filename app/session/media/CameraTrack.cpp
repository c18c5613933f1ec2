/*
 * Builds one camera's pipeline and carries its frames out. The source is converted to I420 and
 * reaches a tee, which feeds a tap that discards its frames, a rate-limited and scaled preview,
 * and the capture branches added while it runs. A probe before the tee stores each frame as the
 * latest one and counts it, and start() polls that count to learn that the camera delivers.
 * Preview samples go from the appsink to the registered consumers. Probes and callbacks run on
 * streaming threads, so the frame and the consumers have a mutex each and the count is atomic.
 */
#include "session/media/CameraTrack.h"

#include "channel/MethodChannel.h"
#include "session/media/CaptureSizes.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QUuid>
#include <chrono>
#include <gst/app/gstappsink.h>

SampleRef adoptSample(GstSample* sample) {
    return SampleRef(sample, [](GstSample* value) {
        // A shared_ptr with a custom deleter calls it even for a null pointer, so an empty sample
        // has to be let through here.
        if (value)
            gst_sample_unref(value);
    });
}

namespace {
// The preview's size lives in its caps, right after the scaler, so a new size only renegotiates the
// scaler; its rate is the rate limiter's max-rate, which changes without renegotiation.
// The fraction's type from its function: the stubs that load GStreamer reach no variable of it.
GstCaps* previewCaps(int width, int height) {
    // The caller owns the returned caps and unrefs them once the filter holds its own reference.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                               "height", G_TYPE_INT, height, "pixel-aspect-ratio", gst_fraction_get_type(), 1,
                               1, nullptr);
}
} // namespace

CameraTrack::CameraTrack(QString deviceId, GstElement* source, int width, int height, int fps,
                         QObject* parent)
    : QObject(parent)
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , deviceId_(std::move(deviceId))
    , width_(width)
    , height_(height)
    , fps_(fps) {
    MediaPipeline::ensureInitialised();
    // The first preview profile fits 1280 × 720: a 1920 × 1080 camera gets scale 2/3 and so 1280 ×
    // 720, while 640 × 480 stays as it is.
    const QSize preview = CaptureSizes::fitVideoSize(width, height, 1280, 720);
    previewWidth_ = preview.width();
    previewHeight_ = preview.height();
    previewFps_ = fps;

    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    // The elements with a name are looked up again through the pipeline after construction, so the
    // names here and in setPreviewProfile, attachBranch and detachBranch must match.
    GstElement* split = gst_element_factory_make("tee", "split");
    GstElement* tapQueue = gst_element_factory_make("queue", nullptr);
    GstElement* tapSink = gst_element_factory_make("fakesink", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* rate = gst_element_factory_make("videorate", "previewrate");
    GstElement* previewFilter = gst_element_factory_make("capsfilter", "previewcaps");
    GstElement* previewSink = gst_element_factory_make("appsink", "preview");

    GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(format, "caps", i420, nullptr);
    gst_caps_unref(i420);
    g_object_set(split, "allow-not-linked", TRUE, nullptr);
    // Leaky 2 makes a full queue drop its oldest buffer, so the tap does not block the camera's
    // thread.
    g_object_set(tapQueue, "leaky", 2, "max-size-buffers", 1u, nullptr);
    // Without sync the sink takes frames as they come, and without async the pipeline's state
    // change does not wait for a first frame here.
    g_object_set(tapSink, "sync", FALSE, "async", FALSE, nullptr);
    // With drop-only the rate limiter leaves frames out but does not repeat any to fill a gap.
    g_object_set(rate, "drop-only", TRUE, "max-rate", fps, nullptr);
    GstCaps* caps = previewCaps(previewWidth_, previewHeight_);
    g_object_set(previewFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(previewSink, "sync", FALSE, "async", FALSE, "drop", TRUE, "max-buffers", 1u, nullptr);

    gst_bin_add_many(GST_BIN(pipeline), source, convert, format, split, tapQueue, tapSink, scale, rate,
                     previewFilter, previewSink, nullptr);
    gst_element_link_many(source, convert, format, split, nullptr);
    gst_element_link_many(split, tapQueue, tapSink, nullptr);
    // The preview runs on the camera's thread, without a queue's hand-off to a thread of its own: its
    // sink drops what its consumers have not taken, and they only hand the frame on.
    gst_element_link_many(split, rate, scale, previewFilter, previewSink, nullptr);

    // At the tee's input the probe sees every converted frame at full size, before the queue or
    // the rate limiter can drop it.
    GstPad* splitSink = gst_element_get_static_pad(split, "sink");
    gst_pad_add_probe(splitSink, GST_PAD_PROBE_TYPE_BUFFER, &CameraTrack::onFrame, this, nullptr);
    gst_object_unref(splitSink);

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CameraTrack::onPreviewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(previewSink), &callbacks, this, nullptr);

    pipeline_ = std::make_unique<MediaPipeline>(pipeline);
    // The message is kept in any case, but the signal goes out only for a live track: a failure
    // while starting reaches the caller as start()'s exception instead.
    connect(pipeline_.get(), &MediaPipeline::failed, this, [this](const QString& message) {
        lastError_ = message;
        if (live_)
            Q_EMIT failed(message);
    });
}

CameraTrack::~CameraTrack() {
    // The probe and the appsink callback hold a plain pointer to this object, so the pipeline is
    // stopped before the members they use are destroyed.
    stop();
}

QCoro::Task<void> CameraTrack::start(int limitMs) {
    // An error left from an earlier run would otherwise end the wait below at once.
    lastError_.clear();
    if (!pipeline_->play())
        throw PlatformException(QStringLiteral("NotReadableError"),
                                QStringLiteral("Could not start video source"));
    // The track can be destroyed while this coroutine sleeps; the guard is checked after each
    // sleep, before any member is touched.
    QPointer<CameraTrack> self(this);
    QDeadlineTimer deadline(limitMs);
    while (framesReceived_.load() == 0) {
        // The failed handler fills lastError_ while the event loop runs during the sleeps. A
        // reported error takes precedence over the timeout text.
        if (!lastError_.isEmpty() || deadline.hasExpired()) {
            const QString message =
                lastError_.isEmpty() ? QStringLiteral("Timeout starting video source") : lastError_;
            pipeline_->stop();
            throw PlatformException(QStringLiteral("NotReadableError"), message);
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!self)
            throw PlatformException(QStringLiteral("AbortError"), QStringLiteral("The track was stopped"));
    }
    live_ = true;
}

void CameraTrack::stop() {
    // Cleared first, so that an error reported while the pipeline stops is not emitted as a camera
    // failure. Consumers are dropped too and have to be added again for another start.
    live_ = false;
    pipeline_->stop();
    {
        std::lock_guard lock(consumersMutex_);
        consumers_.clear();
    }
    // The consumers' lock is already released here, so the two mutexes are not held together.
    std::lock_guard lock(frameMutex_);
    lastFrame_.reset();
}

SampleRef CameraTrack::lastFrame() const {
    std::lock_guard lock(frameMutex_);
    return lastFrame_;
}

void CameraTrack::setPreviewProfile(int maxWidth, int maxHeight, int maxFps) {
    // Fitted from the capture size, not from the current preview, so a small profile can be
    // followed by a larger one without loss.
    const QSize size = CaptureSizes::fitVideoSize(width_, height_, maxWidth, maxHeight);
    previewWidth_ = size.width();
    previewHeight_ = size.height();
    // With a 30 fps camera a wish of 60 gives 30 and a wish of 0 gives 1. The clamp needs fps_ to
    // be at least 1.
    previewFps_ = std::clamp(maxFps, 1, fps_);
    g_object_set(pipeline_->byName("previewrate"), "max-rate", previewFps_, nullptr);
    GstCaps* caps = previewCaps(previewWidth_, previewHeight_);
    g_object_set(pipeline_->byName("previewcaps"), "caps", caps, nullptr);
    gst_caps_unref(caps);
}

int CameraTrack::addPreviewConsumer(FrameConsumer consumer, PreviewUse use) {
    // Delivery holds this same mutex while consumers run, so a consumer must not add or remove one
    // from inside its call. In return, once removePreviewConsumer is through, the removed consumer
    // is not called again.
    std::lock_guard lock(consumersMutex_);
    const int token = nextToken_++;
    consumers_[token] = {use, std::move(consumer)};
    return token;
}

void CameraTrack::removePreviewConsumer(int token) {
    std::lock_guard lock(consumersMutex_);
    consumers_.erase(token);
}

bool CameraTrack::attachBranch(GstElement* branch) {
    GstElement* split = pipeline_->byName("split");
    // The bin takes over a floating branch. On either failure below the branch is stopped and
    // removed, so a caller without a reference of its own must not use it after false.
    gst_bin_add(GST_BIN(pipeline_->element()), branch);
    // The branch runs before the tee feeds it: a frame pushed into a branch that is still stopped
    // comes back as "flushing", and the tee would pass that on and stop the camera.
    if (!gst_element_sync_state_with_parent(branch)) {
        gst_element_set_state(branch, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_->element()), branch);
        return false;
    }
    GstPad* teePad = gst_element_request_pad_simple(split, "src_%u");
    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    const bool linked = gst_pad_link(teePad, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(sinkPad);
    if (!linked) {
        gst_element_release_request_pad(split, teePad);
        gst_object_unref(teePad);
        gst_element_set_state(branch, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_->element()), branch);
        return false;
    }
    // The reference to the requested pad stays in the map until detachBranch releases it; the
    // entry also marks the branch as attached.
    branchPads_[branch] = teePad;
    return true;
}

namespace {
// Carries the end of stream of a draining branch back to the waiting task.
struct DrainState {
    std::atomic<bool> done{false};
};

GstPadProbeReturn onBranchEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    // Runs on a streaming thread and only takes note of the event; returning OK lets the end of
    // stream go on to the sink.
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
        static_cast<DrainState*>(data)->done.store(true);
    return GST_PAD_PROBE_OK;
}

// Finds the branch's last element: the one whose source pads are all unlinked (a sink).
GstPad* branchSinkPad(GstElement* branch) {
    GstPad* result = nullptr;
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(branch));
    GValue item = G_VALUE_INIT;
    // Only the first sink found is watched. The pad returned carries a reference for the caller to
    // drop, and a branch without a sink gives null.
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* sink = GST_ELEMENT(g_value_get_object(&item));
        result = gst_element_get_static_pad(sink, "sink");
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return result;
}
} // namespace

QCoro::Task<bool> CameraTrack::detachBranch(GstElement* branch, bool drain, int limitMs) {
    auto found = branchPads_.find(branch);
    if (found == branchPads_.end())
        co_return false;
    GstPad* teePad = found->second;
    // Erased before the first wait, so a second call for the same branch finds nothing and returns
    // false instead of releasing the pad twice.
    branchPads_.erase(found);
    // This reference keeps the branch valid through the wait and past its removal from the bin.
    gst_object_ref(branch);

    auto state = std::make_shared<DrainState>();
    GstPad* endPad = drain ? branchSinkPad(branch) : nullptr;
    gulong eventProbe = 0;
    // The probe is set before the end of stream is sent, so the event cannot pass unseen. It holds
    // a plain pointer to the state, so both ways out remove it before the state goes.
    if (endPad)
        eventProbe = gst_pad_add_probe(endPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onBranchEvent,
                                       state.get(), nullptr);

    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    // Unlinking first keeps further camera frames out of the branch, and the end of stream sent
    // below then ends this branch alone while the preview goes on.
    gst_pad_unlink(teePad, sinkPad);
    gst_element_release_request_pad(pipeline_->byName("split"), teePad);
    gst_object_unref(teePad);

    // A detach without drain counts as drained; with drain the result is true only when the end of
    // stream reached the sink in time.
    bool drained = !drain;
    if (drain && endPad) {
        gst_pad_send_event(sinkPad, gst_event_new_eos());
        QPointer<CameraTrack> self(this);
        QDeadlineTimer deadline(limitMs);
        while (!state->done.load() && !deadline.hasExpired())
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        drained = state->done.load();
        // When the track went during the wait, its pipeline must not be touched any more, so the
        // cleanup uses only the references held here.
        if (!self) {
            gst_pad_remove_probe(endPad, eventProbe);
            gst_object_unref(endPad);
            gst_object_unref(sinkPad);
            gst_element_set_state(branch, GST_STATE_NULL);
            gst_object_unref(branch);
            co_return drained;
        }
    }
    if (endPad) {
        gst_pad_remove_probe(endPad, eventProbe);
        gst_object_unref(endPad);
    }
    gst_object_unref(sinkPad);
    // An element has to be in the NULL state before its last reference goes, so the branch is
    // stopped ahead of the removal.
    gst_element_set_state(branch, GST_STATE_NULL);
    if (GST_OBJECT_PARENT(branch) == GST_OBJECT(pipeline_->element()))
        gst_bin_remove(GST_BIN(pipeline_->element()), branch);
    gst_object_unref(branch);
    co_return drained;
}

GstPadProbeReturn CameraTrack::onFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<CameraTrack*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The sample refers to the buffer and caps without copying pixels, and takes its own reference
    // to the caps.
    SampleRef sample = adoptSample(gst_sample_new(GST_PAD_PROBE_INFO_BUFFER(info), caps, nullptr, nullptr));
    if (caps)
        gst_caps_unref(caps);
    {
        std::lock_guard lock(self->frameMutex_);
        self->lastFrame_ = std::move(sample);
    }
    // Counted after the frame is stored, so when start() sees the first count, lastFrame() already
    // has a frame.
    self->framesReceived_.fetch_add(1);
    return GST_PAD_PROBE_OK;
}

GstFlowReturn CameraTrack::onPreviewSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<CameraTrack*>(data);
    SampleRef sample = adoptSample(gst_app_sink_pull_sample(sink));
    // A pull can come back empty when the sink stops or ends; this is no stream error.
    if (!sample)
        return GST_FLOW_OK;
    std::lock_guard lock(self->consumersMutex_);
    // Two passes over the map: the handsOn consumers in token order, then those that copy.
    for (const PreviewUse use : {PreviewUse::handsOn, PreviewUse::copies})
        for (auto& [token, consumer] : self->consumers_)
            if (consumer.first == use)
                consumer.second(sample);
    return GST_FLOW_OK;
}
