#include "desktop/AppIcon.h"

#include <QFile>
#include <QPixmap>
#include <gtest/gtest.h>
#include <string>

namespace {

// The image-format plugins mapped into this process, one path a line.
std::string loadedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList plugins;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.contains("/imageformats/") && !plugins.contains(line.mid(path)))
            plugins.append(line.mid(path));
    }
    return plugins.join('\n').toStdString();
}

TEST(AppIcon, IsDrawnFromItsSvgWithoutLoadingTheImagePlugins) {
    const std::string before = loadedImagePlugins();
    const QIcon icon = appIcon();
    // Finding out whether the icon can be drawn must not load every image plugin at start.
    EXPECT_EQ(loadedImagePlugins(), before);
    ASSERT_FALSE(icon.isNull());
    const QPixmap drawn = icon.pixmap(32, 32);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), QSize(32, 32));
}

} // namespace
