/*
 * Turns a camera frame into a JPEG on disk and gathers the facts about written files. For a
 * picture, the frame's own size is fitted into the caller's box, GStreamer converts and scales it
 * to RGB, Qt encodes it in memory, and the bytes are saved and hashed. A finished file is instead
 * hashed from disk. Failures leave as std::runtime_error, and no state is kept between calls.
 */
#include "session/capture/CaptureFiles.h"

#include "core/hash/Sha256Stream.h"
#include "session/media/CaptureSizes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <gst/video/video.h>
#include <stdexcept>

namespace CaptureFiles {

namespace {
// Scaling and colour conversion happen in one blocking GStreamer call, which may take up to ten
// seconds before it fails.
QImage toImage(const SampleRef& frame, QSize target) {
    // The fraction's type from its function: the stubs that load GStreamer reach no variable of it.
    GstCaps* rgb = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT,
                                       target.width(), "height", G_TYPE_INT, target.height(),
                                       "pixel-aspect-ratio", gst_fraction_get_type(), 1, 1, nullptr);
    GError* error = nullptr;
    GstSample* converted = gst_video_convert_sample(frame.get(), rgb, 10 * GST_SECOND, &error);
    gst_caps_unref(rgb);
    if (!converted) {
        const std::string message = error ? error->message : "conversion failed";
        g_clear_error(&error);
        throw std::runtime_error("Could not convert the frame: " + message);
    }
    SampleRef holder = adoptSample(converted);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(converted)))
        throw std::runtime_error("The converted frame has no video format");
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(converted);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        throw std::runtime_error("The converted frame cannot be read");
    // The stride has to be passed because rows are padded to a multiple of four bytes: at 642
    // pixels a row holds 1926 bytes but takes 1928. Assuming packed rows would skew the picture.
    QImage image(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                 GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB888);
    // `image` only borrows the mapped memory, so the pixels are copied before the unmap makes that
    // memory invalid.
    QImage copy = image.copy();
    gst_buffer_unmap(buffer, &map);
    return copy;
}

QSize frameSize(const SampleRef& frame) {
    GstVideoInfo info;
    if (!frame || !gst_video_info_from_caps(&info, gst_sample_get_caps(frame.get())))
        throw std::runtime_error("No camera frame is available");
    return QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
}
} // namespace

CaptureResult writeJpeg(const SampleRef& frame, const QString& path, int maxWidth, int maxHeight,
                        int quality) {
    const QSize source = frameSize(frame);
    const QSize target = CaptureSizes::fitVideoSize(source.width(), source.height(), maxWidth, maxHeight);
    const QImage image = toImage(frame, target);

    // Encoding into memory first means that the byte count and the hash describe exactly the bytes
    // handed to the file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    if (!writer.write(image))
        throw std::runtime_error("Could not encode the JPEG: " + writer.errorString().toStdString());

    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces `path` only in `commit`, so a failure
    // before that leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Could not write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return CaptureResult{path, image.width(), image.height(), bytes.size(), sha256Hex(bytes), {}, {}};
}

CaptureResult describeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    Sha256Stream hash;
    if (!hash.add(file))
        throw std::runtime_error("Could not hash " + path.toStdString());
    // Width and height stay 0 because the file is not decoded; a caller that knows the picture
    // size fills them in.
    return CaptureResult{path, 0, 0, file.size(), hash.finishHex(), {}, {}};
}

} // namespace CaptureFiles
