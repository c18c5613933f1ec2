#include "desktop/AppIcon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <string>

namespace {

// The image plugins and the SVG library mapped into this process, one path a line.
std::string loadedImageLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 &&
            (line.contains("/imageformats/") || line.contains("/iconengines/") || line.contains("Svg")) &&
            !libraries.contains(line.mid(path)))
            libraries.append(line.mid(path));
    }
    return libraries.join('\n').toStdString();
}

TEST(AppIcon, IsDrawnAtEverySizeWithoutTheImagePluginsOrTheSvgLibrary) {
    const std::string before = loadedImageLibraries();
    const QIcon icon = appIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QPixmap> drawn;
    for (const QSize& size : icon.availableSizes())
        drawn.append(icon.pixmap(size));
    // A start draws the icon for the tray and the window: that must not load image libraries.
    EXPECT_EQ(loadedImageLibraries(), before);
    ASSERT_EQ(drawn.size(), 8);
    EXPECT_EQ(icon.availableSizes().first(), QSize(16, 16));
    EXPECT_EQ(icon.availableSizes().last(), QSize(256, 256));

    // Each size is the image scaled, as the toolkit's own reader would give it (compared premultiplied:
    // a transparent pixel has no colour).
    const QImage image(QStringLiteral(":/img/app_icon-256.png"));
    ASSERT_FALSE(image.isNull());
    for (const QPixmap& pixmap : drawn) {
        const QImage expected = image.scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage actual = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int worst = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                for (const int shift : {0, 8, 16, 24})
                    worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((e >> shift) & 0xff)));
            }
        EXPECT_LE(worst, 2) << pixmap.width() << " pixels";
    }
}

} // namespace
