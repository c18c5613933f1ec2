#include "desktop/AppIcon.h"

#include "core/Loggers.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <png.h>

namespace {

const QString drawingFile = QStringLiteral(":/img/app_icon-256.png");

// The icon's image, decoded by libpng itself on the first draw and kept: Qt's image reader, even told
// the format, asks every image plugin about the file and so loads them all, and the SVG drawing
// needs Qt's SVG library and icon plugin. Null when the image cannot be read, which is logged.
const QImage& drawing() {
    static const QImage decoded = [] {
        QFile file(drawingFile);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.constData(), std::size_t(data.size()))) {
            qCWarning(logTrayHelper) << "The program's icon cannot be drawn:" << image.message;
            return QImage();
        }
        // Bytes B, G, R, A: a little-endian machine's ARGB32.
        image.format = PNG_FORMAT_BGRA;
        QImage pixels(int(image.width), int(image.height), QImage::Format_ARGB32);
        if (pixels.isNull() || !png_image_finish_read(&image, nullptr, pixels.bits(),
                                                      png_int_32(pixels.bytesPerLine()), nullptr)) {
            qCWarning(logTrayHelper) << "The program's icon cannot be drawn:" << image.message;
            png_image_free(&image);
            return QImage();
        }
        return pixels;
    }();
    return decoded;
}

// Draws the icon at the sizes of the desktop's icon themes, scaled from the image. Every mode and
// state looks the same: the tray and the window show only the normal one.
class AppIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (drawing().isNull() || size.isEmpty())
            return QPixmap();
        return QPixmap::fromImage(drawing().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }

    // Asked before anything is drawn (a tray icon asks when it is shown, with or without a tray):
    // the image is decoded only to be drawn.
    bool isNull() override { return !QFile::exists(drawingFile); }
    QString key() const override { return QStringLiteral("VistaroAppIcon"); }
    QIconEngine* clone() const override { return new AppIconEngine; }
};

} // namespace

QIcon appIcon() {
    return QIcon(new AppIconEngine);
}
