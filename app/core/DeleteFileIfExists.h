#pragma once

#include <QString>
#include <optional>

// Deletes the regular file at the path, when a path is given and such a file is there; anything else
// (no path, no file, a folder) is left alone. A file that is there but cannot be deleted throws
// std::runtime_error naming the path and the reason.
void deleteFileIfExists(const std::optional<QString>& path);
