#pragma once

#include <QCborMap>
#include <QString>
#include <memory>
#include <optional>

// What the capture engine reports for a finished photo, recording or poster.
struct CaptureResult {
    QString path;
    qint64 width = 0;
    qint64 height = 0;
    qint64 sizeBytes = 0;
    QString sha256;
    std::optional<qint64> durationMs;
    std::shared_ptr<const CaptureResult> poster;

    // Reads the engine's reply map; a missing or malformed required key, an optional counter that is
    // not an integer, or a bad poster map fails with FormatError "Invalid native capture metadata".
    static CaptureResult parse(const QCborMap& map);
};
