/*
 * Feeds requests built in memory to handleShowRequest() and, through a Container, to
 * answerShowRequest(); no server or socket takes part. The callback that would raise the window is
 * a counter, so both the answer and its effect are checked, and a refused request must leave the
 * counter at zero.
 */
#include "startup/ShowRequest.h"

#include "startup/ApplicationIdentifier.h"
#include "startup/ShowRoute.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// One row of the table: who sends which token, and the answer and effect expected. A token of
// std::nullopt leaves the query item out, while an empty string sends it without a value.
struct ShowCase {
    const char* name;
    const char* remote;
    std::optional<QString> token;
    int status;
    const char* message;
    bool raised;
};

HttpRequest showRequest(const char* remote, const std::optional<QString>& token) {
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/korvel/zentar/show");
    request.remoteAddress = QHostAddress(QString::fromLatin1(remote));
    if (token)
        request.query.addQueryItem(QStringLiteral("token"), *token);
    return request;
}

// A body that is not a JSON object gives an empty string, which matches none of the expected
// messages.
QString messageOf(const HttpResponse& response) {
    return QJsonDocument::fromJson(response.body).object().value(QStringLiteral("message")).toString();
}

} // namespace

TEST(ShowRequest, OnlyOurTokenFromThisComputerRaisesTheWindow) {
    const std::vector<ShowCase> cases{
        {"right token from 127.0.0.1", "127.0.0.1", applicationIdentifier, 200, "OK", true},
        {"right token from another loopback address", "127.0.0.2", applicationIdentifier, 200, "OK", true},
        {"right token from ::1", "::1", applicationIdentifier, 200, "OK", true},
        {"right token from 127.0.0.1 in IPv6 form", "::ffff:127.0.0.1", applicationIdentifier, 200, "OK",
         true},
        {"right token from a network address in IPv6 form", "::ffff:192.168.1.20", applicationIdentifier, 403,
         "Not allowed", false},
        {"wrong token", "127.0.0.1", QStringLiteral("org.other.app"), 403, "Not allowed", false},
        {"token in other letter case", "127.0.0.1", applicationIdentifier.toUpper(), 403, "Not allowed",
         false},
        {"token with a suffix", "127.0.0.1", applicationIdentifier + QStringLiteral("x"), 403, "Not allowed",
         false},
        {"empty token", "127.0.0.1", QString(), 403, "Not allowed", false},
        {"no token", "127.0.0.1", std::nullopt, 403, "Not allowed", false},
        {"right token from the network", "192.168.1.20", applicationIdentifier, 403, "Not allowed", false},
    };
    for (const ShowCase& item : cases) {
        SCOPED_TRACE(item.name);
        // Counts afresh for each row, so an earlier accepted request cannot hide a missing or
        // extra call.
        int raised = 0;
        const HttpResponse response =
            handleShowRequest(showRequest(item.remote, item.token), [&raised] { ++raised; });
        EXPECT_EQ(response.status, item.status);
        EXPECT_EQ(messageOf(response), QString::fromLatin1(item.message));
        EXPECT_EQ(response.header("content-type"), "application/json");
        EXPECT_EQ(raised, item.raised ? 1 : 0);
    }
}

TEST(ShowRequest, TheRouteAnswersThroughTheGivenOverrideOrAsNotBuilt) {
    HttpRequest request = showRequest("127.0.0.1", applicationIdentifier);
    // Without an override the route has no handler to pass the request to, and the answer must
    // have the status of notBuiltResponse().
    Container bare;
    const HttpResponse unbuilt = awaitTask(answerShowRequest(&bare, request));
    EXPECT_EQ(unbuilt.status, notBuiltResponse().status);

    // Declared before the container, whose route holds a reference to it.
    int raised = 0;
    Container wired({Container::overrideWith(
        showRouteProvider, std::make_shared<ShowRoute>(ShowRoute{[&raised](const HttpRequest& given) {
            return handleShowRequest(given, [&raised] { ++raised; });
        }}))});
    // The same request as before now succeeds, so the override alone makes the difference.
    const HttpResponse answered = awaitTask(answerShowRequest(&wired, request));
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(raised, 1);
}
