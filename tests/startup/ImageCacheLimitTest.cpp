#include "startup/ImageCacheLimit.h"

#include <QPixmap>
#include <QPixmapCache>
#include <gtest/gtest.h>

namespace {

// Pictures of 4 MiB each under keys of their own; how many of them the cache still holds.
int keptOf(int pictures) {
    QPixmapCache::clear();
    for (int i = 0; i < pictures; ++i) {
        QPixmap picture(1024, 1024);
        picture.fill(Qt::darkCyan);
        QPixmapCache::insert(QString::number(i), picture);
    }
    int kept = 0;
    for (int i = 0; i < pictures; ++i) {
        QPixmap found;
        kept += QPixmapCache::find(QString::number(i), &found) ? 1 : 0;
    }
    return kept;
}

TEST(ImageCacheLimitTest, The128MiBLimitKeepsWhatTheDefaultLetsGo) {
    // Sixteen pictures are 64 MiB: beyond Qt's default limit, within ours.
    constexpr int pictures = 16;
    ASSERT_LT(keptOf(pictures), pictures) << "Qt's default limit is smaller";
    limitImageCache();
    EXPECT_EQ(QPixmapCache::cacheLimit(), 131'072);
    EXPECT_EQ(keptOf(pictures), pictures);
    QPixmapCache::clear();
}

} // namespace
