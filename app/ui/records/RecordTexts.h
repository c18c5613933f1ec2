#pragma once

#include "captures/records/RecordEntry.h"

#include <QString>
#include <optional>

// The texts and predicates that describe one record on its tile, in its menu and in the selection.

// The stored status, except that a complete record without a media file name counts as missingFile.
RecordStatus effectiveRecordStatus(const RecordEntry& record);
// Complete, failed, missingFile or canceled: only these can be selected or deleted.
bool isTerminalRecord(const RecordEntry& record);
// Complete with a media file name: only these can be opened, saved, shared or dragged.
bool hasCompleteMediaFile(const RecordEntry& record);
// Failed or missingFile (after counting a nameless complete record as missingFile).
bool isRecordInError(const RecordEntry& record);

QString recordStatusLabel(RecordStatus status);
QString recordStatusText(const RecordEntry& record);
QString recordKindLabel(const RecordEntry& record);
// The media file name, else the kind and the status joined by a dash.
QString recordTitle(const RecordEntry& record);
// Group name, size in pixels, file size and local date and time, as far as known, joined by " • ".
QString recordSubtitle(const RecordEntry& record, const std::optional<QString>& groupName,
                       const QString& languageTag);

// "1023 B", "2 KB", "1.0 MB", "1.0 GB": rounded to the nearest, halves upward.
QString formatFileSize(qint64 bytes);
// "m:ss", minutes not wrapped into hours.
QString formatClipDuration(qint64 milliseconds);
// The upper-case extension of a file name when it has 1 to 4 characters after its dot, else "FILE".
QString fileExtensionLabel(const std::optional<QString>& name);
// A chip label of at most 32 characters: longer ones keep 29 and end in "...".
QString shortChipLabel(const QString& label);
