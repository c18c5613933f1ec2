#include "net/http/Router.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

HttpHandler answering(int status) {
    return [status](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return HttpResponse{status, {}, {}}; };
}

// Each route's handler answers with the route's number as its status.
struct Case {
    QByteArray method;
    QString path;
    int route; // the number of the route that matches, 0 for none
    QHash<QString, QString> params;
};

} // namespace

// A path matches segment by segment: exact segments must be equal, a "<name>" segment takes any
// non-empty segment, and the number of segments must agree, empty ones included.
TEST(Router, MatchesTheFirstRouteWhoseSegmentsAgree) {
    Router router;
    router.add("GET", QStringLiteral("/api/info"), answering(1));
    router.add("GET", QStringLiteral("/api/sessions/<sessionId>"), answering(2));
    router.add("DELETE", QStringLiteral("/api/sessions/<sessionId>"), answering(3));
    router.add("GET", QStringLiteral("/api/sessions/<sessionId>/files/<fileId>"), answering(4));
    router.add("GET", QStringLiteral("/api/sessions/current"), answering(5)); // shadowed by route 2
    router.add("GET", QStringLiteral("/"), answering(6));
    router.add("GET", QStringLiteral("/<x>"), answering(7));

    const Case cases[] = {
        {"GET", "/api/info", 1, {}},
        {"POST", "/api/info", 0, {}},
        {"GET", "/api/info/", 0, {}},
        {"GET", "/api/infos", 0, {}},
        {"GET", "/api/Info", 0, {}},
        {"GET", "api/info", 0, {}},
        {"GET", "/api//info", 0, {}},
        {"GET", "/api/sessions/abc", 2, {{"sessionId", "abc"}}},
        {"GET", "/api/sessions/current", 2, {{"sessionId", "current"}}},
        {"DELETE", "/api/sessions/s p a c e", 3, {{"sessionId", "s p a c e"}}},
        {"GET", "/api/sessions/", 0, {}},
        {"GET", "/api/sessions", 0, {}},
        {"GET", "/api/sessions/a/b", 0, {}},
        {"GET", "/api/sessions/7/files/9", 4, {{"sessionId", "7"}, {"fileId", "9"}}},
        {"GET", "/api/sessions//files/9", 0, {}},
        {"GET", "/api/sessions/7/files/", 0, {}},
        {"GET", "/", 6, {}},
        {"GET", "/caf\u00e9", 7, {{"x", "caf\u00e9"}}},
        {"GET", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + ' ' + c.path.toUtf8()).toStdString());
        const std::optional<Router::Match> match = router.match(c.method, c.path);
        if (c.route == 0) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        HttpRequest request;
        EXPECT_EQ(awaitTask(match->handler(request)).status, c.route);
        EXPECT_EQ(match->params, c.params);
    }
}
