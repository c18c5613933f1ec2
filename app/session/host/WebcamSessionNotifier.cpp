/*
 * Holds the engine's state of up to three session slots (incoming, outgoing and local) and answers
 * lookups on it, while the work on a host session is passed to helper objects built around this
 * engine. A change is published as a changed copy of the state through changeState. Ending
 * sessions runs as a sequence of awaited steps, the incoming session before the outgoing one.
 * Since the engine can be destroyed during such a wait, those coroutines keep their own reference
 * to the alive flag and test it before they touch a member again.
 */
#include "session/host/WebcamSessionNotifier.h"

#include "i18n/Translations.h"
#include "net/discovery/SameFingerprint.h"
#include "session/host/CleanupStep.h"

WebcamSessionNotifier::WebcamSessionNotifier(Dependencies dependencies, QObject* parent)
    : Notifier<WebcamSessionState>(WebcamSessionState{}, parent)
    , deps_(std::move(dependencies))
    , lifecycle_(*this)
    , commands_(*this)
    , recording_(*this)
    , handOff_(*this)
    , preview_(*this)
    , candidates_(*this) {
    // The user's changes of a paired device's permissions reach its running session.
    connect(&deps_.favorites, &NotifierBase::changed, this, &WebcamSessionNotifier::onFavoritesChanged);
}

// The flag is cleared first, so a coroutine that resumes later sees that the engine is gone. The
// flag itself outlives the engine because the waiting coroutines share it.
WebcamSessionNotifier::~WebcamSessionNotifier() {
    *alive_ = false;
    // Released at once, without waiting on the camera: nothing runs after the engine.
    if (state().incoming) {
        const std::shared_ptr<CapturePreviewRuntime> runtime = state().incoming->runtime;
        runtime->trace->stopPreviewTrace(QStringLiteral("app-disposed"));
        HostSessionLifecycle::teardownHostRuntime(runtime);
    }
    if (state().local && state().local->runtime) {
        const std::shared_ptr<LocalPreviewRuntime> runtime = state().local->runtime;
        if (runtime->trace)
            runtime->trace->stopPreviewTrace(QStringLiteral("app-disposed"));
        disposeLocalRuntime(*runtime);
    }
}

void WebcamSessionNotifier::changeState(const WebcamSessionStateChange& change) {
    setState(copyWebcamSessionState(state(), change));
}

// The pointer leads into the current state, so look the session up again after a state change or a
// co_await instead of keeping it. Null means the slot is empty.
const IncomingWebcamSession* WebcamSessionNotifier::incoming() const {
    return state().incoming ? &*state().incoming : nullptr;
}

// Also null when the slot holds a different session, which lets a caller that waited find out that
// its own session has been replaced.
const IncomingWebcamSession* WebcamSessionNotifier::incoming(const QString& sessionId) const {
    const IncomingWebcamSession* session = incoming();
    return session && session->sessionId == sessionId ? session : nullptr;
}

const LocalWebcamSession* WebcamSessionNotifier::local() const {
    return state().local ? &*state().local : nullptr;
}

const LocalWebcamSession* WebcamSessionNotifier::local(const QString& sessionId) const {
    const LocalWebcamSession* session = local();
    return session && session->sessionId == sessionId ? session : nullptr;
}

std::shared_ptr<CameraService> WebcamSessionNotifier::newCameraService() const {
    // Shared so that operations under way keep the service alive; when the last owner lets go, it
    // is deleted from the event loop and not inside the call that released it.
    return laterDeletedShared(
        new CameraService(deps_.captureEngine, deps_.context.captureFolder(), [](int position) {
            return text(TextKey::liveWebcamNumber, QString::number(position));
        }));
}

const OutgoingWebcamSession* WebcamSessionNotifier::outgoing() const {
    return state().outgoing ? &*state().outgoing : nullptr;
}

const OutgoingWebcamSession* WebcamSessionNotifier::outgoing(const QString& sessionId) const {
    const OutgoingWebcamSession* session = outgoing();
    return session && session->sessionId == sessionId ? session : nullptr;
}

// Slots alone are not enough, since an acceptance or an outgoing start is under way before its
// slot is filled. With all three slots empty and startPending() true, the engine is still busy.
bool WebcamSessionNotifier::busy() const {
    return state().anySlotOccupied() || lifecycle_.acceptancePending() ||
           (outgoingSide_ && outgoingSide_->startPending());
}

// The local slot adds nothing, as it has no peer. A device that is both controller and host
// appears once, because the result is a set.
QSet<QString> WebcamSessionNotifier::busyFingerprints() const {
    QSet<QString> busy;
    if (state().incoming)
        busy.insert(state().incoming->controller.fingerprint);
    if (state().outgoing)
        busy.insert(state().outgoing->host.fingerprint);
    return busy;
}

// Works from the slots as they are now, so it has to run after the state change that fills or
// empties one.
void WebcamSessionNotifier::updateLiveKeepAwake() {
    deps_.context.setKeepAwakeReason(QStringLiteral("webcam-live"), state().anySlotOccupied());
}

// With full false, the sleep case, the final document is pushed, the quick scan is requested and
// the error code is "camera-unavailable". With full true both flags are off and the error code
// keeps its default.
QCoro::Task<void> WebcamSessionNotifier::endIncomingSessionStep(bool full) {
    SessionEnd end;
    end.pushFinal = !full;
    end.quickScan = !full;
    if (!full)
        end.errorCode = QStringLiteral("camera-unavailable");
    end.reason = full ? QStringLiteral("app-termination") : QStringLiteral("sleep");
    co_await lifecycle_.endIncomingSession(end);
}

QCoro::Task<void> WebcamSessionNotifier::endSessions(bool full) {
    const std::shared_ptr<bool> alive = alive_;
    // Named steps, as in the unpairing clean-up below: the controller we serve first, then the host we
    // view.
    const auto endIncoming = [this, full] { return endIncomingSessionStep(full); };
    // The side is tested when the step runs, not when the lambda is made, because it may have gone
    // during the incoming step.
    const auto endOutgoing = [this, full]() -> QCoro::Task<void> {
        if (outgoingSide_)
            co_await outgoingSide_->endOutgoingSessionStep(full);
    };
    co_await runCleanupStep(QStringLiteral("Incoming webcam session"), endIncoming);
    if (!*alive)
        co_return;
    co_await runCleanupStep(QStringLiteral("Outgoing webcam session"), endOutgoing);
}

// The device is taken by value because the steps still read it after suspensions, when the
// caller's object may be gone.
QCoro::Task<void> WebcamSessionNotifier::cleanupUnpairedDevice(FavoriteDevice device) {
    const std::shared_ptr<bool> alive = alive_;
    // Each step is a coroutine that runCleanupStep holds until it has ended. The steps are named: a
    // lambda written inside a co_await expression is destroyed twice by our compiler.
    const auto endIncoming = [this, device]() -> QCoro::Task<void> {
        // The incoming session is matched by our id for the controller, whereas the outgoing side
        // is asked by fingerprint. A session with another device goes on.
        if (incoming() && incoming()->incomingPairId == device.id) {
            const SessionEnd end{.pushFinal = false, .reason = QStringLiteral("unpaired")};
            co_await lifecycle_.endIncomingSession(end);
        }
    };
    const auto endOutgoing = [this, device]() -> QCoro::Task<void> {
        if (outgoingSide_)
            co_await outgoingSide_->endOutgoingUnpairedStep(device.fingerprint);
    };
    const auto expireLeases = [this, device] {
        return deps_.transfers.expireTransferLeasesOfPeer(device.id);
    };
    co_await runCleanupStep(QStringLiteral("Unpaired incoming webcam session"), endIncoming);
    if (!*alive)
        co_return;
    co_await runCleanupStep(QStringLiteral("Unpaired outgoing webcam session"), endOutgoing);
    if (!*alive)
        co_return;
    // Leases expire last, after both sessions with the device have been dealt with. No test of the
    // flag follows, since nothing here uses the engine afterwards.
    co_await runCleanupStep(QStringLiteral("Unpaired artifact transfer"), expireLeases);
}

void WebcamSessionNotifier::markSessionsInterrupted() {
    if (outgoingSide_)
        outgoingSide_->markOutgoingInterrupted();
    if (const IncomingWebcamSession* session = incoming())
        lifecycle_.onIncomingConnectionInterrupted(session->sessionId);
}

void WebcamSessionNotifier::onFavoritesChanged() {
    const IncomingWebcamSession* session = incoming();
    if (!session)
        return;
    // When the peer is no longer paired the lookup is empty and the session is left as it is;
    // ending it belongs to cleanupUnpairedDevice.
    if (const std::optional<FavoriteDevice> peer = deps_.favorites.findPairedById(session->incomingPairId))
        lifecycle_.applyPeerPermissions(*peer);
}
