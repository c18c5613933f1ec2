#include "net/http/RequestBody.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QByteArray nextPiece(RequestBody& body) {
    auto piece = awaitTask(body.read());
    return piece.value_or(QByteArray("<end>"));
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

} // namespace
