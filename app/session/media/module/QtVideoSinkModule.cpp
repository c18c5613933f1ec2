// The video module: the one library of the program that links Qt Multimedia (see VideoSinkModule.h).
#include "session/media/VideoSinkModule.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <algorithm>
#include <cstring>

namespace {

class SinkPicture final : public ScreenPicture {
public:
    explicit SinkPicture(QVideoFrame frame)
        : frame(std::move(frame)) {}
    const QVideoFrame frame;
};

class QtVideoSinkModule final : public VideoSinkModule {
public:
    std::shared_ptr<const ScreenPicture> copyPicture(const I420Planes& planes) override {
        QVideoFrame frame(QVideoFrameFormat(planes.size, QVideoFrameFormat::Format_YUV420P));
        if (frame.map(QVideoFrame::WriteOnly)) {
            for (int plane = 0; plane < 3; ++plane) {
                const int fromStride = planes.stride[plane];
                const int toStride = frame.bytesPerLine(plane);
                // An odd height has one chroma row more in GStreamer's layout than Qt's planes hold:
                // what does not fit is left out rather than written past the plane.
                const int rows =
                    std::min(planes.rows[plane], toStride > 0 ? frame.mappedBytes(plane) / toStride : 0);
                const int bytes = std::min({planes.rowBytes[plane], fromStride, toStride});
                if (rows <= 0 || bytes <= 0)
                    continue;
                const uchar* from = planes.data[plane];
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
        return std::make_shared<const SinkPicture>(std::move(frame));
    }

    void show(QObject* sink, const ScreenPicture& picture) override {
        if (auto* videoSink = qobject_cast<QVideoSink*>(sink))
            videoSink->setVideoFrame(static_cast<const SinkPicture&>(picture).frame);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT VideoSinkModule* vistaroVideoSinkModule() {
    static QtVideoSinkModule module;
    return &module;
}
