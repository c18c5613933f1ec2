#include "net/http/Router.h"

void Router::add(const QByteArray& method, const QString& pattern, HttpHandler handler) {
    routes_.push_back(Route{method, pattern.split(u'/'), std::move(handler)});
}

std::optional<Router::Match> Router::match(const QByteArray& method, const QString& path) const {
    const QStringList segments = path.split(u'/');
    for (const Route& route : routes_) {
        if (route.method != method || route.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString& want = route.segments[i];
            if (want.size() > 2 && want.startsWith(u'<') && want.endsWith(u'>')) {
                if (segments[i].isEmpty())
                    matches = false;
                else
                    params.insert(want.mid(1, want.size() - 2), segments[i]);
            } else if (want != segments[i]) {
                matches = false;
            }
        }
        if (matches)
            return Match{route.handler, std::move(params)};
    }
    return std::nullopt;
}
