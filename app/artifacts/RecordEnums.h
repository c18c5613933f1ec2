#pragma once

#include "artifacts/ArtifactLifecycle.h"
#include "core/wire/EnumNames.h"

// The enumerations of record entries. Each travels and is stored by its value name (the names arrays
// list them in declaration order); its text form is the type name, "." and the value name.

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

// The screens' file type of a record kind.
inline FileType fileTypeOf(RecordKind kind) {
    return kind == RecordKind::photo ? FileType::image : FileType::video;
}
