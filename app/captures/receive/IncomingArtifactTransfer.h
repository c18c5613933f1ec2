#pragma once

#include "artifacts/TransferEnums.h"
#include "captures/transfer/ArtifactManifest.h"
#include "core/async/Completion.h"

#include <QString>
#include <memory>
#include <optional>

class RequestBody;

// The controller's state of one artifact being received, kept under its artifact key from its first
// prepare until it is canceled, its lease expires or an upload ends after a cancellation. Shared by the
// running upload and whoever cancels it, so each looks at the same flags after every wait.
struct IncomingArtifactTransfer {
    int attempts = 0; // content uploads begun, media and poster together
    QString sessionId;
    ArtifactManifest manifest; // every later prepare must be identical
    QString mediaFileName;
    QString mediaPath;
    std::optional<QString> posterFileName;
    std::optional<QString> posterPath;
    std::optional<QString> mediaTokenHash; // SHA-256 of the media upload token valid now
    std::optional<QString> posterTokenHash;
    std::optional<ArtifactContentKind> partInProgress;
    std::optional<QString> tempPath; // the running upload's temporary file
    bool complete = false;           // the media was committed into its record
    bool mediaWritten = false;       // the media is in place but not yet committed
    bool posterReceived = false;
    bool canceled = false; // by a cancellation or the lease's expiry
    // The running upload's body, so that a cancellation can stop the reading.
    std::shared_ptr<RequestBody> bodyIterator;
    // Completes when the running upload has finished its clean-up.
    std::optional<Completion> completion;
};
