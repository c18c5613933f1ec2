/*
 * Drives the host's method channel in-process: each test sends a method name and a CBOR argument
 * through the fixture's `call` and inspects the outcome, which carries either a result or an
 * error. The fixture builds a new channel, window and RunnerChannel for each test, so a method
 * added or a window created in one test is not seen by the next. Expected values come from Qt or
 * the system at run time where they depend on the machine, such as the work area, the loopback
 * index and the free disk space.
 */
#include "host/RunnerChannel.h"

#include "channel/ChannelCall.h"
#include "host/WindowCentering.h"
#include "support/TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <net/if.h>
#include <optional>

namespace {

// `runner` is built from `channel` and `window`, so it has to stay declared after them: members
// are constructed in declaration order and destroyed in reverse, which also ends `runner` before
// the two objects it was given.
class RunnerChannelTest : public ::testing::Test {
protected:
    // Arguments default to CBOR null, so a method that takes none is called by its name alone.
    ChannelOutcome call(const QString& method, const QCborValue& arguments = QCborValue(nullptr)) {
        return callChannel(channel, method, arguments);
    }

    MethodChannel channel{QStringLiteral("runner")};
    QWindow window;
    RunnerChannel runner{channel, window};
};

} // namespace

TEST_F(RunnerChannelTest, NamesAreComparedExactly) {
    // Near misses of real names: wrong case at the start or in the middle, a trailing space, an
    // empty name, and `getDiskFreeBytes` short of its last letter. A lookup that folded case,
    // trimmed or matched prefixes would accept one of them.
    for (const QString& name :
         {QStringLiteral("centerwindow"), QStringLiteral("CenterWindow"), QStringLiteral("centerWindow "),
          QString(), QStringLiteral("getDiskFreeByte")}) {
        const ChannelOutcome outcome = call(name);
        // The error is an optional, so its presence is asserted before the next line reads through
        // it.
        ASSERT_TRUE(outcome.error) << name.toStdString();
        EXPECT_EQ(outcome.error->code, QStringLiteral("notImplemented")) << name.toStdString();
    }
}

TEST_F(RunnerChannelTest, AddedMethodsJoinTheTable) {
    // The method is registered after the RunnerChannel was constructed and must still be found
    // through the same channel; 21 goes in and 42 comes back.
    runner.addMethod(QStringLiteral("twice"), [](const QCborValue& arguments, MethodChannel::Reply reply) {
        reply.success(arguments.toInteger() * 2);
    });
    const ChannelOutcome outcome = call(QStringLiteral("twice"), 21);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, QCborValue(42));
}

TEST_F(RunnerChannelTest, CenterWindowNeedsTheNativeWindow) {
    // The size is set while there is no native window yet; QWindow remembers it and uses it on
    // creation, so the last check can tell that centring moved the window without resizing it.
    window.resize(300, 200);
    ChannelOutcome outcome = call(QStringLiteral("centerWindow"));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, QCborValue(false));

    // `create` makes the platform window without showing it, which is enough for centring to
    // succeed.
    window.create();
    outcome = call(QStringLiteral("centerWindow"));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, QCborValue(true));
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected origin comes from the same helper, so this checks that the frame, not just the
    // content area, lands there; it does not check the arithmetic itself.
    EXPECT_EQ(window.framePosition(), centeredWindowOrigin(window.frameGeometry().size(), workArea));
    EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST_F(RunnerChannelTest, IsAppWindowOnTopIsFalseWhereThePlatformCannotTell) {
    // The offscreen platform has no window stack to read, shown or not.
    window.create();
    // Comparing the optional itself with false also fails when the call answered with an error,
    // since an empty optional equals no value.
    EXPECT_EQ(call(QStringLiteral("isAppWindowOnTop")).result, QCborValue(false));
    window.show();
    EXPECT_EQ(call(QStringLiteral("isAppWindowOnTop")).result, QCborValue(false));
}

TEST_F(RunnerChannelTest, NetworkInterfaceAddressesListIPv4WithLoopback) {
    const ChannelOutcome outcome = call(QStringLiteral("getNetworkInterfaceAddresses"));
    ASSERT_TRUE(outcome.result);
    ASSERT_TRUE(outcome.result->isArray());
    const QCborArray list = outcome.result->toArray();
    bool sawLoopback = false;
    for (const QCborValue& entry : list) {
        ASSERT_TRUE(entry.isMap());
        const QCborMap map = entry.toMap();
        // QCborMap keeps its keys in insertion order, so this fixes the order of the six fields as
        // well as their names.
        EXPECT_EQ(map.keys(),
                  (QList<QCborValue>{QStringLiteral("address"), QStringLiteral("interfaceName"),
                                     QStringLiteral("interfaceIndex"), QStringLiteral("prefixLength"),
                                     QStringLiteral("isUp"), QStringLiteral("isPreferred")}));
        const QString address = map.value(QStringLiteral("address")).toString();
        EXPECT_EQ(address.count(u'.'), 3) << address.toStdString();
        EXPECT_TRUE(map.value(QStringLiteral("interfaceIndex")).isInteger());
        // The default of -1 makes a missing or non-integer prefix fail the range check instead of
        // passing as 0.
        const qint64 prefix = map.value(QStringLiteral("prefixLength")).toInteger(-1);
        EXPECT_TRUE(prefix >= 0 && prefix <= 32) << prefix;
        EXPECT_TRUE(map.value(QStringLiteral("isUp")).isBool());
        EXPECT_EQ(map.value(QStringLiteral("isPreferred")), QCborValue(true));
        if (address == QStringLiteral("127.0.0.1")) {
            sawLoopback = true;
            EXPECT_EQ(map.value(QStringLiteral("interfaceName")), QCborValue(QStringLiteral("lo")));
            // The index is looked up rather than written down, because the kernel assigns it.
            EXPECT_EQ(map.value(QStringLiteral("interfaceIndex")).toInteger(), qint64(if_nametoindex("lo")));
            EXPECT_EQ(prefix, 8);
            EXPECT_EQ(map.value(QStringLiteral("isUp")), QCborValue(true));
        }
    }
    // Loopback is listed: filtering it is the caller's business.
    EXPECT_TRUE(sawLoopback);
}

TEST_F(RunnerChannelTest, DiskFreeBytesOfAFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ChannelOutcome outcome =
        call(QStringLiteral("getDiskFreeBytes"), QCborMap{{QStringLiteral("path"), folder.path()}});
    ASSERT_TRUE(outcome.result);
    ASSERT_TRUE(outcome.result->isInteger());
    // Read after the call, so the two figures are taken at slightly different moments.
    const qint64 expected = QStorageInfo(folder.path()).bytesAvailable();
    // Needed beside the tolerance below, which alone would accept 0 on a volume with less than 256
    // MiB available.
    EXPECT_GT(outcome.result->toInteger(), 0);
    // Other programs write meanwhile; the figures agree to within a little.
    EXPECT_NEAR(double(outcome.result->toInteger()), double(expected), 256.0 * 1024 * 1024);
}

TEST_F(RunnerChannelTest, DiskFreeBytesRejectsBadArguments) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("missing/deeper"));
    struct Case {
        const char* name;
        QCborValue arguments;
    };
    // Every kind of bad argument has to end in the same code and message, so a caller handles one
    // failure only. In the last case the text before the NUL is an existing folder: a path cut
    // there, as a C string would be, would wrongly yield a figure for that folder.
    const Case cases[] = {
        {"null", QCborValue(nullptr)},
        {"list", QCborArray{folder.path()}},
        {"text", folder.path()},
        {"map without path", QCborMap{{QStringLiteral("folder"), folder.path()}}},
        {"path not text", QCborMap{{QStringLiteral("path"), 7}}},
        {"empty path", QCborMap{{QStringLiteral("path"), QString()}}},
        {"missing folder", QCborMap{{QStringLiteral("path"), missing}}},
        {"embedded NUL",
         QCborMap{{QStringLiteral("path"), folder.path() + QChar(u'\0') + QStringLiteral("x")}}},
    };
    for (const Case& c : cases) {
        const ChannelOutcome outcome = call(QStringLiteral("getDiskFreeBytes"), c.arguments);
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code, QStringLiteral("storage-unavailable")) << c.name;
        EXPECT_EQ(outcome.error->message, QStringLiteral("Storage capacity is unavailable")) << c.name;
    }
}

// The decoders load on the probe's worker; the call itself answers at once.
TEST_F(RunnerChannelTest, PrepareMediaProbeAnswersAtOnce) {
    const ChannelOutcome outcome = call(QStringLiteral("prepareMediaProbe"));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, QCborValue(true));
}
