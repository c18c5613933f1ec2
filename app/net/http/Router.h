#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest&)>;

// Matches a method and a path against the registered routes. A pattern segment "<name>" binds one
// path segment to the parameter name; every other segment must match exactly.
class Router {
public:
    struct Match {
        HttpHandler handler;
        QHash<QString, QString> params;
    };

    void add(const QByteArray& method, const QString& pattern, HttpHandler handler);

    // The first route, in registration order, that matches.
    std::optional<Match> match(const QByteArray& method, const QString& path) const;

    qsizetype size() const { return qsizetype(routes_.size()); }

private:
    struct Segment {
        QString text; // the exact text, or the parameter's name
        bool isParameter = false;
    };
    struct Route {
        QByteArray method;
        QList<Segment> segments;
        HttpHandler handler;
    };
    std::vector<Route> routes_;
};
