#include "host/probe/MediaFileChecks.h"

#include <QFile>
#include <QSize>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
// clang-format off: jerror.h needs what jpeglib.h declares
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace MediaFileChecks {

namespace {
constexpr int kLongestDecodedSide = 2048;
constexpr int kMaximumReads = 30;
constexpr GstClockTime kDecodeLimit = 15 * GST_SECOND;

// The decoder accepts a file whose entropy data was cut short (it fills the rest with grey); a
// complete JPEG ends with its end-of-image marker.
bool endsWithEndOfImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4 || !file.seek(file.size() - 2))
        return false;
    return file.read(2) == QByteArray("\xFF\xD9", 2);
}

// The decoder's error manager: a fatal error leaves the decode, a warning about the picture data
// marks the picture as not decodable.
struct JpegErrors {
    jpeg_error_mgr manager; // first: the decoder hands back a pointer to it
    std::jmp_buf exit;
    bool damaged = false;
};

[[noreturn]] void leaveDecode(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

// The decoder goes on over picture data that is damaged, ends early or runs on past the frame's last
// row, making up what is missing: that is a frame whose header does not describe its data (a header
// that claims another size, for one), so any such warning fails the check. Warnings about metadata
// alone do not.
void noteWarning(j_common_ptr info, int level) {
    if (level >= 0)
        return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        return;
    default:
        reinterpret_cast<JpegErrors*>(info->err)->damaged = true;
    }
}

// Coefficient buffers of a progressive picture of the largest accepted photo take 96 MiB.
constexpr long kJpegMemoryLimit = 256L << 20;

// Decodes every row of the picture, one row at a time, scaled by eighths to at most 2048 pixels on a
// side (or an eighth, for a larger one); the frame's own size when every row came from the file's
// data, nothing otherwise.
std::optional<QSize> decodeJpegFully(const QByteArray& fileName) {
    FILE* file = std::fopen(fileName.constData(), "rb");
    if (!file)
        return std::nullopt;
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveDecode;
    errors.manager.emit_message = noteWarning;
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegMemoryLimit;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const auto fits = [&](unsigned eighths) {
        return (info.image_width * eighths + 7) / 8 <= unsigned(kLongestDecodedSide) &&
               (info.image_height * eighths + 7) / 8 <= unsigned(kLongestDecodedSide);
    };
    unsigned eighths = 8;
    while (eighths > 1 && !fits(eighths))
        --eighths;
    info.scale_num = eighths;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height && !errors.damaged)
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            errors.damaged = true;
    if (!errors.damaged)
        jpeg_finish_decompress(&info);
    const bool whole = !errors.damaged;
    const QSize frame(int(info.image_width), int(info.image_height));
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!whole || frame.isEmpty())
        return std::nullopt;
    return frame;
}
} // namespace

std::optional<QCborMap> probeMediaFile(const QCborValue& arguments) {
    if (!arguments.isMap())
        return std::nullopt;
    const QCborValue path = arguments.toMap().value(QStringLiteral("path"));
    const QCborValue kind = arguments.toMap().value(QStringLiteral("kind"));
    if (!path.isString() || !kind.isString() || path.toString().isEmpty())
        return std::nullopt;
    if (kind.toString() == QStringLiteral("jpeg"))
        return probeJpegFile(path.toString());
    if (kind.toString() == QStringLiteral("mp4"))
        return probeMp4File(path.toString());
    return std::nullopt;
}

std::optional<QCborMap> probeJpegFile(const QString& path) {
    const std::optional<QSize> size = decodeJpegFully(QFile::encodeName(path));
    if (!size || !endsWithEndOfImage(path))
        return std::nullopt;
    return QCborMap{{QStringLiteral("width"), size->width()},
                    {QStringLiteral("height"), size->height()},
                    {QStringLiteral("codec"), QStringLiteral("jpeg")},
                    {QStringLiteral("hasAudio"), false}};
}

namespace {
// What the demuxer showed while it prerolled.
struct Mp4Probe {
    GstElement* pipeline = nullptr;
    GstElement* decodeEntry = nullptr; // h264parse, linked to the first video pad
    bool videoLinked = false;
    bool firstVideoIsH264 = false;
    bool sawVideo = false;
    bool hasAudio = false;
    int width = 0;
    int height = 0;
    std::atomic<int> reads{0};
    std::atomic<bool> allPads{false};
    std::atomic<bool> decoded{false};
};

void onNoMorePads(GstElement*, gpointer data) {
    static_cast<Mp4Probe*>(data)->allPads.store(true);
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* probe = static_cast<Mp4Probe*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const QByteArray name = gst_structure_get_name(structure);
    GstPad* target = nullptr;
    if (name.startsWith("video/") && !probe->sawVideo) {
        probe->sawVideo = true;
        probe->firstVideoIsH264 = name == "video/x-h264";
        gst_structure_get_int(structure, "width", &probe->width);
        gst_structure_get_int(structure, "height", &probe->height);
        if (probe->firstVideoIsH264)
            target = gst_element_get_static_pad(probe->decodeEntry, "sink");
    } else if (name.startsWith("audio/")) {
        probe->hasAudio = true;
    }
    if (!target) {
        // Every other stream drains into a sink of its own, so the file can preroll.
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(probe->pipeline), sink);
        gst_element_sync_state_with_parent(sink);
        target = gst_element_get_static_pad(sink, "sink");
    } else {
        probe->videoLinked = true;
    }
    gst_pad_link(pad, target);
    gst_object_unref(target);
    gst_caps_unref(caps);
}

// GStreamer counts as initialised while another thread still reads its plugin registry, so asking
// gst_is_initialized() first could find no element factories at all. gst_init() waits for that thread.
void initialiseGstreamer() {
    gst_init(nullptr, nullptr);
}

// Counts the reads that reach the decoder until it has put out a frame, and then holds the stream
// there: decoding on would only delay the pipeline's teardown, which waits for the frame in work.
GstPadProbeReturn countRead(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* probe = static_cast<Mp4Probe*>(data);
    if (probe->decoded.load())
        return GST_PAD_PROBE_OK; // blocks until the teardown
    probe->reads.fetch_add(1);
    return GST_PAD_PROBE_PASS;
}

// The picture size of a decoded frame, empty when its caps do not say.
QSize sampleSize(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    int width = 0;
    int height = 0;
    if (caps && gst_caps_get_size(caps) > 0) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
    }
    return QSize(width, height);
}

GstPadProbeReturn noteFrame(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<Mp4Probe*>(data)->decoded.store(true);
    return GST_PAD_PROBE_OK;
}
} // namespace

void prepareMp4Probe() {
    initialiseGstreamer();
    for (const char* name : {"filesrc", "qtdemux", "h264parse", "avdec_h264", "appsink"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            continue; // the probe itself then answers that it cannot check the file
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
        gst_object_unref(factory);
    }
}

std::optional<QCborMap> probeMp4File(const QString& path) {
    initialiseGstreamer();
    if (!QFile::exists(path))
        return std::nullopt;
    Mp4Probe probe;
    probe.pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
    GstElement* parse = gst_element_factory_make("h264parse", nullptr);
    GstElement* decoder = gst_element_factory_make("avdec_h264", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!source || !demux || !parse || !decoder || !sink) {
        for (GstElement* element : {source, demux, parse, decoder, sink})
            if (element)
                gst_object_unref(element);
        gst_object_unref(probe.pipeline);
        return std::nullopt;
    }
    const QByteArray location = QFile::encodeName(path);
    g_object_set(source, "location", location.constData(), nullptr);
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, nullptr);
    // One frame is decoded: a thread per core would cost more to start than the frame itself, and
    // frame threads hold the first picture back until each of them has one.
    g_object_set(decoder, "max-threads", 1, nullptr);
    probe.decodeEntry = parse;
    gst_bin_add_many(GST_BIN(probe.pipeline), source, demux, parse, decoder, sink, nullptr);
    gst_element_link(source, demux);
    gst_element_link_many(parse, decoder, sink, nullptr);
    g_signal_connect(demux, "pad-added", G_CALLBACK(onPadAdded), &probe);
    g_signal_connect(demux, "no-more-pads", G_CALLBACK(onNoMorePads), &probe);
    GstPad* decoderInput = gst_element_get_static_pad(decoder, "sink");
    gst_pad_add_probe(decoderInput, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BLOCK),
                      countRead, &probe, nullptr);
    gst_object_unref(decoderInput);
    GstPad* decoderOutput = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(decoderOutput, GST_PAD_PROBE_TYPE_BUFFER, noteFrame, &probe, nullptr);
    gst_object_unref(decoderOutput);

    std::optional<QCborMap> result;
    GstBus* bus = gst_element_get_bus(probe.pipeline);
    GstSample* frame = nullptr;
    if (gst_element_set_state(probe.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        // Waits for the first decoded frame, giving up early on an error, the end of the file, or a
        // file whose streams are all known without a decodable H.264 video among them.
        const GstClockTime step = 50 * GST_MSECOND;
        for (GstClockTime waited = 0; !frame && waited < kDecodeLimit; waited += step) {
            if (probe.allPads.load() && !probe.videoLinked)
                break;
            GstMessage* stop = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (stop) {
                // A short file may end right after its only frame reached the sink.
                if (GST_MESSAGE_TYPE(stop) == GST_MESSAGE_EOS)
                    frame = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0);
                gst_message_unref(stop);
                break;
            }
            frame = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), step);
        }
    }
    gst_object_unref(bus);
    if (frame) {
        gint64 duration = 0;
        const bool known = gst_element_query_duration(probe.pipeline, GST_FORMAT_TIME, &duration);
        const qint64 durationMs = known && duration > 0 ? duration / GST_MSECOND : 0;
        // The size is the decoded picture's, never what the container says of it: the two must agree
        // for the file to pass.
        const QSize decoded = sampleSize(frame);
        if (probe.reads.load() <= kMaximumReads && probe.firstVideoIsH264 && probe.width > 0 &&
            probe.height > 0 && decoded == QSize(probe.width, probe.height) && durationMs > 0) {
            result = QCborMap{{QStringLiteral("width"), decoded.width()},
                              {QStringLiteral("height"), decoded.height()},
                              {QStringLiteral("durationMs"), durationMs},
                              {QStringLiteral("codec"), QStringLiteral("h264")},
                              {QStringLiteral("hasAudio"), probe.hasAudio}};
        }
        gst_sample_unref(frame);
    }
    gst_element_set_state(probe.pipeline, GST_STATE_NULL);
    gst_object_unref(probe.pipeline);
    return result;
}

} // namespace MediaFileChecks
