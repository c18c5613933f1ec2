/*
 * Runs a route's work and turns the exceptions it throws into error replies, so a route can refuse
 * by throwing.
 */
#include "net/guards/ApiErrorReplies.h"

#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "net/http/JsonResponse.h"

QCoro::Task<HttpResponse> answeringApiErrors(std::function<QCoro::Task<HttpResponse>()> work,
                                             std::optional<QString> malformedCode) {
    try {
        // Awaited inside the try block, since exceptions of the work surface at the co_await.
        co_return co_await work();
    } catch (const ApiError& error) {
        co_return errorResponse(error.status(), error.code());
    } catch (const FormatError&) {
        if (!malformedCode)
            throw;
        co_return errorResponse(400, *malformedCode);
    }
}
