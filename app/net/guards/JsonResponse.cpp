/*
 * Builds JSON replies with their content type and, on request, the headers that forbid caching and
 * type sniffing. The overloads of jsonResponse both end in withHeaders, and the error replies are
 * built on the first of them.
 */
#include "net/guards/JsonResponse.h"

#include <QJsonDocument>

namespace {

HttpResponse withHeaders(int status, QByteArray body, bool noStore) {
    HttpResponse response{status, {{"content-type", "application/json"}}, std::move(body)};
    if (noStore) {
        response.headers.append(qMakePair(QByteArray("cache-control"), QByteArray("no-store")));
        response.headers.append(qMakePair(QByteArray("x-content-type-options"), QByteArray("nosniff")));
    }
    return response;
}

} // namespace

HttpResponse jsonResponse(int status, const std::optional<QJsonObject>& body, bool noStore,
                          const std::optional<QString>& message, const std::optional<QString>& code) {
    // No body starts from an empty object; message and code replace keys of the same name in a
    // given body.
    QJsonObject object = body.value_or(QJsonObject{});
    if (message)
        object.insert(QStringLiteral("message"), *message);
    if (code)
        object.insert(QStringLiteral("code"), *code);
    return withHeaders(status, QJsonDocument(object).toJson(QJsonDocument::Compact), noStore);
}

HttpResponse jsonResponse(int status, const QByteArray& json, bool noStore) {
    return withHeaders(status, json, noStore);
}

HttpResponse errorResponse(int status, const QString& code) {
    // The code doubles as the message: "rate-limited" gives
    // {"code":"rate-limited","message":"rate-limited"}, marked as not to be stored.
    return jsonResponse(status, std::nullopt, true, code, code);
}

HttpResponse rateLimitedResponse() {
    return errorResponse(429, QStringLiteral("rate-limited"));
}
