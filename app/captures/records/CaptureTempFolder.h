#pragma once

#include "core/wire/Instant.h"

#include <QString>

// The folder where the camera writes fresh captures and the sender its manifests. Nothing here is kept
// for long: files older than a day are purged at start-up.
class CaptureTempFolder {
public:
    explicit CaptureTempFolder(const QString& path);

    const QString& path() const { return path_; }

    // Deletes the capture files and manifests last modified 24 hours or more before now; returns how
    // many. A file that cannot be read or deleted stays; the folder itself is never created here.
    int purgeCaptureTemp(Instant now) const;

    // Throws ApiError 422 "capture-write-failed" unless path names a regular file inside the folder,
    // also after resolving links.
    void requireCaptureTempFile(const QString& path) const;

private:
    QString path_;
};
