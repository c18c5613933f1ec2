#pragma once

#include "artifacts/RecordEnums.h"
#include "core/wire/Instant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <optional>

// A change of one optional field in `copyWith`: not given (keep), a value, or `cleared<T>()`.
template <typename T> using RecordFieldChange = std::optional<std::optional<T>>;
template <typename T> RecordFieldChange<T> cleared() {
    return RecordFieldChange<T>(std::in_place);
}

// The fields that `copyWith` may change besides the status.
struct RecordChanges {
    RecordFieldChange<QString> mediaFileName = std::nullopt;
    RecordFieldChange<QString> posterFileName = std::nullopt;
    RecordFieldChange<qint64> fileSize = std::nullopt;
    RecordFieldChange<QString> sha256 = std::nullopt;
    RecordFieldChange<Instant> capturedAt = std::nullopt;
    RecordFieldChange<Instant> completedAt = std::nullopt;
    RecordFieldChange<QString> webcamName = std::nullopt;
    RecordFieldChange<qint64> width = std::nullopt;
    RecordFieldChange<qint64> height = std::nullopt;
    RecordFieldChange<qint64> durationMs = std::nullopt;
    RecordFieldChange<QString> errorCode = std::nullopt;
};

// One captured photo or video in the records store, in the field order of its index file. Entries are
// values: every entry the store holds was made by `newRequestedRecord` or `copyWith` (or read and
// validated), so it satisfies `validateRecordEntry`.
struct RecordEntry {
    qint64 schemaVersion = 1;
    QString id;
    RecordKind kind = RecordKind::photo;
    CaptureQuality quality = CaptureQuality::standard;
    RecordStatus status = RecordStatus::requested;
    Instant requestedAt;
    std::optional<QString> mediaFileName;
    std::optional<QString> posterFileName;
    std::optional<qint64> fileSize;
    std::optional<QString> sha256;
    std::optional<Instant> capturedAt;
    std::optional<Instant> completedAt;
    std::optional<QString> captureFingerprint;
    std::optional<QString> captureAlias;
    std::optional<QString> webcamName;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QString> errorCode;

    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;

    // A new entry with that status and the given changes; identity fields never change. Validated.
    RecordEntry copyWith(RecordStatus next, const RecordChanges& changes = {}) const;
};

// A fresh requested entry (schema 1), validated.
RecordEntry newRequestedRecord(const QString& id, RecordKind kind, CaptureQuality quality,
                               Instant requestedAt, const std::optional<QString>& captureFingerprint,
                               const std::optional<QString>& captureAlias,
                               const std::optional<QString>& webcamName);

// Throws RecordValidationError with the first rule the entry breaks.
void validateRecordEntry(const RecordEntry& entry);

// The index-file bytes: one compact object with all 19 keys in order, unset values as null.
QByteArray recordToJson(const RecordEntry& entry);

// Reads the 19 keys of an index object (others are ignored). Throws FormatError("Invalid record") when
// a required key is missing or null, a value has the wrong type or an enumeration name is unknown.
// The result is not yet validated.
RecordEntry recordFromJson(const QJsonObject& object);

// The record of an index file's text, read as readJsonObject(text, failure) and then recordFromJson read
// it (and failing as they fail); the form this program writes is read without building a document.
RecordEntry recordFromJsonText(QByteArrayView text, const char* failure);

// The file-name extension of a kind's media: "jpg" or "mp4".
QString mediaExtensionOf(RecordKind kind);

size_t qHash(const RecordEntry& entry, size_t seed = 0);

// "RecordEntry(schemaVersion: 1, id: ..., kind: RecordKind.photo, ...)": every field with its value.
QString toText(const RecordEntry& entry);
