#include "net/http/RequestBody.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Reads the body to its end, noting how it ended.
QCoro::Task<void> readAll(RequestBody& body, QByteArray& bytes, QString& failure, bool& ended) {
    try {
        while (std::optional<QByteArray> piece = co_await body.read())
            bytes += *piece;
    } catch (const RequestBody::Failure& error) {
        failure = QString::fromUtf8(error.what());
    }
    ended = true;
}

} // namespace

// A handler that gives up on a body wakes its own read that waits for the client, at once rather than
// when the connection times out.
TEST(RequestBody, CancelWakesAWaitingRead) {
    RequestBody body(10, false);
    QByteArray bytes;
    QString failure;
    bool ended = false;
    QCoro::Task<void> reading = readAll(body, bytes, failure, ended);
    body.append("abc", 3);
    ASSERT_TRUE(waitUntil([&] { return bytes == "abc"; }));
    EXPECT_FALSE(ended);
    body.cancel();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(failure, "request body cancelled");
    // What arrives afterwards is dropped.
    body.append("def", 3);
    EXPECT_EQ(body.buffered(), 0);
    awaitTask(std::move(reading));
}
