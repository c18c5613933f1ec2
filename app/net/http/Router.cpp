/*
 * Keeps routes as lists of segments and compares each request path with them in registration
 * order. The first full match wins, so a literal route must be added before a parameter route that
 * would also accept its path.
 */
#include "net/http/Router.h"

void Router::add(const QByteArray& method, const QString& pattern, HttpHandler handler) {
    QList<Segment> segments;
    // The leading slash yields an empty first segment: /a/<id> becomes an empty text, a and the
    // parameter id. A bare <> is literal text.
    for (const QString& part : pattern.split(u'/')) {
        if (part.size() > 2 && part.startsWith(u'<') && part.endsWith(u'>'))
            segments.append(Segment{part.mid(1, part.size() - 2), true});
        else
            segments.append(Segment{part, false});
    }
    routes_.push_back(Route{method, std::move(segments), std::move(handler)});
}

// Every request is matched: the path is walked in place, not split into a list of its segments.
std::optional<Router::Match> Router::match(const QByteArray& method, const QString& path) const {
    // Counted as split would count: /a/7 has two slashes and three segments. Equal counts keep the
    // walk below inside the path, since start passes the end only after the last segment.
    const qsizetype segmentCount = path.count(u'/') + 1;
    for (const Route& route : routes_) {
        if (route.method != method || route.segments.size() != segmentCount)
            continue;
        // Fresh for each route, so bindings from a failed attempt do not leak into the next.
        QHash<QString, QString> params;
        bool matches = true;
        qsizetype start = 0;
        for (const Segment& want : route.segments) {
            qsizetype end = path.indexOf(u'/', start);
            if (end < 0)
                end = path.size();
            const QStringView segment = QStringView(path).sliced(start, end - start);
            start = end + 1;
            if (want.isParameter) {
                // A parameter needs text, so /a/ does not match /a/<id>.
                if (segment.isEmpty()) {
                    matches = false;
                    break;
                }
                params.insert(want.text, segment.toString());
            } else if (want.text != segment) {
                matches = false;
                break;
            }
        }
        if (matches)
            return Match{route.handler, std::move(params)};
    }
    return std::nullopt;
}
