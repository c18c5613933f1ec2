#pragma once

#include "core/wire/EnumNames.h"

#include <string_view>

// The lifecycle of one capture, from the press of a button to its file in the records folder, seen
// three ways: as the controller's record stores it (`RecordStatus`), as the host's session lists the
// artifact (`WebcamArtifactStatus`) and as the transfer layer reports the upload
// (`ArtifactTransferStatus`). Each travels and is stored by its value name; the three share every
// stage they have in common under the same name, and differ only where recordStatusOf says.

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

enum class WebcamArtifactStatus {
    reserved,
    capturing,
    recording,
    finalizing,
    awaitingTransfer,
    transferring,
    complete,
    failed,
    canceled,
};
template <> struct EnumNames<WebcamArtifactStatus> {
    static constexpr const char* typeName = "WebcamArtifactStatus";
    static constexpr std::array<const char*, 9> names{"reserved",   "capturing",        "recording",
                                                      "finalizing", "awaitingTransfer", "transferring",
                                                      "complete",   "failed",           "canceled"};
};

// The stages of the upload alone; an artifact's status takes the same-named value.
enum class ArtifactTransferStatus { reserved, awaitingTransfer, transferring, complete, failed, canceled };
template <> struct EnumNames<ArtifactTransferStatus> {
    static constexpr const char* typeName = "ArtifactTransferStatus";
    static constexpr std::array<const char*, 6> names{"reserved", "awaitingTransfer", "transferring",
                                                      "complete", "failed",           "canceled"};
};

// The record status of an artifact the host lists: the same-named one, and requested for an artifact
// that is only reserved (missingFile is the controller's own finding and has no artifact status).
constexpr RecordStatus recordStatusOf(WebcamArtifactStatus status) {
    switch (status) {
    case WebcamArtifactStatus::reserved:
        return RecordStatus::requested;
    case WebcamArtifactStatus::capturing:
        return RecordStatus::capturing;
    case WebcamArtifactStatus::recording:
        return RecordStatus::recording;
    case WebcamArtifactStatus::finalizing:
        return RecordStatus::finalizing;
    case WebcamArtifactStatus::awaitingTransfer:
        return RecordStatus::awaitingTransfer;
    case WebcamArtifactStatus::transferring:
        return RecordStatus::transferring;
    case WebcamArtifactStatus::complete:
        return RecordStatus::complete;
    case WebcamArtifactStatus::failed:
        return RecordStatus::failed;
    case WebcamArtifactStatus::canceled:
        break;
    }
    return RecordStatus::canceled;
}

namespace artifactlifecycle {
constexpr bool hasName(const auto& names, std::string_view name) {
    for (const std::string_view candidate : names) {
        if (candidate == name)
            return true;
    }
    return false;
}

// recordStatusOf keeps every name but reserved's; each stage of an upload is a stage of the artifact.
constexpr bool stagesAgree() {
    for (std::size_t index = 0; index < EnumNames<WebcamArtifactStatus>::names.size(); ++index) {
        const auto status = WebcamArtifactStatus(index);
        const std::string_view record = EnumNames<RecordStatus>::names[std::size_t(recordStatusOf(status))];
        if (status != WebcamArtifactStatus::reserved &&
            record != EnumNames<WebcamArtifactStatus>::names[index])
            return false;
    }
    for (const std::string_view stage : EnumNames<ArtifactTransferStatus>::names) {
        if (!hasName(EnumNames<WebcamArtifactStatus>::names, stage))
            return false;
    }
    return true;
}
} // namespace artifactlifecycle

static_assert(artifactlifecycle::stagesAgree());
