/*
 * Follows a method call on its round trip: it crosses to the handler on a later turn of the event
 * loop, and the answer resumes the waiting coroutine from the loop as well. Tests that need only
 * the end result block in callChannel, while those that look at the state between call and answer
 * start a coroutine and turn the loop with waitUntil. Either way the result or the
 * PlatformException lands in a ChannelOutcome. The started coroutines write into locals of the
 * test through references, so the tests wait for the resume count before they read those locals or
 * return.
 */
#include "channel/MethodChannel.h"

#include "ChannelCall.h"
#include "support/TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

// Starts a call without waiting: the outcome is filled, and resumed counted, when the caller resumes.
QCoro::Task<> callInto(MethodChannel& channel, QString method, ChannelOutcome& outcome, int& resumed) {
    try {
        outcome.result = co_await channel.invokeMethod(method);
    } catch (const PlatformException& error) {
        outcome.error = error;
    }
    // Counted after a result and after a platform error alike, so a test can wait for the end
    // without knowing which it gets. Another kind of exception would skip the count and leave the
    // test waiting until waitUntil gives up.
    ++resumed;
}

// Answers every call with its own arguments.
void echo(MethodChannel& channel) {
    channel.setMethodCallHandler([](const QString&, const QCborValue& arguments, MethodChannel::Reply reply) {
        reply.success(arguments);
    });
}

} // namespace

TEST(MethodChannel, CarriesEveryValueKindBothWays) {
    MethodChannel channel(QStringLiteral("test"));
    echo(channel);
    QCborMap nested;
    nested.insert(QStringLiteral("list"), QCborArray{1, QStringLiteral("two"), QCborValue(nullptr), false});
    nested.insert(QStringLiteral("map"), QCborMap{{QStringLiteral("k"), QStringLiteral("v")}});
    // The values sit at the edges of their kinds. The largest qint64 would be rounded if it passed
    // through a double, and the byte array is given its length of 3 because its first byte is zero
    // and would otherwise end it.
    const QCborValue values[] = {
        QCborValue(nullptr),
        QCborValue(true),
        QCborValue(false),
        QCborValue(0),
        QCborValue(-1),
        QCborValue(std::numeric_limits<qint32>::max()),
        QCborValue(std::numeric_limits<qint64>::min()),
        QCborValue(std::numeric_limits<qint64>::max()),
        QCborValue(0.5),
        QCborValue(QString()),
        QCborValue(QStringLiteral("C:\\Ünïcødé 日本 😀")),
        QCborValue(QByteArray("\x00\x01\xff", 3)),
        QCborValue(QCborArray()),
        QCborValue(QCborMap()),
        QCborValue(nested),
    };
    for (const QCborValue& value : values) {
        const ChannelOutcome outcome = callChannel(channel, QStringLiteral("echo"), value);
        // Stops the test before the next line would dereference an empty optional; the notation
        // tells which value failed.
        ASSERT_TRUE(outcome.result) << value.toDiagnosticNotation().toStdString();
        EXPECT_EQ(*outcome.result, value) << value.toDiagnosticNotation().toStdString();
    }
}

TEST(MethodChannel, HandlerGetsMethodNameAndDecodedCopy) {
    MethodChannel channel(QStringLiteral("test"));
    QString seenMethod;
    QCborValue seenArguments;
    channel.setMethodCallHandler(
        [&](const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) {
            seenMethod = method;
            seenArguments = arguments;
            reply.success(QStringLiteral("done"));
        });
    const QCborMap arguments{{QStringLiteral("path"), QStringLiteral("/tmp")}};
    const ChannelOutcome outcome = callChannel(channel, QStringLiteral("getDiskFreeBytes"), arguments);
    EXPECT_EQ(seenMethod, QStringLiteral("getDiskFreeBytes"));
    EXPECT_EQ(seenArguments, QCborValue(arguments));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, QCborValue(QStringLiteral("done")));
}

TEST(MethodChannel, AnswersThroughTheEventLoopExactlyOnce) {
    MethodChannel channel(QStringLiteral("test"));
    std::optional<MethodChannel::Reply> kept;
    // The copy kept here outlives the handler's own reply parameter, which is what holds the call
    // open after the handler has returned.
    channel.setMethodCallHandler(
        [&](const QString&, const QCborValue&, MethodChannel::Reply reply) { kept = reply; });

    ChannelOutcome outcome;
    int resumed = 0;
    auto task = callInto(channel, QStringLiteral("later"), outcome, resumed);
    // The call itself crosses on a later turn of the event loop.
    EXPECT_FALSE(kept);
    ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
    EXPECT_TRUE(kept->pending());

    // The first answer settles the call: the caller gets 1, and both the 2 and the error after it
    // are ignored without throwing.
    kept->success(1);
    kept->success(2);
    kept->error(QStringLiteral("late"), QStringLiteral("ignored"));
    EXPECT_FALSE(kept->pending());
    // Not answered inline: the caller resumes from the event loop.
    EXPECT_EQ(resumed, 0);
    ASSERT_TRUE(waitUntil([&] { return resumed > 0; }));
    // Another turn of the loop gives the ignored answers a chance to arrive, so a second resume
    // would show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(outcome.result, QCborValue(1));
}

TEST(MethodChannel, ErrorsReachTheCallerWithCodeAndMessage) {
    // Each row sets up a fresh channel and names the error that a call to "m" must end with. A
    // missing handler and a handler that answers notImplemented have to look the same to the
    // caller.
    struct Case {
        const char* name;
        std::function<void(MethodChannel&)> setUp;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"error reply",
         [](MethodChannel& channel) {
             channel.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply reply) {
                 reply.error(QStringLiteral("storage-unavailable"),
                             QStringLiteral("Storage capacity is unavailable"));
             });
         },
         QStringLiteral("storage-unavailable"), QStringLiteral("Storage capacity is unavailable")},
        {"not implemented",
         [](MethodChannel& channel) {
             channel.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply reply) {
                 reply.notImplemented();
             });
         },
         QStringLiteral("notImplemented"), QStringLiteral("No such method: m")},
        {"no handler", [](MethodChannel&) {}, QStringLiteral("notImplemented"),
         QStringLiteral("No such method: m")},
        {"reply dropped unanswered",
         [](MethodChannel& channel) {
             // The reply goes away when the handler returns, so nobody is left to answer. The
             // caller must get an error then, or it would wait forever.
             channel.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply) {});
         },
         QStringLiteral("channel-closed"), QStringLiteral("The call was dropped unanswered")},
        {"handler throws",
         [](MethodChannel& channel) {
             channel.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply) {
                 // The reply is dropped unanswered here too, but the caller must see the text of
                 // the exception under the code "error" and not "channel-closed".
                 throw std::runtime_error("broken");
             });
         },
         QStringLiteral("error"), QStringLiteral("broken")},
    };
    for (const Case& c : cases) {
        MethodChannel channel(QStringLiteral("test"));
        c.setUp(channel);
        const ChannelOutcome outcome = callChannel(channel, QStringLiteral("m"));
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code, c.code) << c.name;
        EXPECT_EQ(outcome.error->message, c.message) << c.name;
    }
}

TEST(MethodChannel, ChannelGoneBeforeTheCallCrossesAnswersChannelClosed) {
    auto channel = std::make_unique<MethodChannel>(QStringLiteral("test"));
    bool handled = false;
    channel->setMethodCallHandler([&](const QString&, const QCborValue&, MethodChannel::Reply reply) {
        handled = true;
        reply.success(true);
    });
    ChannelOutcome outcome;
    int resumed = 0;
    auto task = callInto(*channel, QStringLiteral("m"), outcome, resumed);
    // The loop has not turned since the call started, so the call is still on its way when its
    // channel goes. It must end with an error and without running the handler, whose flag stays
    // false.
    channel.reset();
    ASSERT_TRUE(waitUntil([&] { return resumed == 1; }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, QStringLiteral("channel-closed"));
    EXPECT_FALSE(handled);
}

TEST(MethodChannel, ReplyFromAWorkerThreadResumesTheCallerOnItsThread) {
    MethodChannel channel(QStringLiteral("test"));
    std::unique_ptr<QThread> worker;
    channel.setMethodCallHandler(
        [&](const QString&, const QCborValue& arguments, MethodChannel::Reply reply) {
            // Arguments and reply are captured by value because the handler may return before the
            // thread gets to use them.
            worker.reset(
                QThread::create([arguments, reply]() mutable { reply.success(arguments.toInteger() + 1); }));
            worker->start();
        });
    ChannelOutcome outcome;
    int resumed = 0;
    QThread* resumedOn = nullptr;
    // The lambda captures nothing and takes all it needs as parameters: parameters live in the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone before
    // the coroutine resumes.
    auto task = [](MethodChannel& target, ChannelOutcome& into, int& count,
                   QThread*& thread) -> QCoro::Task<> {
        into.result = co_await target.invokeMethod(QStringLiteral("m"), 41);
        thread = QThread::currentThread();
        ++count;
    }(channel, outcome, resumed, resumedOn);
    ASSERT_TRUE(waitUntil([&] { return resumed == 1; }));
    // The worker may still be finishing after its answer has arrived, and destroying a QThread
    // that is still running aborts the process.
    worker->wait();
    EXPECT_EQ(outcome.result, QCborValue(42));
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(MethodChannel, CallsInFlightEachGetTheirOwnAnswer) {
    MethodChannel channel(QStringLiteral("test"));
    QList<std::pair<qint64, MethodChannel::Reply>> waiting;
    channel.setMethodCallHandler(
        [&](const QString&, const QCborValue& arguments, MethodChannel::Reply reply) {
            waiting.append({arguments.toInteger(), reply});
        });
    constexpr int calls = 20;
    // Sized once at the start, because the coroutines keep references to the elements and a
    // growing vector would move them.
    std::vector<ChannelOutcome> outcomes(calls);
    int resumed = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < calls; ++i)
        tasks.push_back([](MethodChannel& target, int n, ChannelOutcome& into, int& count) -> QCoro::Task<> {
            into.result = co_await target.invokeMethod(QStringLiteral("square"), n);
            ++count;
        }(channel, i, outcomes[i], resumed));
    // All the calls must be open at once before the first answer, otherwise a mix-up between them
    // could not show.
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == calls; }));
    // Answered in the reverse order of calling.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
        it->second.success(it->first * it->first);
    // The first answer sent is 19 * 19 = 361 and belongs to the last call. Were answers matched by
    // order of arrival, call 0 would get 361 instead of 0.
    ASSERT_TRUE(waitUntil([&] { return resumed == calls; }));
    for (int i = 0; i < calls; ++i)
        EXPECT_EQ(outcomes[i].result, QCborValue(qint64(i) * i)) << i;
}
