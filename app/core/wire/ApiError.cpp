/*
 * Turns a peer's failed reply into an ApiError; a 503 with an unknown code loses its status too
 * and becomes the 409 fallback.
 */
#include "core/wire/ApiError.h"

#include "core/wire/StableErrorCodes.h"

#include <QJsonObject>

ApiError apiErrorFromPeerReply(std::optional<int> status, const QJsonValue& body) {
    const QJsonValue code = body.toObject().value(QLatin1String("code"));
    if (body.isObject() && code.isString() && isStableErrorCode(code.toString()))
        return ApiError(status.value_or(409), code.toString());
    return ApiError(409, QStringLiteral("session-not-ready"));
}
