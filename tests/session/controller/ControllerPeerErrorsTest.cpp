/*
 * Checks how a failed request to the host becomes an ApiError with a status and a code. Each row
 * of the table holds a failure, the cancel token that was in force, if there was one, and the
 * expected pair. The token matters because a cancelled request alone doesn't say who stopped it.
 */
#include "session/controller/ControllerPeerErrors.h"

#include "core/wire/FormatError.h"
#include "net/client/CancelToken.h"
#include "net/client/PeerRequestError.h"

#include <gtest/gtest.h>

namespace {

// Packs the error without throwing it. Taking it by value as its own type keeps that type for
// whoever rethrows it.
template <typename Error> std::exception_ptr failureOf(Error error) {
    return std::make_exception_ptr(std::move(error));
}

} // namespace

TEST(ControllerPeerErrors, EachFailureMapsToItsStableCode) {
    // The first three rows carry the same cancelled failure and differ only in the token. Its
    // reason separates a start that ran out of time from one the caller closed, and a token that
    // was never cancelled gives 408 instead of 409.
    CancelToken guard;
    guard.cancelWith(QStringLiteral("startup-timeout"));
    CancelToken closed;
    closed.cancelWith(QStringLiteral("Controller closed"));
    CancelToken untouched;
    using Kind = PeerRequestError::Kind;
    const struct {
        const char* name;
        std::exception_ptr failure;
        // Null where no token was involved, which the mapping has to accept.
        const CancelToken* cancel;
        int status;
        const char* code;
    } cases[] = {
        {"start guard", failureOf(PeerRequestError(Kind::cancelled, {})), &guard, 409, "connection-timeout"},
        {"closed by the caller", failureOf(PeerRequestError(Kind::cancelled, {})), &closed, 409,
         "startup-canceled"},
        // The request's own bound, not its caller, stopped it.
        {"own bound", failureOf(PeerRequestError(Kind::cancelled, {})), &untouched, 408,
         "connection-timeout"},
        {"connect time-out", failureOf(PeerRequestError(Kind::connectTimeout, {})), nullptr, 408,
         "connection-timeout"},
        {"receive time-out", failureOf(PeerRequestError(Kind::receiveTimeout, {})), nullptr, 408,
         "connection-timeout"},
        {"refused", failureOf(PeerRequestError(Kind::connectionFailed, {})), nullptr, 503,
         "connection-failed"},
        {"pin mismatch", failureOf(PeerRequestError(Kind::untrusted, {})), nullptr, 403,
         "connection-untrusted"},
        {"stable code", failureOf(HostErrorReply(409, R"({"code":"camera-in-use"})")), nullptr, 409,
         "camera-in-use"},
        {"its own status", failureOf(HostErrorReply(422, R"({"message":"x","code":"camera-unavailable"})")),
         nullptr, 422, "camera-unavailable"},
        {"unknown code", failureOf(HostErrorReply(409, R"({"code":"no-such-code"})")), nullptr, 409,
         "session-not-ready"},
        {"500 without body", failureOf(HostErrorReply(500, {})), nullptr, 409, "session-not-ready"},
        {"anything else", failureOf(std::runtime_error("odd")), nullptr, 409, "session-not-ready"},
    };
    for (const auto& test : cases) {
        // A known code in the host's reply keeps the reply's status, such as 422. An unknown code
        // or a missing body falls back to 409 and session-not-ready, even for a 500.
        const ApiError error = apiErrorFromPeerError(test.failure, test.cancel);
        EXPECT_EQ(error.status(), test.status) << test.name;
        EXPECT_EQ(error.code(), QString::fromLatin1(test.code)) << test.name;
    }
}
