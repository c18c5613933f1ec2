/*
 * Turns a failed request to the host into an ApiError with a status and a code. requireSuccess
 * makes a refusal an exception, so refusals and transport failures take the same path to
 * apiErrorFromPeerError, which sorts them by type. A cancellation is judged by the reason stored
 * in its token.
 */
#include "session/controller/ControllerPeerErrors.h"

#include "core/wire/StrictJson.h"
#include "net/client/CancelToken.h"
#include "net/client/PeerRequestError.h"

namespace {

// Has to equal the text the start's guard timer passes to cancelWith; otherwise a start that ran
// out of time would be reported as "startup-canceled".
const QString kStartupTimeout = QStringLiteral("startup-timeout");

} // namespace

ApiError apiErrorFromCancel(const CancelToken& cancel) {
    if (cancel.reason() == kStartupTimeout)
        return ApiError(409, QStringLiteral("connection-timeout"));
    return ApiError(409, QStringLiteral("startup-canceled"));
}

void throwIfCancelled(const CancelToken& cancel) {
    if (cancel.isCancelled())
        throw apiErrorFromCancel(cancel);
}

ApiError apiErrorFromPeerError(const std::exception_ptr& failure, const CancelToken* cancel) {
    // The type behind an exception_ptr shows only when it is rethrown, so `failure` must not be
    // null.
    try {
        std::rethrow_exception(failure);
    } catch (const PeerRequestError& error) {
        switch (error.kind()) {
        case PeerRequestError::Kind::cancelled:
            if (cancel && cancel->isCancelled())
                return apiErrorFromCancel(*cancel);
            // Stopped by the request's own bound, not by its caller.
            return ApiError(408, QStringLiteral("connection-timeout"));
        case PeerRequestError::Kind::connectTimeout:
        case PeerRequestError::Kind::sendTimeout:
        case PeerRequestError::Kind::receiveTimeout:
            return ApiError(408, QStringLiteral("connection-timeout"));
        case PeerRequestError::Kind::connectionFailed:
            return ApiError(503, QStringLiteral("connection-failed"));
        case PeerRequestError::Kind::untrusted:
            return ApiError(403, QStringLiteral("connection-untrusted"));
        }
    } catch (const HostErrorReply& reply) {
        return apiErrorFromPeerReply(reply.status(), decodeJson(reply.body()));
    } catch (...) {
    }
    return ApiError(409, QStringLiteral("session-not-ready"));
}

const PeerReply& requireSuccess(const PeerReply& reply) {
    if (!reply.isSuccess())
        throw HostErrorReply(reply.status, reply.body);
    return reply;
}
