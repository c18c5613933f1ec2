#include "session/webrtc/PreviewSendBranch.h"

#include "session/media/MediaPipeline.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Takes an element out of GStreamer's registry for as long as it lives, as on a computer without the
// package that brings it, and puts it back afterwards.
class HiddenElement {
public:
    explicit HiddenElement(const char* name)
        : feature_(gst_registry_lookup_feature(gst_registry_get(), name)) {
        if (feature_)
            gst_registry_remove_feature(gst_registry_get(), feature_);
    }
    ~HiddenElement() {
        if (!feature_)
            return;
        gst_registry_add_feature(gst_registry_get(), feature_);
        gst_object_unref(feature_);
    }
    HiddenElement(const HiddenElement&) = delete;
    HiddenElement& operator=(const HiddenElement&) = delete;
    bool hidden() const { return feature_ != nullptr; }

private:
    GstPluginFeature* feature_;
};

std::string refusalOf(WebcamPreviewCodec codec) {
    try {
        const PreviewSendBranch branch(codec, 96, QStringLiteral("42e01f"));
        // Nothing took the branch's floating bin.
        gst_object_unref(gst_object_ref_sink(branch.bin()));
        return {};
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// The H.264 encoder comes with a package that is only recommended: without it an H.264 branch is
// refused with a reason instead of being built around a missing element, and VP8 still builds.
TEST(PreviewSendBranchTest, AMissingEncoderRefusesTheBranchWithAReason) {
    MediaPipeline::ensureInitialised();
    {
        const HiddenElement encoder("x264enc");
        ASSERT_TRUE(encoder.hidden());
        EXPECT_EQ(refusalOf(WebcamPreviewCodec::h264), "A preview element is missing");
        EXPECT_EQ(refusalOf(WebcamPreviewCodec::vp8), "");
    }
    {
        const HiddenElement payloader("rtpvp8pay");
        ASSERT_TRUE(payloader.hidden());
        EXPECT_EQ(refusalOf(WebcamPreviewCodec::vp8), "A preview element is missing");
    }
    EXPECT_EQ(refusalOf(WebcamPreviewCodec::h264), "");
    EXPECT_EQ(refusalOf(WebcamPreviewCodec::vp8), "");
}

} // namespace
