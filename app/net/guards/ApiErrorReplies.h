#pragma once

#include "net/http/HttpResponse.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// A route's work, with its refusals answered: an ApiError with its own status and code and, where the
// route reads a body of its own format, a FormatError with 400 and `malformedCode`. Anything else is
// left to the server.
QCoro::Task<HttpResponse> answeringApiErrors(std::function<QCoro::Task<HttpResponse>()> work,
                                             std::optional<QString> malformedCode = std::nullopt);
