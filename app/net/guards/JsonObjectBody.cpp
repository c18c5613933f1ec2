/*
 * Reads a request body under a size limit and parses it as one JSON object, reporting the outcome
 * as a value that the route tests before it uses the object.
 */
#include "net/guards/JsonObjectBody.h"

#include "core/wire/StrictJson.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"

HttpResponse JsonObjectBody::refusal() const {
    // Every failure other than tooLarge is answered with 400, so this is meant for a body that
    // tested false.
    return jsonResponse(failure == Failure::tooLarge ? 413 : 400, std::nullopt, false,
                        failure == Failure::tooLarge ? QStringLiteral("Request body too large")
                                                     : QStringLiteral("Request body malformed"));
}

QCoro::Task<JsonObjectBody> readJsonObjectBody(HttpRequest& request, qint64 limit) {
    try {
        const std::optional<QString> text = co_await readRequestBody(request, limit);
        if (!text)
            co_return JsonObjectBody{{}, JsonObjectBody::Failure::tooLarge};
        co_return JsonObjectBody{readJsonObject(text->toUtf8()), JsonObjectBody::Failure::none};
    } catch (const FormatError&) {
        // Only format errors become a malformed body; other exceptions from reading pass to the
        // caller.
        co_return JsonObjectBody{{}, JsonObjectBody::Failure::malformed};
    }
}
