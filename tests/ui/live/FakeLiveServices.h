/*
 * Stands in for the live services without camera or network: a test fills the public fields, hands
 * the object to the code under test, then reads `calls` and the state. Most asynchronous commands
 * go through one private coroutine that logs, waits at a gate and then fails or finishes. Few
 * calls alter the session state, so a test sets the state a command would lead to and calls
 * publish() itself. Two helper functions at the end build sessions to put into that state.
 */
#pragma once

#include "core/async/Completion.h"
#include "core/wire/ApiError.h"
#include "ui/live/LiveServices.h"

#include <QStringList>
#include <exception>

// The live screens' services as a test sets them: the session state and records are fields, every call
// is written to `calls`, a start waits for `startGate` when one is set and ends with `startFailure`
// when that is set, and a command fails with `commandFailure` when that is set.
class FakeLiveServices : public LiveServices {
public:
    WebcamSessionState state;
    QHash<QString, RecordEntry> records;
    QHash<QString, double> progress;
    QStringList calls;
    // While this is set, a start stays pending until the test completes it, which lets the test
    // look at the time in between.
    std::optional<Completion> startGate;
    std::exception_ptr startFailure;
    std::exception_ptr commandFailure;
    std::optional<Completion> checkGate;
    bool reachable = true;
    bool stopConfirmed = true;
    // Gives the session id for a host, and runs only once the gate has opened and no failure is
    // set. The default matches the id that outgoingSession() uses.
    std::function<QString(Device)> onStart = [](const Device&) { return QStringLiteral("s1"); };

    // Writing to the fields notifies nobody; call this after changing them.
    void publish() { Q_EMIT changed(); }

    const WebcamSessionState& sessionState() const override { return state; }
    // The pointer leads into `records` and must not be kept across a change to that hash. An
    // unknown id gives null.
    const RecordEntry* findRecord(const QString& id) const override {
        const auto found = records.constFind(id);
        return found == records.cend() ? nullptr : &*found;
    }
    QString recordFile(const QString& name) const override { return QStringLiteral("/records/") + name; }
    // Progress is looked up by artifact alone, and an unknown one counts as 0.
    double transferProgress(const QString&, const QString& artifactId) const override {
        return progress.value(artifactId);
    }
    // The record is looked up after the wait, so a test can add or complete it while the check is
    // pending. Testing contains() first keeps operator[] from inserting an empty record for an
    // unknown id.
    QCoro::Task<bool> checkRecordMediaAvailable(QString recordId) override {
        calls << QStringLiteral("check ") + recordId;
        if (checkGate)
            co_await checkGate->wait();
        co_return records.contains(recordId) && records[recordId].status == RecordStatus::complete;
    }
    std::optional<LivePicture> picture = LivePicture{1280, 720, 30};
    std::optional<LivePicture> livePicture() const override { return picture; }
    // The sink is only remembered, not owned, so a test can compare it.
    void showLivePicture(QObject* sink) override { shownSink = sink; }
    QObject* shownSink = nullptr;

    QCoro::Task<QString> startOutgoingSession(Device host, std::shared_ptr<CancelToken> cancel) override {
        calls << QStringLiteral("start ") + host.alias;
        // Stored before the wait, so the token is at hand while the start is still pending.
        // Cancelling it does not end the start here; the test still has to open the gate or set a
        // failure.
        lastCancel = cancel;
        if (startGate)
            co_await startGate->wait();
        // Read after the wait, so the failure can also be set while the start is pending. It
        // reaches the caller when the task is awaited.
        if (startFailure)
            std::rethrow_exception(startFailure);
        co_return onStart(host);
    }
    // Leaves the session in place whatever the answer; only endOutgoingSession() clears it.
    QCoro::Task<bool> stopOutgoingSession(QString sessionId) override {
        calls << QStringLiteral("stop ") + sessionId;
        co_return stopConfirmed;
    }
    QCoro::Task<void> endOutgoingSession(bool notifyHost) override {
        // A bool is written as a number: "end 1" or "end 0".
        calls << QStringLiteral("end %1").arg(notifyHost);
        state.outgoing.reset();
        publish();
        co_return;
    }
    QCoro::Task<bool> probeDevice(Device) override {
        calls << QStringLiteral("probe");
        co_return reachable;
    }
    QCoro::Task<void> requestRemoteCapture(RecordKind kind, CaptureQuality quality) override {
        // Hands on the task of command() without being a coroutine itself; the other commands do
        // the same.
        return command(QStringLiteral("capture ") + enumName(kind) + u' ' + enumName(quality));
    }
    QCoro::Task<void> sendStopVideoCommand() override { return command(QStringLiteral("stopVideo")); }
    QCoro::Task<void> sendSelectCameraCommand(QString cameraId) override {
        return command(QStringLiteral("selectCamera ") + cameraId);
    }
    QCoro::Task<void> sendSetPreviewCommand(bool high) override {
        return command(QStringLiteral("setPreview %1").arg(high));
    }
    void setControllerPreviewMirror(bool mirror) override {
        calls << QStringLiteral("mirror %1").arg(mirror);
        if (state.outgoing)
            state.outgoing->mirror = mirror;
        // Sent even without an outgoing session, when nothing has changed.
        publish();
    }
    // Adds nothing to `calls`; a test reads the effect from the outgoing session. An empty id
    // clears the viewed artifact.
    void findControllerArtifact(const std::optional<QString>& artifactId) override {
        if (state.outgoing)
            state.outgoing->viewedArtifactId = artifactId;
        publish();
    }
    QCoro::Task<void> cancelRemoteArtifactTransfer(QString artifactId) override {
        return command(QStringLiteral("cancelTransfer ") + artifactId);
    }

    // The local commands leave `state.local` as it is, so starting does not create a session and
    // stopping does not remove one.
    QCoro::Task<void> startLocalSession() override { return command(QStringLiteral("startLocal")); }
    QCoro::Task<void> stopLocalSession() override { return command(QStringLiteral("stopLocal")); }
    QCoro::Task<void> takeLocalPhoto(CaptureQuality quality) override {
        return command(QStringLiteral("localPhoto ") + enumName(quality));
    }
    QCoro::Task<void> startLocalRecording(CaptureQuality quality) override {
        return command(QStringLiteral("localRecord ") + enumName(quality));
    }
    QCoro::Task<void> stopLocalRecording() override { return command(QStringLiteral("localStop")); }
    QCoro::Task<void> setLocalHighQuality(bool high) override {
        return command(QStringLiteral("localQuality %1").arg(high));
    }
    QCoro::Task<void> switchLocalCamera(QString cameraId) override {
        return command(QStringLiteral("localSwitch ") + cameraId);
    }
    // Unlike its outgoing counterpart this is not logged, so a test checks the mirror flag in
    // `state.local`.
    void setLocalPreviewMirror(bool mirror) override {
        if (state.local)
            state.local->mirror = mirror;
        publish();
    }
    void setLocalViewedArtifact(const std::optional<QString>& artifactId) override {
        if (state.local)
            state.local->viewedArtifactId = artifactId;
        publish();
    }

    // The token of the latest start, null before the first one.
    std::shared_ptr<CancelToken> lastCancel;
    // Holds back every call that goes through command(); starts and media checks have gates of
    // their own.
    std::optional<Completion> commandGate;

private:
    // The text is taken by value because the coroutine may outlive the caller's temporary string.
    // It is logged before the wait, so a pending command already shows in `calls`.
    QCoro::Task<void> command(QString call) {
        calls << call;
        if (commandGate)
            co_await commandGate->wait();
        if (commandFailure)
            std::rethrow_exception(commandFailure);
    }
};

// An outgoing session with the host in the given phase, previewing at 1280×720@30 with two cameras.
inline OutgoingWebcamSession outgoingSession(const Device& host,
                                             WebcamSessionPhase phase = WebcamSessionPhase::previewing) {
    OutgoingWebcamSession session;
    session.sessionId = QStringLiteral("s1");
    session.host = host;
    session.phase = phase;
    // True for every phase but connecting, so a test of a phase without a preview must reset it.
    session.previewing = phase != WebcamSessionPhase::connecting;
    session.state.phase = phase;
    session.state.previewWidth = 1280;
    session.state.previewHeight = 720;
    session.state.previewFps = 30;
    session.state.selectedCameraId = QStringLiteral("c1");
    session.state.selectedCameraName = QStringLiteral("Front");
    for (const QString& id : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        CameraDescriptor camera;
        camera.id = id;
        // The list names cameras by their ids, while the selected camera is called "Front" in the
        // state, so a test can tell which source a name came from.
        camera.name = id;
        camera.photoQualities = {QualityProfile{CaptureQuality::standard, 0, 0, std::nullopt},
                                 QualityProfile{CaptureQuality::high, 0, 0, std::nullopt}};
        camera.videoQualities = camera.photoQualities;
        session.cameras.append(camera);
    }
    return session;
}

// A ready local session with two webcams offering both qualities.
inline LocalWebcamSession readyLocalSession() {
    LocalWebcamSession session;
    session.sessionId = QStringLiteral("l1");
    session.cameras = {
        CameraDevice{QStringLiteral("c1"), QStringLiteral("/dev/video0"), QStringLiteral("Front")},
        CameraDevice{QStringLiteral("c2"), QStringLiteral("/dev/video2"), QStringLiteral("Back")}};
    // Must be the id of a camera in the list above, with the name to match: "c1" is "Front".
    session.selectedCameraId = QStringLiteral("c1");
    session.selectedCameraName = QStringLiteral("Front");
    session.capabilities = CameraCapabilities{1280,
                                              720,
                                              30,
                                              {CaptureQuality::standard, CaptureQuality::high},
                                              {CaptureQuality::standard, CaptureQuality::high}};
    // Set explicitly, so that the session counts as started without any call to
    // startLocalSession().
    session.starting = false;
    return session;
}
