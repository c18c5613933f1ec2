#pragma once

#include "session/media/CameraTrack.h"

#include <QCborMap>
#include <QString>

// The files the capture engine writes, and the facts it reports about them.
namespace CaptureFiles {

struct Written {
    QString path;
    int width = 0;
    int height = 0;
    qint64 sizeBytes = 0;
    QString sha256; // 64 lower-case hexadecimal characters

    // The reply map keys: path, width, height, sizeBytes, sha256.
    QCborMap toMap() const;
};

// Encodes `frame` as a baseline JPEG scaled into maxWidth × maxHeight (never up, even sides) and
// writes it atomically to `path`. Throws std::runtime_error on failure. Runs on a worker thread.
Written writeJpeg(const SampleRef& frame, const QString& path, int maxWidth, int maxHeight, int quality);

// Size and SHA-256 of a file, read in chunks. Throws std::runtime_error when it cannot be read.
Written describeFile(const QString& path);

} // namespace CaptureFiles
