/*
 * Sorts a captured exception by rethrowing it and letting the catch clauses match its type, once
 * for a reportable code and once for a trace name. The pointer must hold an exception, as
 * rethrowing a null one is undefined.
 */
#include "captures/send/TransferErrorCode.h"

#include "captures/send/PeerReplyError.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "core/wire/StableErrorCodes.h"
#include "net/client/PeerRequestError.h"

#include <QJsonObject>

std::optional<QString> transferErrorCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.code();
    } catch (const PeerReplyError& error) {
        // A body that is not a JSON object turns into an empty one here, so its code is undefined,
        // fails the string test and the result is nullopt.
        const QJsonValue code = error.body().toObject().value(QStringLiteral("code"));
        if (code.isString() && isStableErrorCode(code.toString()))
            return code.toString();
    } catch (...) {
    }
    return std::nullopt;
}

QString failureTypeName(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError&) {
        return QStringLiteral("ApiError");
    } catch (const PeerReplyError&) {
        return QStringLiteral("PeerReplyError");
    } catch (const PeerRequestError&) {
        return QStringLiteral("PeerRequestError");
    } catch (const FormatError&) {
        return QStringLiteral("FormatError");
    } catch (...) {
        return QStringLiteral("Error");
    }
}
