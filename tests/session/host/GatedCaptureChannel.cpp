/*
 * Answers method-channel calls from a real CaptureEngine, behind a gate for each method name that
 * a test can close, open or turn into an error. The handler starts answer() without awaiting it,
 * so a held call does not keep later ones from arriving.
 */
#include "GatedCaptureChannel.h"

GatedCaptureChannel::GatedCaptureChannel() {
    channel_.setMethodCallHandler([this](const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) {
        if (!CaptureEngine::handles(method)) {
            reply.notImplemented();
            return;
        }
        answer(method, arguments, reply);
    });
}

void GatedCaptureChannel::hold(const QString& method) {
    if (!held_.contains(method))
        held_.insert(method, Completion());
}

void GatedCaptureChannel::release(const QString& method) {
    if (held_.contains(method))
        held_.take(method).complete();
}

QCoro::Task<void> GatedCaptureChannel::answer(QString method, QCborValue arguments, MethodChannel::Reply reply) {
    ++calls_[method];
    if (held_.contains(method)) {
        // Copied out of the hash because release() removes the entry while this call still waits
        // on it.
        const Completion gate = held_.value(method);
        ++waiting_[method];
        co_await gate.wait();
        --waiting_[method];
    }
    // Looked up after the wait, so fail() also reaches a call that is already held.
    if (failing_.contains(method)) {
        reply.error(QStringLiteral("capture-failed"), method + QStringLiteral(" failed on purpose"));
        co_return;
    }
    try {
        const QCborValue result = co_await engine_.call(method, arguments);
        reply.success(result);
    } catch (const PlatformException& error) {
        reply.error(error.code, error.message);
    }
}
