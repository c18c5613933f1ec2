#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>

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
inline constexpr std::array<QLatin1String, 10> recordStatusNames = {
    QLatin1String("requested"),  QLatin1String("capturing"),        QLatin1String("recording"),
    QLatin1String("finalizing"), QLatin1String("awaitingTransfer"), QLatin1String("transferring"),
    QLatin1String("complete"),   QLatin1String("failed"),           QLatin1String("missingFile"),
    QLatin1String("canceled"),
};

enum class RecordKind { photo, video };
inline constexpr std::array<QLatin1String, 2> recordKindNames = {QLatin1String("photo"),
                                                                 QLatin1String("video")};

// Shared with the session engine: the capture quality asked for.
enum class CaptureQuality { standard, high };
inline constexpr std::array<QLatin1String, 2> captureQualityNames = {QLatin1String("standard"),
                                                                     QLatin1String("high")};

// How the screens show a record's kind.
enum class FileType { image, video };
inline constexpr std::array<QLatin1String, 2> fileTypeNames = {QLatin1String("image"),
                                                               QLatin1String("video")};

// The outcome of one file of an incoming transfer.
enum class FileStatus { finished, failed };
inline constexpr std::array<QLatin1String, 2> fileStatusNames = {QLatin1String("finished"),
                                                                 QLatin1String("failed")};

// In whose name a status change is made.
enum class RecordTransitionAuthority {
    ordinary,
    explicitRetry,
    localFileReconciliation,
    verifiedAtomicCommit
};
inline constexpr std::array<QLatin1String, 4> recordTransitionAuthorityNames = {
    QLatin1String("ordinary"), QLatin1String("explicitRetry"), QLatin1String("localFileReconciliation"),
    QLatin1String("verifiedAtomicCommit")};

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
inline constexpr std::array<QLatin1String, 15> recordValidationCodeNames = {
    QLatin1String("schemaVersion"),  QLatin1String("id"),
    QLatin1String("requestedAt"),    QLatin1String("capturedAt"),
    QLatin1String("completedAt"),    QLatin1String("captureFingerprint"),
    QLatin1String("captureAlias"),   QLatin1String("webcamName"),
    QLatin1String("errorCode"),      QLatin1String("dimensions"),
    QLatin1String("fileSize"),       QLatin1String("sha256"),
    QLatin1String("duration"),       QLatin1String("mediaFileName"),
    QLatin1String("posterFileName"),
};

// Why a records-store operation refused.
enum class RecordOperationCode { notFound, conflict, invalidState, fileUnavailable, fileSizeMismatch };
inline constexpr std::array<QLatin1String, 5> recordOperationCodeNames = {
    QLatin1String("notFound"), QLatin1String("conflict"), QLatin1String("invalidState"),
    QLatin1String("fileUnavailable"), QLatin1String("fileSizeMismatch")};

inline QLatin1String nameOf(RecordStatus v) {
    return recordStatusNames[std::size_t(v)];
}
inline QLatin1String nameOf(RecordKind v) {
    return recordKindNames[std::size_t(v)];
}
inline QLatin1String nameOf(CaptureQuality v) {
    return captureQualityNames[std::size_t(v)];
}
inline QLatin1String nameOf(FileType v) {
    return fileTypeNames[std::size_t(v)];
}
inline QLatin1String nameOf(FileStatus v) {
    return fileStatusNames[std::size_t(v)];
}
inline QLatin1String nameOf(RecordTransitionAuthority v) {
    return recordTransitionAuthorityNames[std::size_t(v)];
}
inline QLatin1String nameOf(RecordValidationCode v) {
    return recordValidationCodeNames[std::size_t(v)];
}
inline QLatin1String nameOf(RecordOperationCode v) {
    return recordOperationCodeNames[std::size_t(v)];
}

inline QString toText(RecordStatus v) {
    return QLatin1String("RecordStatus.") + nameOf(v);
}
inline QString toText(RecordKind v) {
    return QLatin1String("RecordKind.") + nameOf(v);
}
inline QString toText(CaptureQuality v) {
    return QLatin1String("CaptureQuality.") + nameOf(v);
}
inline QString toText(FileType v) {
    return QLatin1String("FileType.") + nameOf(v);
}
inline QString toText(FileStatus v) {
    return QLatin1String("FileStatus.") + nameOf(v);
}
inline QString toText(RecordTransitionAuthority v) {
    return QLatin1String("RecordTransitionAuthority.") + nameOf(v);
}
inline QString toText(RecordValidationCode v) {
    return QLatin1String("RecordValidationCode.") + nameOf(v);
}
inline QString toText(RecordOperationCode v) {
    return QLatin1String("RecordOperationCode.") + nameOf(v);
}

// The screens' file type of a record kind.
inline FileType fileTypeOf(RecordKind kind) {
    return kind == RecordKind::photo ? FileType::image : FileType::video;
}
