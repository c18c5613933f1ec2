#include "session/webrtc/PreviewSendBranch.h"

#include <QThread>
#include <algorithm>
#include <gst/app/gstappsrc.h>
#include <stdexcept>

PreviewSendBranch::PreviewSendBranch(WebcamPreviewCodec codec, int payloadType, const QString& profileLevelId)
    : codec_(codec) {
    const bool h264 = codec == WebcamPreviewCodec::h264;
    source_ = gst_element_factory_make("appsrc", "feed");
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    encoder_ = gst_element_factory_make(h264 ? "x264enc" : "vp8enc", nullptr);
    GstElement* profile = gst_element_factory_make("capsfilter", nullptr);
    GstElement* payloader = gst_element_factory_make(h264 ? "rtph264pay" : "rtpvp8pay", nullptr);
    // webrtcbin matches the sender to the offered codec by exact caps; x264's constrained baseline
    // reads 42c0.., browsers offer 42e0.. for the same streams. The offer's id is announced as is.
    GstElement* announce = gst_element_factory_make("capssetter", nullptr);
    // The bin holds every element that was made, so that a refused branch leaves nothing behind; it
    // stays floating for the connection's pipeline to take.
    bin_ = gst_bin_new("sender");
    const auto refuse = [this](const char* why) {
        gst_object_unref(gst_object_ref_sink(bin_));
        throw std::runtime_error(why);
    };
    bool complete = true;
    for (GstElement* element : {source_, convert, encoder_, profile, payloader, announce}) {
        if (element)
            gst_bin_add(GST_BIN(bin_), element);
        else
            complete = false;
    }
    // The H.264 encoder comes with a package the program only recommends.
    if (!complete)
        refuse("A preview element is missing");
    if (h264) {
        const QByteArray announced =
            QByteArrayLiteral("application/x-rtp,profile-level-id=(string)") + profileLevelId.toLatin1();
        GstCaps* announcedCaps = gst_caps_from_string(announced.constData());
        g_object_set(announce, "caps", announcedCaps, nullptr);
        gst_caps_unref(announcedCaps);
        gst_util_set_object_arg(G_OBJECT(encoder_), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder_), "speed-preset", "ultrafast");
        g_object_set(encoder_, "key-int-max", 60u, nullptr);
        // Zero latency cuts each frame into one slice per thread, and the frame leaves when its
        // slowest slice is done; the receiver decodes the slices side by side. The encoder's own
        // count, one and a half threads per core, makes threads wait for each other's cores, and
        // past eight, waking every slice's thread for each frame costs more than smaller slices save.
        g_object_set(encoder_, "threads", guint(std::min(QThread::idealThreadCount(), 8)), nullptr);
        // Browsers and webrtcbin match constrained baseline; another profile fails silently.
        GstCaps* caps = gst_caps_from_string("video/x-h264,profile=constrained-baseline");
        g_object_set(profile, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(payloader, "config-interval", -1, nullptr);
        gst_util_set_object_arg(G_OBJECT(payloader), "aggregate-mode", "zero-latency");
    } else {
        g_object_set(encoder_, "deadline", gint64(1), "keyframe-max-dist", 60, nullptr);
    }
    g_object_set(payloader, "pt", guint(payloadType), nullptr);
    // The source's own two-frame queue drops the oldest frame when the encoder falls behind, and its
    // thread runs the encoder: a further queue would only hand every frame to one more thread.
    g_object_set(source_, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-buffers",
                 guint64(2), "leaky-type", 2, nullptr);
    if (!gst_element_link_many(source_, convert, encoder_, profile, payloader, announce, nullptr))
        refuse("The preview elements do not link");
    GstPad* encoderSink = gst_element_get_static_pad(encoder_, "sink");
    gst_pad_add_probe(encoderSink, GST_PAD_PROBE_TYPE_BUFFER, &PreviewSendBranch::admitFrame, this, nullptr);
    gst_object_unref(encoderSink);
    GstPad* payloaderSrc = gst_element_get_static_pad(announce, "src");
    gst_element_add_pad(bin_, gst_ghost_pad_new("src", payloaderSrc));
    gst_object_unref(payloaderSrc);
    GstPad* encoderSrc = gst_element_get_static_pad(encoder_, "src");
    gst_pad_add_probe(encoderSrc, GST_PAD_PROBE_TYPE_BUFFER, &PreviewSendBranch::countEncoded, this, nullptr);
    gst_object_unref(encoderSrc);
}

PreviewSendBranch::~PreviewSendBranch() {
    stopFeeding();
}

void PreviewSendBranch::feedFrom(const std::shared_ptr<CameraTrack>& track) {
    stopFeeding();
    track_ = track;
    consumer_ = track->addPreviewConsumer([this](const SampleRef& sample) { pushFrame(sample); },
                                          CameraTrack::PreviewUse::handsOn);
}

void PreviewSendBranch::stopFeeding() {
    if (auto track = track_.lock())
        track->removePreviewConsumer(consumer_);
    track_.reset();
}

void PreviewSendBranch::apply(const RtpEncodingParameters& encoding) {
    // An encoder needs a target rate; without a limit it gets the usual 3 Mbit/s.
    const int bitrate = encoding.maxBitrate.value_or(3'000'000);
    if (codec_ == WebcamPreviewCodec::h264)
        g_object_set(encoder_, "bitrate", guint(std::max(bitrate / 1000, 1)), nullptr); // kbit/s
    else
        g_object_set(encoder_, "target-bitrate", std::max(bitrate, 1000), nullptr); // libvpx counts kbit/s
    const double fps = encoding.maxFramerate.value_or(0);
    frameIntervalNs_ = fps > 0 ? qint64(double(GST_SECOND) / std::max(fps, 0.01)) : 0;
    sending_ = encoding.active;
}

void PreviewSendBranch::addEncoderFacts(QVariantMap& values) const {
    GstPad* input = gst_element_get_static_pad(encoder_, "sink");
    if (GstCaps* caps = gst_pad_get_current_caps(input)) {
        int width = 0;
        int height = 0;
        const GstStructure* format = gst_caps_get_structure(caps, 0);
        if (gst_structure_get_int(format, "width", &width) &&
            gst_structure_get_int(format, "height", &height)) {
            values.insert(QStringLiteral("frameWidth"), width);
            values.insert(QStringLiteral("frameHeight"), height);
        }
        gst_caps_unref(caps);
    }
    gst_object_unref(input);
    qint64 bitrate = 0;
    if (codec_ == WebcamPreviewCodec::h264) {
        guint kbits = 0;
        g_object_get(encoder_, "bitrate", &kbits, nullptr);
        bitrate = qint64(kbits) * 1000;
    } else {
        gint bits = 0;
        g_object_get(encoder_, "target-bitrate", &bits, nullptr);
        bitrate = bits;
    }
    values.insert(QStringLiteral("targetBitrate"), bitrate);
    values.insert(QStringLiteral("encoderImplementation"),
                  QString::fromUtf8(GST_OBJECT_NAME(gst_element_get_factory(encoder_))));
}

void PreviewSendBranch::pushFrame(const SampleRef& sample) {
    GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(sample.get()));
    // The camera's timestamps belong to its own pipeline; this one stamps frames as they arrive.
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GstSample* fresh = gst_sample_new(buffer, gst_sample_get_caps(sample.get()), nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_app_src_push_sample(GST_APP_SRC(source_), fresh);
    gst_sample_unref(fresh);
}

GstPadProbeReturn PreviewSendBranch::admitFrame(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<PreviewSendBranch*>(data);
    if (!self->sending_.load())
        return GST_PAD_PROBE_DROP;
    const qint64 interval = self->frameIntervalNs_.load();
    const GstClockTime timestamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (!GST_CLOCK_TIME_IS_VALID(timestamp))
        return GST_PAD_PROBE_OK;
    return self->schedule_.admit(qint64(timestamp), interval) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

GstPadProbeReturn PreviewSendBranch::countEncoded(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<PreviewSendBranch*>(data)->framesEncoded_.fetch_add(1);
    return GST_PAD_PROBE_OK;
}
