#pragma once

#include "artifacts/RecordEnums.h"
#include "core/wire/EnumNames.h"

#include <QString>
#include <stdexcept>

// The failures of the records store. Each carries the exact text that logs and callers show.

// The rule a record entry broke.
enum class RecordValidationCode {
    schemaVersion,
    id,
    requestedAt,
    capturedAt,
    completedAt,
    captureFingerprint,
    captureAlias,
    webcamName,
    errorCode,
    dimensions,
    fileSize,
    sha256,
    duration,
    mediaFileName,
    posterFileName,
};
template <> struct EnumNames<RecordValidationCode> {
    static constexpr const char* typeName = "RecordValidationCode";
    static constexpr std::array<const char*, 15> names{
        "schemaVersion",      "id",           "requestedAt", "capturedAt",    "completedAt",
        "captureFingerprint", "captureAlias", "webcamName",  "errorCode",     "dimensions",
        "fileSize",           "sha256",       "duration",    "mediaFileName", "posterFileName"};
};

// Why a records-store operation refused.
enum class RecordOperationCode { notFound, conflict, invalidState, fileUnavailable, fileSizeMismatch };
template <> struct EnumNames<RecordOperationCode> {
    static constexpr const char* typeName = "RecordOperationCode";
    static constexpr std::array<const char*, 5> names{"notFound", "conflict", "invalidState",
                                                      "fileUnavailable", "fileSizeMismatch"};
};

// A record entry broke a rule; code names the first rule broken.
class RecordValidationError : public std::runtime_error {
public:
    explicit RecordValidationError(RecordValidationCode code)
        : std::runtime_error(("Invalid Record metadata (" + QString(nameOf(code)) + ")").toStdString())
        , code_(code) {}
    RecordValidationCode code() const { return code_; }

private:
    RecordValidationCode code_;
};

// A status change that the status machine does not allow.
class RecordTransitionError : public std::runtime_error {
public:
    RecordTransitionError()
        : std::runtime_error("Invalid Record status transition") {}
};

// A records-store operation refused.
class RecordOperationError : public std::runtime_error {
public:
    explicit RecordOperationError(RecordOperationCode code)
        : std::runtime_error(("Record operation failed (" + QString(nameOf(code)) + ")").toStdString())
        , code_(code) {}
    RecordOperationCode code() const { return code_; }

private:
    RecordOperationCode code_;
};

// A name or path that would leave the application's own folders, or an entry of the wrong type.
class RecordPathError : public std::runtime_error {
public:
    RecordPathError()
        : std::runtime_error("Invalid app-owned Record path") {}
};

// A file-system operation of the records folder failed; names the path concerned.
class RecordFileSystemError : public std::runtime_error {
public:
    RecordFileSystemError(const QString& message, const QString& path)
        : std::runtime_error((message + ": " + path).toStdString())
        , path_(path) {}
    const QString& path() const { return path_; }

private:
    QString path_;
};

// An operation reached the records store after it was disposed.
class RecordsDisposedError : public std::runtime_error {
public:
    RecordsDisposedError()
        : std::runtime_error("Records provider is disposed") {}
};
