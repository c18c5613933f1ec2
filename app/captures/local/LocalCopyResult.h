#pragma once

#include <QString>
#include <optional>

// Where a capture's copies in this computer's own records are.
struct LocalCopyResult {
    QString mediaPath;
    std::optional<QString> posterPath; // none when no poster was copied
};
