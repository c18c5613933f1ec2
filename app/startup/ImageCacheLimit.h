#pragma once

#include <QtGlobal>

// The most decoded images Qt's image cache (QPixmapCache: icons, the tray's pictures) keeps: 128 MiB.
inline constexpr qint64 imageCacheLimitBytes = 134'217'728;

// Sets that limit; Qt takes it in KiB.
void limitImageCache();
