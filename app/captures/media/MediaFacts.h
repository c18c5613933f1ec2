#pragma once

#include <QtGlobal>
#include <optional>

// The picture size of a media file and, for a video, its duration, as read from the file's own
// structure or as reported by the host program's decoders.
struct MediaFacts {
    qint64 width = 0;
    qint64 height = 0;
    std::optional<qint64> durationMs; // videos only

    friend bool operator==(const MediaFacts&, const MediaFacts&) = default;
};
