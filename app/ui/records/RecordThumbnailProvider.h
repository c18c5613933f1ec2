#pragma once

#include "captures/records/RecordsFolder.h"

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

// The thumbnails of the record tiles ("image://recordthumbs/<record id>/<file name>"), decoded on worker
// threads at the width the tile asks for (its size times the device pixel ratio), never upscaled. The
// record id in the address keeps a new record that reuses a file name from getting the old picture
// out of the image cache. Only files inside the records folder are read.
class RecordThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerId = "recordthumbs";

    explicit RecordThumbnailProvider(RecordsFolder folder);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    RecordsFolder folder_;
    QThreadPool pool_;
};

// Decodes the image file to the width (height in proportion; 0: the file's own size), never wider than
// the file. Throws std::runtime_error with the reason when it cannot be read. Blocking.
QImage decodeThumbnail(const QString& path, int width);
