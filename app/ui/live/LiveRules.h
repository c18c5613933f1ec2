#pragma once

#include "captures/records/RecordEntry.h"
#include "session/model/WebcamRecordingState.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

// The rules that both live screens share: which strip item is selected and may be chosen, where a
// swipe lands, which capture quality is asked for, and how failures become the codes the user reads.

// 0 (the live item) without a viewed artifact or for one the list does not hold; else its position + 1.
int stripSelectedIndex(const QStringList& artifactIds, const std::optional<QString>& viewedArtifactId);

// Item 0 is always enabled; the item of the artifact being recorded only while the recording runs and
// no command does; every other item is.
bool isStripItemEnabled(const QStringList& artifactIds, bool busy, int index,
                        const std::optional<QString>& recordingArtifactId,
                        WebcamRecordingState recordingState);

// Where a horizontal swipe with that velocity (logical pixels per second) lands: a swipe to the right
// goes back, to the left forward, skipping artifacts that are not finished records; the live item is
// always a landing place. Nothing for a slow swipe or past either end.
std::optional<int> flingTarget(const QStringList& artifactIds, int selectedIndex, double velocity,
                               const std::function<bool(const QString&)>& isFinishedRecord);

// The quality a capture asks for among those the camera offers for its kind.
CaptureQuality pickCaptureQuality(const QList<CaptureQuality>& qualities, bool preferHigh);

// A record whose file can be shown: complete with a media file name.
bool isFinishedRecord(const RecordEntry* record);

// The code the user reads for a failed command or start: an ApiError's or a camera failure's own code,
// a transport failure's connection code, else `fallback`.
QString failureCode(std::exception_ptr failure, const QString& fallback);
