/*
 * Moves I420 frames from the thread that calls pushSample() to the renderer's own thread. The
 * pixels are copied on the calling thread, and a queued call to present() then counts the frame,
 * shows it and emits the signals. Only the atomics and the fixed module pointer are read on the
 * pushing side; the sink, the first-frame flag, the shown size and the stamps are left to
 * present().
 */
#include "session/media/VideoRenderer.h"

#include <gst/video/video.h>

VideoRenderer::VideoRenderer(QObject* parent)
    : QObject(parent)
    , module_(videoSinkModule()) {}

VideoRenderer::~VideoRenderer() {
    // The track's consumer calls into this object, so it is removed before the members go.
    detach();
}

void VideoRenderer::setVideoSink(QObject* sink) {
    sink_ = sink;
    showing_.store(sink != nullptr);
}

void VideoRenderer::attachTrack(const std::shared_ptr<CameraTrack>& track) {
    // Only one consumer id is kept, so the old one must be removed before it is overwritten.
    detach();
    track_ = track;
    consumer_ = track->addPreviewConsumer([this](const SampleRef& sample) { pushSample(sample); });
}

void VideoRenderer::detach() {
    if (auto track = track_.lock())
        track->removePreviewConsumer(consumer_);
    track_.reset();
    consumer_ = 0;
}

void VideoRenderer::restart() {
    first_ = true;
    shownSize_ = QSize();
}

void VideoRenderer::pushSample(const SampleRef& sample) {
    GstVideoInfo info;
    if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return;
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
        return;
    const QSize size(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    // These pointers lead into the mapped buffer, so the copy has to be made before the unmap
    // below.
    I420Planes planes;
    planes.size = size;
    for (int plane = 0; plane < 3; ++plane) {
        planes.data[plane] = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
        planes.stride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
        planes.rows[plane] = GST_VIDEO_FRAME_COMP_HEIGHT(&source, plane);
        planes.rowBytes[plane] = GST_VIDEO_FRAME_COMP_WIDTH(&source, plane);
    }
    const std::optional<MediaDevices::FrameStamp> stamp =
        MediaDevices::stampingEnabled()
            ? MediaDevices::readFrameStamp(planes.data[0], planes.stride[0], size.width(), size.height())
            : std::nullopt;
    // A frame that no sink shows still counts, but is not copied: a hosted session's camera renders
    // for no window at all.
    std::shared_ptr<const ScreenPicture> picture =
        module_ && showing_.load() ? module_->copyPicture(planes) : nullptr;
    gst_video_frame_unmap(&source);
    width_.store(size.width());
    height_.store(size.height());
    if (!module_)
        return;
    QMetaObject::invokeMethod(
        this, [this, picture = std::move(picture), size, stamp] { present(picture, size, stamp); },
        Qt::QueuedConnection);
}

void VideoRenderer::present(const std::shared_ptr<const ScreenPicture>& picture, QSize size,
                            std::optional<MediaDevices::FrameStamp> stamp) {
    rendered_.fetch_add(1);
    // Tested again here, since the sink may have been cleared or destroyed while the call was
    // queued.
    if (sink_ && picture)
        module_->show(sink_, *picture);
    if (stamp) {
        // A window of a few seconds: enough for a reader that looks every second or two.
        constexpr qsizetype kept = 256;
        if (stamped_.size() == kept)
            stamped_.removeFirst();
        // Unsigned subtraction survives the 32-bit wrap: sent at 4294967000 and shown at 704 gives
        // 1000 microseconds, so 1.0 ms.
        stamped_.append(
            {stamp->frame,
             double(quint32(MediaDevices::monotonicMicros32() - stamp->monotonicMicros)) / 1000.0});
    }
    if (first_) {
        first_ = false;
        Q_EMIT firstFrameRendered();
    }
    // The size starts out invalid, so the first frame emits resized() too, after
    // firstFrameRendered().
    if (size != shownSize_) {
        shownSize_ = size;
        Q_EMIT resized();
    }
}
