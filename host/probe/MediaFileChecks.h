#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <optional>

// The decoders' word on a received file: a photo must be one JPEG frame whose every row decodes from
// its data, a video an MP4 whose first video stream is H.264 with a size and a positive duration and
// that yields a decoded frame of that size within 30 compressed samples. Each check answers its result map,
// or nothing when the file fails in any way. Blocking: run them on a worker thread.
namespace MediaFileChecks {

// {"path": text, "kind": "jpeg" | "mp4"}.
std::optional<QCborMap> probeMediaFile(const QCborValue& arguments);

// {"width", "height", "codec": "jpeg", "hasAudio": false}; decoded at most 2048 pixels on a side. A
// frame header that claims more or fewer rows than the data holds fails.
std::optional<QCborMap> probeJpegFile(const QString& path);

// {"width", "height", "durationMs", "codec": "h264", "hasAudio"}, the size the decoder put out; a
// container that names another size for the stream fails.
std::optional<QCborMap> probeMp4File(const QString& path);

// Loads what probeMp4File decodes with (GStreamer and its demuxer, parser and decoder plugins), so
// that the first probe after start does not wait for them.
void prepareMp4Probe();

} // namespace MediaFileChecks
