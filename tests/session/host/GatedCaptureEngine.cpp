/*
 * Forwards capture calls to another engine after they have passed a gate that a test controls. The
 * overrides await pass() first, which counts the call, reports it, waits while its kind is held
 * and throws if it is set to fail; a call that throws there does not reach the wrapped engine. The
 * wrapped engine is kept by reference and has to outlive its calls.
 */
#include "GatedCaptureEngine.h"

#include "session/capture/CaptureEngineError.h"

#include <QPointer>

GatedCaptureEngine::GatedCaptureEngine(CaptureEngine& engine)
    : engine_(engine) {}

namespace {
CaptureEngineError engineGone() {
    return CaptureEngineError(CaptureEngineError::Reason::engineGone,
                              QStringLiteral("The capture engine is gone"));
}
} // namespace

// Wakes the calls still held with an exception; otherwise their coroutines would stay suspended
// for good.
GatedCaptureEngine::~GatedCaptureEngine() {
    for (Completion& gate : held_)
        gate.fail(std::make_exception_ptr(engineGone()));
}

QString GatedCaptureEngine::name(Call call) {
    switch (call) {
    case Call::attach:
        return QStringLiteral("attach");
    case Call::isReady:
        return QStringLiteral("isReady");
    case Call::profile:
        return QStringLiteral("profile");
    case Call::setPreviewProfile:
        return QStringLiteral("setPreviewProfile");
    case Call::photo:
        return QStringLiteral("photo");
    case Call::startRecording:
        return QStringLiteral("startRecording");
    case Call::stopRecording:
        return QStringLiteral("stopRecording");
    case Call::release:
        return QStringLiteral("release");
    }
    // Reached just for a value outside the enumeration. Without a default label the compiler can
    // warn when a new Call has no name here.
    return QString();
}

// A second hold keeps the gate that is there, since replacing it would strand the calls waiting on
// the first one.
void GatedCaptureEngine::holdCalls(Call call) {
    if (!held_.contains(call))
        held_.insert(call, Completion());
}

void GatedCaptureEngine::releaseCalls(Call call) {
    // The gate leaves the hash before it completes, so a call made by a coroutine that resumes
    // here is not held again.
    if (held_.contains(call))
        held_.take(call).complete();
}

QCoro::Task<void> GatedCaptureEngine::pass(Call call) {
    // Counted ahead of the wait and the failure, so held and failing calls are included.
    ++calls_[call];
    if (onCall)
        onCall(call);
    if (held_.contains(call)) {
        const Completion gate = held_.value(call);
        QPointer<GatedCaptureEngine> self(this);
        ++waiting_[call];
        co_await gate.wait(); // fails when the gate goes first
        // The gate may have been released and this object deleted before the coroutine resumes;
        // the members must not be touched then.
        if (!self)
            throw engineGone();
        --waiting_[call];
    }
    // Checked after the wait, so a test can hold a call first and decide later that it fails.
    if (failing_.contains(call))
        throw CaptureEngineError(CaptureEngineError::Reason::captureFailed,
                                 name(call) + QStringLiteral(" failed on purpose"));
}

QCoro::Task<QString> GatedCaptureEngine::attach(QString trackId) {
    co_await pass(Call::attach);
    co_return co_await engine_.attach(trackId);
}

QCoro::Task<bool> GatedCaptureEngine::isReady(QString handle) {
    co_await pass(Call::isReady);
    co_return co_await engine_.isReady(handle);
}

QCoro::Task<CaptureProfile> GatedCaptureEngine::profile(QString handle) {
    co_await pass(Call::profile);
    co_return co_await engine_.profile(handle);
}

QCoro::Task<void> GatedCaptureEngine::setPreviewProfile(QString trackId, PreviewProfile profile) {
    co_await pass(Call::setPreviewProfile);
    co_await engine_.setPreviewProfile(trackId, profile);
}

QCoro::Task<CaptureResult> GatedCaptureEngine::photo(QString handle, PhotoRequest request) {
    co_await pass(Call::photo);
    co_return co_await engine_.photo(handle, request);
}

QCoro::Task<RecordingProfile> GatedCaptureEngine::startRecording(QString handle, RecordingRequest request) {
    co_await pass(Call::startRecording);
    co_return co_await engine_.startRecording(handle, request);
}

QCoro::Task<CaptureResult> GatedCaptureEngine::stopRecording(QString handle, PosterRequest poster) {
    co_await pass(Call::stopRecording);
    co_return co_await engine_.stopRecording(handle, poster);
}

QCoro::Task<void> GatedCaptureEngine::release(QString handle) {
    co_await pass(Call::release);
    co_await engine_.release(handle);
}
