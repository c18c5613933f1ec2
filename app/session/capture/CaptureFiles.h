#pragma once

#include "artifacts/CaptureResult.h"
#include "session/media/CameraTrack.h"

#include <QString>

// The files the capture engine writes, and the facts it reports about them.
namespace CaptureFiles {

// Encodes `frame` as a baseline JPEG scaled into maxWidth × maxHeight (never up, even sides) and
// writes it atomically to `path`: its path, size, byte count and SHA-256 (64 lower-case hexadecimal
// characters). Throws std::runtime_error on failure. Runs on a worker thread.
CaptureResult writeJpeg(const SampleRef& frame, const QString& path, int maxWidth, int maxHeight,
                        int quality);

// The byte count and SHA-256 of a file, read in chunks (no picture size). Throws std::runtime_error
// when it cannot be read.
CaptureResult describeFile(const QString& path);

} // namespace CaptureFiles
