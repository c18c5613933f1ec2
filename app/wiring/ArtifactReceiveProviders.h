#pragma once

#include "captures/followup/ArtifactFollowUp.h"
#include "core/Container.h"

// The controller's receiving side: the receiver of the hosts' artifacts, joined to the transfer
// leases (whose expiry ends its jobs), the records store, the storage margins and the host program;
// and the follow-up that the artifact routes, the records screens and the session engine call.
extern const Provider<ArtifactFollowUp> artifactFollowUpProvider;
