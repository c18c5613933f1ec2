#pragma once

#include "core/wire/ApiError.h"
#include "net/client/PeerHttpClient.h"
#include "session/controller/HostErrorReply.h"

#include <exception>

class CancelToken;

// The stable error a failed request to the host stands for. A cancellation of `cancel` by the start's
// own guard ("startup-timeout") is 409 "connection-timeout", any other cancellation of it 409
// "startup-canceled"; time-outs, the request's own bound included, 408 "connection-timeout"; connection
// errors 503 "connection-failed"; a certificate the pins refuse 403 "connection-untrusted"; an error reply (a
// HostErrorReply) its status and stable code, else 409 "session-not-ready", as is every other failure.
ApiError apiErrorFromPeerError(const std::exception_ptr& failure, const CancelToken* cancel = nullptr);
// The error of a cancelled token: 409 "connection-timeout" for the start guard's reason, else 409
// "startup-canceled".
ApiError apiErrorFromCancel(const CancelToken& cancel);
// Throws apiErrorFromCancel when the token was cancelled.
void throwIfCancelled(const CancelToken& cancel);

// The reply itself when it is a success; a HostErrorReply otherwise.
const PeerReply& requireSuccess(const PeerReply& reply);
