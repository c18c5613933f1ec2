#include "net/guards/JsonObjectBody.h"

#include "core/wire/FormatError.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"

#include <QJsonDocument>

HttpResponse JsonObjectBody::refusal() const {
    return jsonResponse(failure == Failure::tooLarge ? 413 : 400, std::nullopt, false,
                        failure == Failure::tooLarge ? QStringLiteral("Request body too large")
                                                     : QStringLiteral("Request body malformed"));
}

QCoro::Task<JsonObjectBody> readJsonObjectBody(HttpRequest& request, qint64 limit) {
    std::optional<QString> text;
    try {
        text = co_await readRequestBody(request, limit);
    } catch (const FormatError&) {
        co_return JsonObjectBody{{}, JsonObjectBody::Failure::malformed};
    }
    if (!text)
        co_return JsonObjectBody{{}, JsonObjectBody::Failure::tooLarge};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return JsonObjectBody{{}, JsonObjectBody::Failure::malformed};
    co_return JsonObjectBody{document.object(), JsonObjectBody::Failure::none};
}
