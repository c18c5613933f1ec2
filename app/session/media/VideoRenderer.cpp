#include "session/media/VideoRenderer.h"

#include <algorithm>
#include <cstring>
#include <gst/video/video.h>

VideoRenderer::VideoRenderer(QObject* parent)
    : QObject(parent) {}

VideoRenderer::~VideoRenderer() {
    detach();
}

void VideoRenderer::setVideoSink(QVideoSink* sink) {
    sink_ = sink;
}

void VideoRenderer::attachTrack(const std::shared_ptr<CameraTrack>& track) {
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
    const std::optional<MediaDevices::FrameStamp> stamp =
        MediaDevices::stampingEnabled()
            ? MediaDevices::readFrameStamp(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&source, 0)),
                                           GST_VIDEO_FRAME_PLANE_STRIDE(&source, 0), size.width(),
                                           size.height())
            : std::nullopt;
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
            const int toStride = frame.bytesPerLine(plane);
            // An odd height has one chroma row more in GStreamer's layout than Qt's planes hold: what
            // does not fit is left out rather than written past the plane.
            const int rows = std::min(GST_VIDEO_FRAME_COMP_HEIGHT(&source, plane),
                                      toStride > 0 ? frame.mappedBytes(plane) / toStride : 0);
            const int bytes = std::min({GST_VIDEO_FRAME_COMP_WIDTH(&source, plane), fromStride, toStride});
            if (rows <= 0 || bytes <= 0)
                continue;
            const auto* from = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
            uchar* to = frame.bits(plane);
            // A plane laid out alike is copied in one piece, which the copy routine streams faster.
            if (fromStride == toStride) {
                std::memcpy(to, from, size_t(toStride) * size_t(rows - 1) + size_t(bytes));
                continue;
            }
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + row * toStride, from + row * fromStride, bytes);
        }
        frame.unmap();
    }
    gst_video_frame_unmap(&source);
    width_.store(size.width());
    height_.store(size.height());
    QMetaObject::invokeMethod(
        this, [this, frame, stamp] { present(frame, stamp); }, Qt::QueuedConnection);
}

void VideoRenderer::present(const QVideoFrame& frame, std::optional<MediaDevices::FrameStamp> stamp) {
    rendered_.fetch_add(1);
    if (sink_)
        sink_->setVideoFrame(frame);
    if (stamp) {
        // A window of a few seconds: enough for a reader that looks every second or two.
        constexpr qsizetype kept = 256;
        if (stamped_.size() == kept)
            stamped_.removeFirst();
        stamped_.append(
            {stamp->frame,
             double(quint32(MediaDevices::monotonicMicros32() - stamp->monotonicMicros)) / 1000.0});
    }
    if (first_) {
        first_ = false;
        Q_EMIT firstFrameRendered();
    }
    if (frame.size() != shownSize_) {
        shownSize_ = frame.size();
        Q_EMIT resized();
    }
}
