#pragma once

#include "net/http/HttpResponse.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The one way the API answers: a JSON object from an optional body, then "message" and "code" when
// given (overriding same-named body entries). The no-store flag adds "cache-control: no-store" and
// "x-content-type-options: nosniff".
HttpResponse jsonResponse(int status, const std::optional<QJsonObject>& body = std::nullopt,
                          bool noStore = false, const std::optional<QString>& message = std::nullopt,
                          const std::optional<QString>& code = std::nullopt);

// The same with a body already written as JSON text (keeps the writer's key order).
HttpResponse jsonResponse(int status, const QByteArray& json, bool noStore = false);

// The error form of the session and transfer routes: {"message": code, "code": code}, no-store.
HttpResponse errorResponse(int status, const QString& code);

// 429 "rate-limited" in the error form.
HttpResponse rateLimitedResponse();
