#pragma once

#include "core/wire/EnumNames.h"

// The enumerations of record entries. Each travels and is stored by its value name (the names arrays
// list them in declaration order); its text form is the type name, "." and the value name.

enum class RecordStatus {
    requested,
    capturing,
    recording,
    finalizing,
    awaitingTransfer,
    transferring,
    complete,
    failed,
    missingFile,
    canceled,
};
template <> struct EnumNames<RecordStatus> {
    static constexpr const char* typeName = "RecordStatus";
    static constexpr std::array<const char*, 10> names{
        "requested",    "capturing", "recording", "finalizing",  "awaitingTransfer",
        "transferring", "complete",  "failed",    "missingFile", "canceled"};
};

enum class RecordKind { photo, video };
template <> struct EnumNames<RecordKind> {
    static constexpr const char* typeName = "RecordKind";
    static constexpr std::array<const char*, 2> names{"photo", "video"};
};

// Shared with the session engine: the capture quality asked for.
enum class CaptureQuality { standard, high };
template <> struct EnumNames<CaptureQuality> {
    static constexpr const char* typeName = "CaptureQuality";
    static constexpr std::array<const char*, 2> names{"standard", "high"};
};

// How the screens show a record's kind.
enum class FileType { image, video };
template <> struct EnumNames<FileType> {
    static constexpr const char* typeName = "FileType";
    static constexpr std::array<const char*, 2> names{"image", "video"};
};

// The outcome of one file of an incoming transfer.
enum class FileStatus { finished, failed };
template <> struct EnumNames<FileStatus> {
    static constexpr const char* typeName = "FileStatus";
    static constexpr std::array<const char*, 2> names{"finished", "failed"};
};

// In whose name a status change is made.
enum class RecordTransitionAuthority {
    ordinary,
    explicitRetry,
    localFileReconciliation,
    verifiedAtomicCommit
};
template <> struct EnumNames<RecordTransitionAuthority> {
    static constexpr const char* typeName = "RecordTransitionAuthority";
    static constexpr std::array<const char*, 4> names{"ordinary", "explicitRetry", "localFileReconciliation",
                                                      "verifiedAtomicCommit"};
};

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

// The screens' file type of a record kind.
inline FileType fileTypeOf(RecordKind kind) {
    return kind == RecordKind::photo ? FileType::image : FileType::video;
}
