#pragma once

#include "session/host/CapturePreviewRuntime.h"
#include "session/model/PreviewPreference.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class WebcamSessionNotifier;

// The host's care of a running preview: the controller's preview changes, the check that a new
// camera's preview encodes, the 1 s health check that notices frames flowing (and a stalled encoder),
// and, with capture profiling, the 5 s statistics of the sender.
class HostPreviewCare {
public:
    explicit HostPreviewCare(WebcamSessionNotifier& engine);

    // The setPreview command: applies the preference to the camera and the sender and waits for the
    // encoder to confirm it; restores the previous preview on failure (or ends the session when even
    // that fails). 409 "session-not-ready" without a ready session or for another codec, 409
    // "preview-negotiation-failed" when not confirmed.
    QCoro::Task<void> setSessionPreview(QString sessionId, PreviewPreference preference);
    // After a webcam switch: the sender takes the new camera's track, which must then encode frames.
    QCoro::Task<void> verifyReplacementPreview(std::shared_ptr<CapturePreviewRuntime> runtime,
                                               CameraService::HandlePtr handle);
    // One pass of the health check; never fails (a failure is logged).
    QCoro::Task<void> checkPreviewHealth(QString sessionId, std::shared_ptr<CapturePreviewRuntime> runtime);
    // One pass of the sender statistics; never fails (a failure is logged).
    QCoro::Task<void> collectCaptureStats(QString sessionId, std::shared_ptr<CapturePreviewRuntime> runtime);
    // With capture profiling on: the statistics now and every 5 s.
    void startCaptureStats(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);

private:
    bool isCurrent(const QString& sessionId, const CapturePreviewRuntime& runtime) const;
    // The third check running in which the camera delivered frames and the encoder stood still: the
    // sender's parameters are applied again once; when it stalls after that, the session ends.
    void onEncoderStalled(const QString& sessionId, CapturePreviewRuntime& runtime,
                          PeerConnection& connection, const CaptureHandle& capture);

    WebcamSessionNotifier& engine_;
};
