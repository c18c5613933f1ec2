/*
 * Builds the HTTPS address of a job's artifact on its controller; the suffix is appended as given,
 * leading slash included.
 */
#include "captures/send/ControllerArtifactUrl.h"

#include "net/client/PeerUrls.h"

QUrl controllerArtifactUrl(const OutgoingArtifactTransfer& job, const QString& suffix) {
    return httpsUrl(job.peer.ip, job.peer.port,
                    controllerSessionPath(job.sessionId) + QStringLiteral("/artifacts/") +
                        job.manifest.artifactId + suffix);
}
