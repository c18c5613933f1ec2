#pragma once

#include <QString>

// One item of the captures strip: item 0 is the live picture, every further one a capture of the
// session as the screen derived it from the artifact and its record.
struct StripTile {
    bool live = false;
    QString artifactId;
    bool video = false;
    QString status; // the record status's value name
    QString statusText;
    // The records tab's thumbnail source of a complete record with its file, else "".
    QString thumbnail;
    QString extension;    // the file's kind as the records tab's placeholder names it
    QString durationText; // "m:ss" of a video with a duration, else ""
    bool isRecording = false;
    QString recordingState; // the recording state's value name
    qint64 recordingElapsedMs = 0;
    bool isPending = false;
    bool isComplete = false;
    double progress = -1; // -1: none
    bool enabled = true;

    // Item 0, the live picture.
    static StripTile liveItem() {
        StripTile tile;
        tile.live = true;
        return tile;
    }

    friend bool operator==(const StripTile&, const StripTile&) = default;
};
