/*
 * Builds the API's JSON replies, with both jsonResponse overloads ending in withHeaders, which
 * attaches the content type and the optional no-store headers. The object form merges message and
 * code into the body; the byte form passes its text through unchecked, so the caller must supply
 * complete JSON. The error replies go through the object form.
 */
#include "net/http/JsonResponse.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

namespace {

HttpResponse withHeaders(int status, QByteArray body, bool noStore) {
    // Literals: the header names and values are the program's own text, not copied per reply.
    HttpResponse response{status,
                          {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}},
                          std::move(body)};
    if (noStore) {
        response.headers.append({QByteArrayLiteral("cache-control"), QByteArrayLiteral("no-store")});
        response.headers.append({QByteArrayLiteral("x-content-type-options"), QByteArrayLiteral("nosniff")});
    }
    return response;
}

} // namespace

HttpResponse jsonResponse(int status, const std::optional<QJsonObject>& body, bool noStore,
                          const std::optional<QString>& message, const std::optional<QString>& code) {
    // Body entries first, then "message" and "code"; a body entry of the same name takes their value.
    JsonWriter out;
    out.beginObject();
    const QJsonObject entries = body.value_or(QJsonObject{});
    // Overrides are written in the entry's own place, so no key appears twice. Body
    // {"code":1,"id":2} with message m and code x gives {"code":"x","id":2,"message":"m"}.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        out.key(it.key());
        if (message && it.key() == u"message")
            out.value(*message);
        else if (code && it.key() == u"code")
            out.value(*code);
        else
            out.raw(jsonText(it.value()));
    }
    // Only names the body lacked are still to be written.
    if (message && !entries.contains(u"message"))
        out.field(u"message", *message);
    if (code && !entries.contains(u"code"))
        out.field(u"code", *code);
    out.endObject();
    return withHeaders(status, out.bytes(), noStore);
}

HttpResponse jsonResponse(int status, const QByteArray& json, bool noStore) {
    return withHeaders(status, json, noStore);
}

// The code doubles as the message, and no-store keeps caches from replaying an error.
HttpResponse errorResponse(int status, const QString& code) {
    return jsonResponse(status, std::nullopt, true, code, code);
}

HttpResponse rateLimitedResponse() {
    return errorResponse(429, QStringLiteral("rate-limited"));
}
