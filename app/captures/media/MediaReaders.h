#pragma once

#include "artifacts/RecordEnums.h"
#include "captures/media/MediaFacts.h"

#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>

// The structural readers of received and copied media: they walk the file's own structure (the box
// tree of an MP4 video, the marker segments of a JPEG image) without decoding it. A file that breaks
// a rule fails with FormatError; a file that cannot be opened or read fails with
// RecordFileSystemError. The file is always closed again.

// Limits of what the readers accept.
namespace MediaLimits {
inline constexpr qint64 mp4MinBytes = 32;
inline constexpr qint64 mp4MaxBytes = 4294967296;
inline constexpr qint64 videoMaxWidth = 1920;
inline constexpr qint64 videoMaxHeight = 1080;
inline constexpr qint64 videoMaxDurationMs = 1800000;
inline constexpr int mp4MaxBoxesPerLevel = 10000;
inline constexpr int mp4MaxSampleEntries = 32;
inline constexpr qint64 jpegMinBytes = 5;
inline constexpr qint64 photoMaxBytes = 33554432;
inline constexpr qint64 posterMaxBytes = 2097152;
inline constexpr qint64 photoMaxSide = 4096;
inline constexpr qint64 posterMaxSide = 640;
inline constexpr qint64 jpegScanBytes = 1048576;
} // namespace MediaLimits

// An MP4 video with one H.264 video track and no sound track: its width, height and duration.
MediaFacts parseMp4Facts(const QString& path);
// The same over a device opened for reading (a file, or bytes in memory), which stays open.
MediaFacts parseMp4Facts(QIODevice& device);

// A JPEG photo or poster: its width and height from the first start-of-frame segment.
MediaFacts parseJpegFacts(const QString& path, bool isPoster);
MediaFacts parseJpegFacts(QIODevice& device, bool isPoster);

// The JPEG reader for a photo or any poster, the MP4 reader for a video's media. Blocking.
MediaFacts readMediaStructureNow(const QString& path, RecordKind kind, bool isPoster);

// readMediaStructureNow on a worker thread, so that the UI thread never waits on the file.
QCoro::Task<MediaFacts> readMediaStructure(QString path, RecordKind kind, bool isPoster);
