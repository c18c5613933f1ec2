#include "session/media/VideoRenderer.h"

#include "session/media/MediaPipeline.h"
#include "support/TestSupport.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <gst/video/video.h>
#include <gtest/gtest.h>

namespace {

// The value of a pixel in a plane: differs between neighbours, rows and planes, so that a plane copied
// with a wrong stride, offset or length shows.
uchar patternAt(int plane, int row, int column) {
    return uchar(plane * 71 + row * 13 + column * 7);
}

// An I420 sample laid out as GStreamer lays out a decoder's frames (rows padded to its stride).
SampleRef patternedSample(int width, int height) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, guint(width), guint(height));
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
        for (int plane = 0; plane < 3; ++plane) {
            auto* data = static_cast<uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
            for (int row = 0; row < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane); ++row)
                for (int column = 0; column < stride; ++column)
                    data[row * stride + column] = patternAt(plane, row, column);
        }
        gst_video_frame_unmap(&frame);
    }
    GstCaps* caps = gst_video_info_to_caps(&info);
    SampleRef sample = adoptSample(gst_sample_new(buffer, caps, nullptr, nullptr));
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

// Hands the renderer one frame and waits until it has been rendered.
bool renderAndWait(VideoRenderer& renderer, const SampleRef& sample) {
    const qint64 before = renderer.framesRendered();
    renderer.pushSample(sample);
    return waitUntil([&] { return renderer.framesRendered() > before; });
}

} // namespace

// What the sink shows is the decoded picture, pixel for pixel, whether the planes' rows are laid out
// alike on both sides (copied whole) or padded differently (copied row by row); an odd size, whose
// last chroma row Qt's planes have no room for, is copied as far as they reach.
TEST(VideoRendererTest, TheSinkShowsEveryPixelOfTheDecodedPicture) {
    MediaPipeline::ensureInitialised();
    const struct {
        int width;
        int height;
    } sizes[] = {{1920, 1080}, {1280, 720}, {641, 361}, {322, 2}, {2, 2}};
    VideoRenderer renderer;
    QVideoSink sink;
    renderer.setVideoSink(&sink);
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        ASSERT_TRUE(renderAndWait(renderer, patternedSample(size.width, size.height)));
        QVideoFrame shown = sink.videoFrame();
        ASSERT_EQ(shown.size(), QSize(size.width, size.height));
        ASSERT_TRUE(shown.map(QVideoFrame::ReadOnly));
        int wrong = 0;
        for (int plane = 0; plane < 3; ++plane) {
            // Qt's chroma planes hold half the rows of an odd height, rounded down.
            const int rows = plane == 0 ? size.height : size.height / 2;
            const int columns = plane == 0 ? size.width : (size.width + 1) / 2;
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    wrong += shown.bits(plane)[row * shown.bytesPerLine(plane) + column] !=
                             patternAt(plane, row, column);
        }
        shown.unmap();
        EXPECT_EQ(wrong, 0);
    }
}

// A renderer without a sink (a hosted session's camera, which no window of the host shows) still
// counts its frames and reports the first one, and shows the next frame once a sink is set.
TEST(VideoRendererTest, FramesWithoutASinkCountAndTheNextOneShowsOnceASinkIsSet) {
    MediaPipeline::ensureInitialised();
    VideoRenderer renderer;
    int firstFrames = 0;
    QObject::connect(&renderer, &VideoRenderer::firstFrameRendered, [&] { ++firstFrames; });

    ASSERT_TRUE(renderAndWait(renderer, patternedSample(640, 360)));
    ASSERT_TRUE(renderAndWait(renderer, patternedSample(640, 360)));
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(renderer.videoWidth(), 640);

    QVideoSink sink;
    renderer.setVideoSink(&sink);
    EXPECT_FALSE(sink.videoFrame().isValid());
    ASSERT_TRUE(renderAndWait(renderer, patternedSample(1280, 720)));
    EXPECT_EQ(sink.videoFrame().size(), QSize(1280, 720));

    renderer.setVideoSink(nullptr);
    ASSERT_TRUE(renderAndWait(renderer, patternedSample(320, 180)));
    EXPECT_EQ(sink.videoFrame().size(), QSize(1280, 720));
    EXPECT_EQ(renderer.videoWidth(), 320);
    EXPECT_EQ(firstFrames, 1);
}
