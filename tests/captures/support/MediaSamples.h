#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// Real media made at test time by GStreamer from its test source, so the readers and the host's
// decoders see what the capture engine writes. Each returns the file's path in `folder`; a failed
// encode fails the calling test.
namespace MediaSamples {

// One JPEG frame of `size`.
QString jpeg(const QString& folder, const QString& name, QSize size);
// H.264 in MP4 at 30 frames per second: `frames` frames, without sound unless `withAudio`.
QString h264Mp4(const QString& folder, const QString& name, QSize size, int frames, bool withAudio = false);
// MPEG-4 part 2 video ("mp4v") in MP4: a well-formed video that is not H.264.
QString mpeg4Mp4(const QString& folder, const QString& name, QSize size, int frames);

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString& path);
// Writes `bytes` to `name` in `folder` and returns the path.
QString write(const QString& folder, const QString& name, const QByteArray& bytes);

} // namespace MediaSamples
