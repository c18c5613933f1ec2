/*
 * Gives each transfer enumeration a table of value names and two functions: nameOf reads the table
 * at the value's position, and toText puts the type name and a dot before that. The order of
 * declaration is the only link between a value and its name, so an enumeration and its table must
 * change together.
 */
#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>

// The enumerations of the transfer layer; they travel and are logged by value name, and print as the
// type name, "." and the value name.

enum class ArtifactTransferStatus { reserved, awaitingTransfer, transferring, complete, failed, canceled };
// The size is written out: one name too many does not compile, but one too few leaves an empty
// name at the end.
inline constexpr std::array<QLatin1String, 6> artifactTransferStatusNames = {
    QLatin1String("reserved"), QLatin1String("awaitingTransfer"), QLatin1String("transferring"),
    QLatin1String("complete"), QLatin1String("failed"),           QLatin1String("canceled")};

enum class ArtifactTransferLeaseRole { sendingCapture, receivingController };
inline constexpr std::array<QLatin1String, 2> artifactTransferLeaseRoleNames = {
    QLatin1String("sendingCapture"), QLatin1String("receivingController")};

enum class ArtifactContentKind { media, poster };
inline constexpr std::array<QLatin1String, 2> artifactContentKindNames = {QLatin1String("media"),
                                                                          QLatin1String("poster")};

enum class ArtifactTransferCancelResult { canceled, alreadyCanceled, alreadyComplete, notActive };
inline constexpr std::array<QLatin1String, 4> artifactTransferCancelResultNames = {
    QLatin1String("canceled"), QLatin1String("alreadyCanceled"), QLatin1String("alreadyComplete"),
    QLatin1String("notActive")};

// The value itself is the index: transferring is 2 and reads the third name. The lookup does not
// check the range, so only declared values may come in.
inline QLatin1String nameOf(ArtifactTransferStatus v) {
    return artifactTransferStatusNames[std::size_t(v)];
}
inline QLatin1String nameOf(ArtifactTransferLeaseRole v) {
    return artifactTransferLeaseRoleNames[std::size_t(v)];
}
inline QLatin1String nameOf(ArtifactContentKind v) {
    return artifactContentKindNames[std::size_t(v)];
}
inline QLatin1String nameOf(ArtifactTransferCancelResult v) {
    return artifactTransferCancelResultNames[std::size_t(v)];
}

// For failed this gives "ArtifactTransferStatus.failed".
inline QString toText(ArtifactTransferStatus v) {
    return QLatin1String("ArtifactTransferStatus.") + nameOf(v);
}
inline QString toText(ArtifactTransferLeaseRole v) {
    return QLatin1String("ArtifactTransferLeaseRole.") + nameOf(v);
}
inline QString toText(ArtifactContentKind v) {
    return QLatin1String("ArtifactContentKind.") + nameOf(v);
}
inline QString toText(ArtifactTransferCancelResult v) {
    return QLatin1String("ArtifactTransferCancelResult.") + nameOf(v);
}
