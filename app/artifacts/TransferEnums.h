#pragma once

#include "artifacts/ArtifactLifecycle.h"
#include "core/wire/EnumNames.h"

// The enumerations of the transfer layer; they travel and are logged by value name, and print as the
// type name, "." and the value name.

enum class ArtifactTransferLeaseRole { sendingCapture, receivingController };
template <> struct EnumNames<ArtifactTransferLeaseRole> {
    static constexpr const char* typeName = "ArtifactTransferLeaseRole";
    static constexpr std::array<const char*, 2> names{"sendingCapture", "receivingController"};
};

enum class ArtifactContentKind { media, poster };
template <> struct EnumNames<ArtifactContentKind> {
    static constexpr const char* typeName = "ArtifactContentKind";
    static constexpr std::array<const char*, 2> names{"media", "poster"};
};

enum class ArtifactTransferCancelResult { canceled, alreadyCanceled, alreadyComplete, notActive };
template <> struct EnumNames<ArtifactTransferCancelResult> {
    static constexpr const char* typeName = "ArtifactTransferCancelResult";
    static constexpr std::array<const char*, 4> names{"canceled", "alreadyCanceled", "alreadyComplete",
                                                      "notActive"};
};
