#pragma once

#include <QString>
#include <optional>

// The bytes free for this user (quotas and reserved blocks respected) on the file system that holds
// the directory; nothing when the path is empty or the system cannot tell.
std::optional<qint64> queryDiskFreeBytes(const QString& path);
