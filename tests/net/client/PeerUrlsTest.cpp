/*
 * Checks, without network or event loop, how addresses, authorization headers and error texts for
 * peers are built. Each test compares the exact result, because the other side matches paths and
 * header names literally and the error texts must stay on one line whatever a peer sends.
 */
#include "net/client/PeerUrls.h"

#include "net/client/PeerReply.h"
#include "net/discovery/Device.h"

#include <gtest/gtest.h>

namespace {

TEST(PeerUrlsTest, BuildsRouteUrlsAndPaths) {
    EXPECT_EQ(apiRouteUrl(ApiRoute::info, QStringLiteral("192.168.1.20"), 41291).toString(),
              QStringLiteral("https://192.168.1.20:41291/korvel/zentar/info"));
    Device device{QStringLiteral("10.0.0.5"), 50000,        QStringLiteral("f"),
                  QStringLiteral("A"),        std::nullopt, DeviceType::mac};
    // This overload takes host and port from the device, hence 50000 here.
    EXPECT_EQ(apiRouteUrl(ApiRoute::pair, device).toString(),
              QStringLiteral("https://10.0.0.5:50000/korvel/zentar/pair"));
    // An IPv6 address needs brackets, or its colons could not be told from the one before the
    // port.
    EXPECT_EQ(httpsUrl(QStringLiteral("fe80::1"), 1, QStringLiteral("/x")).toString(),
              QStringLiteral("https://[fe80::1]:1/x"));
    EXPECT_EQ(controllerSessionStatePath(QStringLiteral("abc")),
              QStringLiteral("/korvel/zentar/webcam/controller-sessions/abc/state"));
    EXPECT_EQ(enumName(ApiRoute::show), QStringLiteral("show"));
}

TEST(PeerUrlsTest, AuthHeadersCarryTheTokenOnlyWhenGiven) {
    EXPECT_EQ(peerAuthHeaders(QStringLiteral("p"), QStringLiteral("f")).size(), 2);
    auto withToken = peerAuthHeaders(QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("tok"));
    ASSERT_EQ(withToken.size(), 3);
    EXPECT_EQ(withToken[2].first, "authorization");
    EXPECT_EQ(withToken[2].second, "Bearer tok");
}

TEST(PeerUrlsTest, DescribesErrorRepliesOnOneLine) {
    // The form is "[status/code] message", without the slash if no code came. A body that is no
    // JSON, or whose message is not a string, is shown as it came. Control characters are dropped,
    // not replaced, so "a\nb" becomes ab, and 100,000 characters are cut to 200.
    const struct {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {429, R"({"message":"x","code":"rate-limited"})", QStringLiteral("[429/rate-limited] x")},
        {404, R"({"message":"Not available"})", QStringLiteral("[404] Not available")},
        {404, "Route not found", QStringLiteral("[404] Route not found")},
        {500, R"({"message":7})", QStringLiteral(R"([500] {"message":7})")},
        // A peer's words never break the line nor run on.
        {403, "{\"message\":\"No\\r\\n[INFO] forged\",\"code\":\"a\\nb\"}",
         QStringLiteral("[403/ab] No[INFO] forged")},
        {400, QByteArray("bad\x00\x1b\nline", 10), QStringLiteral("[400] badline")},
        {413, QByteArray(100000, 'x'), QStringLiteral("[413] ") + QString(200, u'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describePeerError(PeerReply{c.status, c.body, {}}), c.text);
}

} // namespace
