#pragma once

#include "artifacts/CaptureResult.h"
#include "core/log/ProfileTrace.h"
#include "net/discovery/Device.h"
#include "net/pairing/FavoriteDevice.h"
#include "session/host/CapturePreviewRuntime.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class WebcamSessionNotifier;

// The host session's recording: its start, its stop (by command, from this computer's own controls,
// at its length limit or at the session's end) with the hand-off of the file, and the clock that
// publishes its elapsed time. A start or a stop that fails leaves the session idle with the
// recording's artifact failed.
class HostSessionRecording {
public:
    explicit HostSessionRecording(WebcamSessionNotifier& engine);

    QCoro::Task<void> startSessionRecording(QString sessionId, QString artifactId, CaptureQuality quality,
                                            FavoriteDevice peer);
    // Finishes the recording and hands it on; returns at once while it is already being finished.
    QCoro::Task<void> stopSessionRecording(QString sessionId, QString artifactId,
                                           std::optional<QString> reason = std::nullopt);
    // Stops the host session's recording from this computer's own controls; 409 "recording-not-active"
    // when it is not recording.
    QCoro::Task<void> stopIncomingRecording();

private:
    // How a start or a stop failed: the log's words, and the code the artifact fails with (its transfer
    // too once the recording had begun).
    struct Failure {
        QString what;
        QString code;
        bool transferFailed;
    };

    std::shared_ptr<ProfileTrace> createTrace(const QString& sessionId, const QString& artifactId,
                                              const Device& controller, TraceFields fields = {}) const;
    // The document's steps: the new artifact and "starting"; "recording" with the clock running;
    // "stopping" and "encoderFinalizing" with the artifact finalizing; idle with the artifact ready.
    void markStarting(const QString& artifactId, CaptureQuality quality);
    void markRecording(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);
    void markFinalizing(const QString& artifactId);
    void markStopped(const QString& artifactId, const CaptureResult& video,
                     const std::optional<QString>& reason);
    // Logs the error, stops the trace with the failure's code, gives the artifact's reservation back and
    // leaves the session idle with the artifact failed; throws 422 with the code.
    [[noreturn]] void failRecording(const QString& sessionId, const QString& artifactId, ProfileTrace& trace,
                                    const std::exception_ptr& error, const Failure& failure);
    void onRecordingClock(const QString& sessionId);

    WebcamSessionNotifier& engine_;
};
