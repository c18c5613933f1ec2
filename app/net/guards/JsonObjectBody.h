#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

// A request body that must be one JSON object, read with the body limit. Whatever a peer sends in
// its place (bytes that are not UTF-8, text that is not JSON, a JSON array or nothing at all) is a
// malformed body that the route refuses with 400, never an internal error.
struct JsonObjectBody {
    enum class Failure { none, tooLarge, malformed };

    QJsonObject object;
    Failure failure = Failure::none;

    explicit operator bool() const { return failure == Failure::none; }

    // The discovery and pairing routes' refusal: 413 "Request body too large" or 400 "Request body
    // malformed", as {"message": text}.
    HttpResponse refusal() const;
};

// Reads the body as `readRequestBody` does (a broken connection still throws) and parses it.
QCoro::Task<JsonObjectBody> readJsonObjectBody(HttpRequest& request, qint64 limit = 65536);
