#pragma once

#include <QString>
#include <exception>
#include <optional>

// The stable error code that a failure of a transfer carries: an ApiError's code, or the "code" of a
// peer's JSON error reply when it is one of the stable codes (anything else a peer names is not
// repeated); none otherwise.
std::optional<QString> transferErrorCode(const std::exception_ptr& failure);

// A short name of the failure's kind, for traces: "PeerRequestError", "PeerReplyError", "FormatError",
// "ApiError" or "Error".
QString failureTypeName(const std::exception_ptr& failure);
