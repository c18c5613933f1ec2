/*
 * Loads record images for Qt Quick without blocking the thread that asks. A request is first
 * resolved to a path or a failure text, and both go into a response that is also the job run on
 * the pool. There the file is decoded at a reduced size, and a decoding error becomes the
 * response's error text.
 */
#include "ui/records/RecordThumbnailProvider.h"

#include <QFileInfo>
#include <QImageReader>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QUrl>
#include <atomic>
#include <stdexcept>

namespace {

class ThumbnailResponse : public QQuickImageResponse, public QRunnable {
public:
    ThumbnailResponse(std::optional<QString> path, QString failure, int width)
        : path_(std::move(path))
        , failure_(std::move(failure))
        , width_(width) {
        // Qt Quick still reads the image after run has ended and disposes of the response itself,
        // so the pool must not delete it.
        setAutoDelete(false);
    }

    void run() override {
        if (!canceled_ && path_) {
            try {
                image_ = decodeThumbnail(*path_, width_);
            } catch (const std::exception& error) {
                failure_ = QString::fromUtf8(error.what());
            }
        }
        // Emitted on every way through run, also when canceled or without a path, because the
        // engine waits for it before it lets go of the response.
        Q_EMIT finished();
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return failure_; }
    void cancel() override { canceled_ = true; }

private:
    std::optional<QString> path_;
    QString failure_;
    int width_;
    QImage image_;
    // Atomic because cancel can come from another thread while the pool runs the job.
    std::atomic<bool> canceled_ = false;
};

} // namespace

QImage decodeThumbnail(const QString& path, int width) {
    if (QFileInfo(path).size() == 0)
        throw std::runtime_error(
            QStringLiteral("%1 is empty and cannot be loaded as an image.").arg(path).toStdString());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Images are only scaled down, and a width of 0 means full size. 4000 x 3000 at width 400
    // becomes 400 x 300; the 64-bit product avoids overflow, and very flat images keep a height of
    // at least 1.
    if (width > 0 && size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, qMax(1, int(qint64(size.height()) * width / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    return image;
}

RecordThumbnailProvider::RecordThumbnailProvider(RecordsFolder folder)
    : folder_(std::move(folder)) {
    pool_.setObjectName(QStringLiteral("RecordThumbnails"));
    // At most two images are decoded at a time, which bounds the memory and processor time a fast
    // scroll can take.
    pool_.setMaxThreadCount(2);
}

QQuickImageResponse* RecordThumbnailProvider::requestImageResponse(const QString& id,
                                                                   const QSize& requestedSize) {
    std::optional<QString> path;
    QString failure;
    const qsizetype slash = id.indexOf(u'/');
    // The part after the first slash is the encoded file name from recordThumbnailSource; an id
    // without a slash leaves the name empty.
    const QString name = slash < 0 ? QString() : QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    try {
        const QString resolved = folder_.resolveRecordFile(name);
        if (folder_.recordFileExists(name))
            path = resolved;
        else
            failure = QStringLiteral("No such record file");
    } catch (const std::exception&) {
        // An exception from the folder ends here as an error text, so the caller gets a response
        // in this case too.
        failure = QStringLiteral("Not a record file");
    }
    auto* response = new ThumbnailResponse(path, failure, qMax(0, requestedSize.width()));
    // Decoding starts once the caller has connected to the response's `finished`, from its thread's
    // event loop; a response deleted before then never starts.
    QMetaObject::invokeMethod(
        response, [this, response] { pool_.start(response); }, Qt::QueuedConnection);
    return response;
}
