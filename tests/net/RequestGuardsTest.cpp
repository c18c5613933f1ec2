/*
 * Checks the pieces that admit or refuse a request, and the JSON replies that go with them,
 * without opening a socket. requestWith builds requests in memory, and readBody runs the one
 * asynchronous guard on the event loop. The rate limiter takes its time from a lambda over a local
 * variable, so a test moves the clock by assigning to it.
 */
#include "net/guards/RequestGuards.h"

#include "core/wire/FormatError.h"
#include "net/guards/RateLimiter.h"
#include "net/http/JsonResponse.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <gtest/gtest.h>

namespace {

// The test clock counts microseconds, so 5'900'000 is 5.9 s.
constexpr qint64 second = 1'000'000;

TEST(RateLimiterTest, RefillsInWholeTokensFromTheLastGrantingRefill) {
    qint64 now = 0;
    RateLimiter tenPerMinute(10, [&] { return now; });
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.1"))) << i;
    EXPECT_FALSE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.2"))) << "buckets are per address";
    // Ten a minute is one token every 6 s: 5.9 s earn 0.98 of a token, which counts as none, and 6
    // s earn exactly one, which the next call spends.
    now = 5'900'000;
    EXPECT_FALSE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.1")));
    now = 6 * second;
    EXPECT_TRUE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(tenPerMinute.tryAcquire(QStringLiteral("10.0.0.1")));

    // 7.4 s gains nothing and keeps the refill time, so 7.6 s after it gains one.
    RateLimiter eight(8, [&] { return now; });
    now = 0;
    for (int i = 0; i < 8; ++i)
        eight.tryAcquire(QStringLiteral("a"));
    // Eight a minute is one token every 7.5 s, so 7.4 s earn 0.99 and 7.6 s earn 1.01. Had the
    // refused try moved the refill time to 7.4 s, only 0.2 s would count at 7.6 s and the next try
    // would fail.
    now = 7'400'000;
    EXPECT_FALSE(eight.tryAcquire(QStringLiteral("a")));
    now = 7'600'000;
    EXPECT_TRUE(eight.tryAcquire(QStringLiteral("a")));

    // An address silent for more than 120 s starts again with a full bucket.
    now += 121 * second;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(eight.tryAcquire(QStringLiteral("a")));
    // The fresh start reuses the address's entry and does not add a second one.
    EXPECT_EQ(eight.bucketCount(), 1);
}

// The declared length and the bytes are independent, so a case can announce 70000 and send
// nothing. The body is finished in each case, so a reader reaches its end and does not wait for
// more.
HttpRequest requestWith(QList<QPair<QByteArray, QByteArray>> headers, std::optional<quint64> declared,
                        const QByteArray& bytes) {
    HttpRequest request;
    request.headers = std::move(headers);
    request.body = std::make_shared<RequestBody>(declared, false);
    if (!bytes.isEmpty())
        request.body->append(bytes.constData(), bytes.size());
    request.body->finish();
    return request;
}

// Waiting for a task that never suspends, or one that throws, does not return in this QCoro:
// start the read from the event loop and carry a format error out as a flag.
struct BodyRead {
    // Empty both for a body over the limit and for a malformed one; formatError tells the two
    // apart.
    std::optional<QString> text;
    bool formatError = false;
};

BodyRead readBody(HttpRequest& request) {
    // The request is passed by reference, which holds because waitFor returns only when the task
    // is done.
    auto later = [](HttpRequest& r) -> QCoro::Task<BodyRead> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        BodyRead result;
        try {
            result.text = co_await readRequestBody(r);
        } catch (const FormatError&) {
            result.formatError = true;
        }
        co_return result;
    };
    return QCoro::waitFor(later(request));
}

TEST(ReadRequestBodyTest, AcceptsUpToTheLimitAndRefusesBeyond) {
    struct Case {
        const char* name;
        std::optional<quint64> declared;
        QByteArray bytes;
        bool accepted;
    };
    // No limit is passed to the read, so these cases pin the default of 65536 bytes. A declared
    // length over it is refused before any byte comes, while an undeclared body has to be counted
    // as it is read.
    const Case cases[] = {
        {"exactly the limit", 65536, QByteArray(65536, 'a'), true},
        {"one byte over", 65537, QByteArray(65537, 'a'), false},
        {"declared over, nothing sent", 70000, QByteArray(), false},
        {"undeclared, one byte over", std::nullopt, QByteArray(65537, 'a'), false},
        {"empty", 0, QByteArray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = requestWith({}, c.declared, c.bytes);
        auto text = readBody(request).text;
        EXPECT_EQ(text.has_value(), c.accepted);
        if (text) {
            EXPECT_EQ(text->size(), c.bytes.size());
        }
    }
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so the text must be
    // rejected and not patched.
    HttpRequest malformed = requestWith({}, 2, QByteArray("\xc3\x28", 2));
    EXPECT_TRUE(readBody(malformed).formatError);
}

TEST(BearerTokenTest, OnlyTheExactSchemeAndTokenSyntaxYieldAToken) {
    // Tokens of 43 to 86 characters pass, and 42 and 87 mark the refusals on either side. The case
    // of 42 letters and "=" is 43 long, so it fails for its character and not its length. The
    // scheme is case-sensitive and takes exactly one space.
    const QByteArray token43(43, 'A');
    const struct {
        QByteArray header;
        std::optional<QString> token;
    } cases[] = {
        {"Bearer " + token43, QString::fromLatin1(token43)},
        {"Bearer " + QByteArray(86, '-'), QString(86, u'-')},
        {"bearer " + token43, std::nullopt},
        {"Bearer  " + token43, std::nullopt},
        {"Bearer " + QByteArray(42, 'A'), std::nullopt},
        {"Bearer " + QByteArray(87, 'A'), std::nullopt},
        {"Bearer " + QByteArray(42, 'A') + "=", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        HttpRequest request = requestWith({{"authorization", c.header}}, 0, {});
        EXPECT_EQ(bearerTokenOf(request), c.token) << c.header.constData();
    }
}

TEST(ConstantTimeEqualsTest, ComparesLengthThenEveryCharacter) {
    EXPECT_TRUE(constantTimeEquals(u"abc", u"abc"));
    EXPECT_FALSE(constantTimeEquals(u"abc", u"abd"));
    // One text is a prefix of the other, so a comparison that stopped at the shorter length would
    // wrongly accept it.
    EXPECT_FALSE(constantTimeEquals(u"abc", u"abcd"));
    EXPECT_TRUE(constantTimeEquals(u"", u""));
}

TEST(JsonResponseTest, WritesBodyThenMessageAndCodeWithNoStoreHeadersOnlyWhenAsked) {
    HttpResponse refusal = jsonResponse(400, std::nullopt, false, QStringLiteral("Request body malformed"));
    EXPECT_EQ(refusal.body, R"({"message":"Request body malformed"})");
    EXPECT_EQ(refusal.headers.size(), 1);
    EXPECT_EQ(refusal.header("content-type"), "application/json");

    HttpResponse error = errorResponse(401, QStringLiteral("transfer-expired"));
    EXPECT_EQ(error.body, R"({"message":"transfer-expired","code":"transfer-expired"})");
    EXPECT_EQ(error.header("cache-control"), "no-store");
    EXPECT_EQ(error.header("x-content-type-options"), "nosniff");

    // A message passed beside the body replaces the body's own "message", and the other keys stay.
    HttpResponse overridden =
        jsonResponse(200, QJsonObject{{"message", "body"}, {"x", 1}}, false, QStringLiteral("m"));
    EXPECT_EQ(overridden.body, R"({"message":"m","x":1})");
    EXPECT_EQ(rateLimitedResponse().status, 429);
}

} // namespace
