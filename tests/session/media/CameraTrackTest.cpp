#include "session/media/CameraTrack.h"

#include "session/media/MediaDevices.h"
#include "session/media/MediaStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

// A consumer that only hands a frame on is served before one that copies it, whatever the order in
// which they subscribed, and consumers of one kind keep the order of their subscription.
TEST(CameraTrackTest, ConsumersThatHandFramesOnAreServedBeforeThoseThatCopyThem) {
    using Use = CameraTrack::PreviewUse;
    MediaDevices::setSyntheticCameraCount(1);
    const auto stream =
        awaitTask(MediaDevices::getUserMedia({QStringLiteral("synthetic-1"), 320, 240, 30, true}));
    const std::shared_ptr<CameraTrack> track = stream->videoTracks().front();

    std::mutex mutex;
    std::vector<std::vector<char>> served; // per frame, the consumers' names in the order they ran
    GstClockTime current = GST_CLOCK_TIME_NONE;
    const auto consumer = [&](char name) {
        return [&, name](const SampleRef& sample) {
            std::lock_guard lock(mutex);
            const GstClockTime frameTime = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
            if (served.empty() || frameTime != current) {
                current = frameTime;
                served.emplace_back();
            }
            served.back().push_back(name);
        };
    };
    // Subscribed copies first, hands-on last: the order the host's window and a sender subscribe in.
    const struct {
        char name;
        Use use;
    } consumers[] = {{'a', Use::copies}, {'b', Use::handsOn}, {'c', Use::copies}, {'d', Use::handsOn}};
    std::vector<int> tokens;
    for (const auto& entry : consumers)
        tokens.push_back(track->addPreviewConsumer(consumer(entry.name), entry.use));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return served.size() >= 5;
    }));
    for (const int token : tokens)
        track->removePreviewConsumer(token);
    std::lock_guard lock(mutex);
    // The first frame may have reached only the consumers subscribed by then.
    for (size_t frame = 1; frame + 1 < served.size(); ++frame)
        EXPECT_EQ(std::string(served[frame].begin(), served[frame].end()), "bdac") << "frame " << frame;
    stream->dispose();
}
