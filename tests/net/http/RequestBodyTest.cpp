#include "net/http/RequestBody.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QByteArray nextPiece(RequestBody& body) {
    auto piece = awaitTask(body.read());
    return piece.value_or(QByteArray("<end>"));
}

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

// A streamed body reuses the storage of a piece its reader has let go of, and never writes into one
// the reader still holds.
TEST(RequestBody, ReusesReleasedPiecesAndLeavesHeldOnesIntact) {
    RequestBody body(std::nullopt, false);
    body.append("abc", 3);
    const QByteArray first = nextPiece(body);
    body.append("defg", 4);
    QByteArray second = nextPiece(body);
    EXPECT_EQ(first, "abc");
    EXPECT_EQ(second, "defg");

    const char* storage = second.constData();
    second = QByteArray();
    body.append("hi", 2);
    body.append("j", 1);
    const QByteArray third = nextPiece(body);
    EXPECT_EQ(third, "hij");
    EXPECT_EQ(third.constData(), storage);
    EXPECT_EQ(first, "abc");

    body.append("m", 1);
    body.finish();
    EXPECT_EQ(nextPiece(body), "m");
    EXPECT_EQ(nextPiece(body), "<end>");
    EXPECT_EQ(third, "hij");
    EXPECT_EQ(body.received(), 11u);
}
