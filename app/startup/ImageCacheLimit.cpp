/*
 * Converts the byte limit to KiB: 134217728 / 1024 gives 131072, which fits an int.
 */
#include "startup/ImageCacheLimit.h"

#include <QPixmapCache>

void limitImageCache() {
    QPixmapCache::setCacheLimit(int(imageCacheLimitBytes / 1024));
}
