/*
 * Drives CommandReplyCache::runOnce with command bodies that a test can leave hanging, and checks
 * which requests run, share a reply or are refused. A request is started without being awaited, so
 * control returns to the test once the coroutine suspends, and the outcome is read later from a
 * Request object. Completions decide when a body goes on, and waitUntil gives the resumed
 * coroutines time to finish before their results are read.
 */
#include "core/wire/ApiError.h"
#include "session/host/CommandReplyCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A command whose run the test lets finish when it wants.
struct HeldCommand {
    Completion release;
    int runs = 0;

    // The closure keeps a pointer to this object, so the HeldCommand has to outlive the runs
    // started from it. The response is copied into the closure.
    std::function<QCoro::Task<CommandResponse>()> execute(CommandResponse response) {
        return [this, response]() -> QCoro::Task<CommandResponse> {
            ++runs;
            co_await release.wait();
            co_return response;
        };
    }
};

// Starts a request; its outcome lands in `reply` or `refusal`.
struct Request {
    std::optional<CommandResponse> reply;
    std::optional<std::pair<int, QString>> refusal;
};

// The id, content and body are taken by value because the coroutine can outlive the caller's
// temporaries. The cache and out are references and have to live until the outcome lands.
QCoro::Task<void> request(CommandReplyCache& cache, QString id, QByteArray canonical,
                          std::function<QCoro::Task<CommandResponse>()> execute, Request& out) {
    try {
        out.reply = co_await cache.runOnce(id, canonical, execute);
    } catch (const ApiError& error) {
        out.refusal = std::pair(error.status(), error.code());
    }
}

TEST(CommandReplyCacheTest, AnIdRunsOnceAndItsReplyIsRepeated) {
    CommandReplyCache cache;
    HeldCommand command;
    const CommandResponse answer{200, R"({"commandId":"a"})"};
    Request first, whileRunning, afterwards, otherContent;
    request(cache, QStringLiteral("a"), "{1}", command.execute(answer), first);
    // Arriving while the first is still running: it waits for the first's reply.
    request(cache, QStringLiteral("a"), "{1}", command.execute({500, "again"}), whileRunning);
    // Differing content is refused at once: the 409 is already there while the first run still
    // hangs.
    request(cache, QStringLiteral("a"), "{2}", command.execute({500, "other"}), otherContent);
    EXPECT_EQ(otherContent.refusal, std::pair(409, QStringLiteral("invalid-command")));
    EXPECT_FALSE(first.reply);
    EXPECT_FALSE(whileRunning.reply);

    command.release.complete();
    EXPECT_TRUE(waitUntil([&] { return first.reply && whileRunning.reply; }));
    EXPECT_EQ(*first.reply, answer);
    EXPECT_EQ(*whileRunning.reply, answer);

    request(cache, QStringLiteral("a"), "{1}", command.execute({500, "later"}), afterwards);
    EXPECT_TRUE(waitUntil([&] { return afterwards.reply.has_value(); }));
    EXPECT_EQ(*afterwards.reply, answer);
    // The three later bodies would have answered 500, so a second run would show in a reply as
    // well as in this count.
    EXPECT_EQ(command.runs, 1);
}

TEST(CommandReplyCacheTest, TheIdAfterTheLimitIsRefusedAndRunningOnesCount) {
    CommandReplyCache cache;
    HeldCommand held;
    Request running;
    request(cache, QStringLiteral("running"), "{}", held.execute({200, "held"}), running);
    HeldCommand done;
    done.release.complete();
    // Starts at 1 because the hanging request already takes one place: "running" plus the ids 1 to
    // maxCommands - 1 make exactly maxCommands.
    for (int i = 1; i < CommandReplyCache::maxCommands; ++i) {
        Request r;
        request(cache, QString::number(i), "{}", done.execute({200, QByteArray::number(i)}), r);
        // The request writes into r, which ends with this iteration, so it must have finished by
        // then.
        ASSERT_TRUE(waitUntil([&] { return r.reply.has_value(); }));
    }
    Request over;
    request(cache, QStringLiteral("new"), "{}", done.execute({200, "new"}), over);
    EXPECT_EQ(over.refusal, std::pair(429, QStringLiteral("rate-limited")));

    // Every id already known stays answerable.
    Request first;
    request(cache, QStringLiteral("1"), "{}", done.execute({500, "again"}), first);
    ASSERT_TRUE(waitUntil([&] { return first.reply.has_value(); }));
    // "1" is the body of the first run; "again" would mean that the command ran twice.
    EXPECT_EQ(first.reply->body, "1");
    held.release.complete();
    EXPECT_TRUE(waitUntil([&] { return running.reply.has_value(); }));
}

TEST(CommandReplyCacheTest, AFailedRunReachesEveryRequestOfItsId) {
    CommandReplyCache cache;
    Completion release;
    auto failing = [&release]() -> QCoro::Task<CommandResponse> {
        co_await release.wait();
        throw ApiError(422, QStringLiteral("camera-unavailable"));
    };
    Request first, second;
    request(cache, QStringLiteral("a"), "{}", failing, first);
    request(cache, QStringLiteral("a"), "{}", failing, second);
    // Both requests are in before the run fails, so one exception has to reach the two of them.
    release.complete();
    EXPECT_TRUE(waitUntil([&] { return first.refusal && second.refusal; }));
    EXPECT_EQ(second.refusal, std::pair(422, QStringLiteral("camera-unavailable")));
}

} // namespace
