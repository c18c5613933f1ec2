#pragma once

#include <QString>
#include <optional>

// What the follow-up of a host's artifacts reads and asks of the controller's side of the session
// engine: which outgoing session runs, and what it knows of the host's artifacts.
class RemoteArtifactSession {
public:
    virtual ~RemoteArtifactSession() = default;

    // The id of the session in which this installation views a host's webcam; none without one.
    virtual std::optional<QString> outgoingSessionId() const = 0;
    // The engine stops waiting for the artifact.
    virtual void forgetPendingArtifact(const QString& artifactId) = 0;
    // The host's selected camera, when the host's state lists the artifact.
    virtual std::optional<QString> remoteCameraNameForArtifact(const QString& artifactId) const = 0;
};
