/*
 * Builds the receiver of artifacts from services in the container and shares it between the
 * transfer notifier, which gets it as its receiving jobs, and the follow-up returned to callers.
 */
#include "wiring/ArtifactReceiveProviders.h"

#include "captures/receive/ArtifactReceiver.h"
#include "captures/records/RecordsProviders.h"
#include "captures/storage/StorageMargins.h"
#include "core/RunnerChannelProvider.h"
#include "wiring/WebcamSessionProviders.h"

const Provider<ArtifactFollowUp> artifactFollowUpProvider{
    "artifactFollowUpProvider", [](Container& container) {
        ArtifactTransferNotifier& transfers = container.read(artifactTransferProvider);
        auto receiver = std::make_shared<ArtifactReceiver>(
            ArtifactReceiver::Dependencies{.transfers = transfers,
                                           .records = container.read(recordsProvider),
                                           .margins = container.read(storageMarginsProvider),
                                           .runner = container.read(runnerChannelProvider)});
        // Must come before the return, which moves the pointer away and would leave an empty one
        // to pass here.
        transfers.setReceivingJobs(receiver);
        return std::make_shared<ArtifactFollowUp>(std::move(receiver));
    }};
