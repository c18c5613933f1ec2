#pragma once

#include "session/media/CameraTrack.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

// What a camera request returns: a stream id and its video tracks.
class MediaStream {
public:
    explicit MediaStream(std::vector<std::shared_ptr<CameraTrack>> tracks)
        : id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , tracks_(std::move(tracks)) {}

    const QString& id() const { return id_; }
    const std::vector<std::shared_ptr<CameraTrack>>& videoTracks() const { return tracks_; }

    // Stops every track; the stream is empty afterwards.
    void dispose() {
        for (auto& track : tracks_)
            track->stop();
        tracks_.clear();
    }

private:
    QString id_;
    std::vector<std::shared_ptr<CameraTrack>> tracks_;
};
