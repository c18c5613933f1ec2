/*
 * Covers the way from raw interface lists to the published network state: choosing and ordering
 * the local addresses, picking between the host's answer and the system's list, and joining bursts
 * of changes into one refresh. The notifier tests run on a Fixture whose host answers are scripted
 * by value and delay, and runToEnd drives a coroutine on the event loop until it has finished. The
 * last test replaces the script with a real method channel.
 */
#include "net/network/LocalInterfaces.h"
#include "net/network/NetworkInfoNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "support/TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The defaults describe an address that passes the filters: a /24 on an interface that is up. A
// test changes just the property it is about.
LocalInterfaceAddress up(const char* address, std::optional<int> prefix = 24, bool isUp = true) {
    return {QString::fromLatin1(address), QStringLiteral("eth0"), 2, prefix, isUp, true};
}

TEST(LocalInterfacesTest, OrdersAddressesAroundTheWifiAddress) {
    const struct {
        QStringList addresses;
        std::optional<QString> wifi;
        QStringList expected;
    } cases[] = {
        {{"192.168.1.20", "10.0.0.5"},
         QStringLiteral("192.168.1.1"),
         {"192.168.1.20", "10.0.0.5", "192.168.1.1"}},
        {{"192.168.1.1", "10.0.0.5", "172.20.0.3"},
         QStringLiteral("10.0.0.5"),
         {"10.0.0.5", "172.20.0.3", "192.168.1.1"}},
        {{"10.0.0.1", "10.0.0.9", "10.0.0.1"}, std::nullopt, {"10.0.0.9", "10.0.0.1", "10.0.0.1"}},
        {{}, QStringLiteral("10.0.0.7"), {"10.0.0.7"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalInterfaces::orderLocalIps(c.addresses, c.wifi), c.expected)
            << c.addresses.join(u' ').toStdString();
}

TEST(LocalInterfacesTest, SplitsLocalAndLegacyScanAddresses) {
    // One address for each rule: a plain one, one on a /32, one whose interface is down, a public
    // one and a link-local one. The last three are dropped from both lists, while the /32 is
    // missing from `legacy` alone.
    const QList<LocalInterfaceAddress> addresses{up("192.168.1.20"), up("10.9.9.9", 32),
                                                 up("172.16.0.2", 24, false), up("8.8.8.8"),
                                                 up("169.254.1.1")};
    auto reading = LocalInterfaces::readNetworkInterfaces(addresses, std::nullopt);
    EXPECT_EQ(reading.localIps, (QStringList{"192.168.1.20", "10.9.9.9"}));
    EXPECT_EQ(reading.legacy, QStringList{"192.168.1.20"});

    // A Wi-Fi address on a /32 route is listed but not offered to the subnet scan.
    reading = LocalInterfaces::readNetworkInterfaces(addresses, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(reading.localIps, (QStringList{"10.9.9.9", "192.168.1.20"}));
    EXPECT_EQ(reading.legacy, QStringList{"192.168.1.20"});
    EXPECT_FALSE(isPrivateIpv4(QStringLiteral("100.64.0.2")));
    EXPECT_FALSE(isPrivateIpv4(QStringLiteral("fd00::1")));
    EXPECT_TRUE(isPrivateIpv4(QStringLiteral("172.31.255.255")));
    EXPECT_EQ(up("10.0.0.5").toString(), QStringLiteral("10.0.0.5/24 (eth0 #2, up: true, preferred: true)"));
}

// Without `isPreferred` the entry is incomplete, which makes the notifier turn down the whole host
// answer.
QCborValue hostEntry(const char* address, bool withPreferred = true) {
    QCborMap map{{QStringLiteral("address"), QString::fromLatin1(address)},
                 {QStringLiteral("interfaceName"), QStringLiteral("eth1")},
                 {QStringLiteral("interfaceIndex"), 3},
                 {QStringLiteral("prefixLength"), 24},
                 {QStringLiteral("isUp"), true}};
    if (withPreferred)
        map.insert(QStringLiteral("isPreferred"), true);
    return map;
}

// A notifier over scripted sources: each host call answers the next scripted value after its delay.
struct Fixture {
    struct Answer {
        QCborValue value;
        std::chrono::milliseconds delay{0};
    };
    QList<Answer> answers;
    // An address that no host answer contains, so a result shows which of the two sources it came
    // from.
    QList<LocalInterfaceAddress> system{up("10.1.1.1", std::nullopt)};
    // Empty until the notifier's watch() hands over its callback. Calling it plays a change of the
    // network.
    std::function<void()> connectivity;
    // Counts calls begun, not finished, and also selects the answer for the next call.
    int hostCalls = 0;

    // The functions hold `this`, so the fixture must stay in place and outlive the notifier built
    // from them.
    NetworkInfoNotifier::Sources sources(int debounceMs = 400) {
        NetworkInfoNotifier::Sources s;
        s.hostInterfaces = [this]() -> QCoro::Task<QCborValue> {
            // A call past the end of the script gets the last answer again, and an empty script
            // gives an undefined value. The answer is copied because the list may be replaced
            // while the call sleeps.
            const Answer answer = answers.value(hostCalls, answers.isEmpty() ? Answer{} : answers.last());
            // Raised before the sleep, so that a call overlapping this one takes the next answer
            // and not the same one.
            ++hostCalls;
            co_await QCoro::sleepFor(answer.delay);
            co_return answer.value;
        };
        s.systemInterfaces = [this] { return system; };
        s.wifiAddress = [] { return std::nullopt; };
        s.watchConnectivity = [this](QObject*, std::function<void()> changed) {
            connectivity = std::move(changed);
        };
        s.debounceMs = debounceMs;
        return s;
    }
};

// `wrapper` and `done` are named locals because the coroutine reaches `done` through the closure,
// which must live as long as it runs. The task itself is moved into the coroutine as a parameter.
// A failed ASSERT here leaves this helper, not the calling test.
void runToEnd(QCoro::Task<void> task) {
    bool done = false;
    auto wrapper = [&done](QCoro::Task<void> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
        done = true;
    };
    auto running = wrapper(std::move(task));
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST(NetworkInfoNotifierTest, HostAnswerOrSystemListAndPublishesOnlyChanges) {
    const struct {
        const char* name;
        QCborValue answer;
        QStringList expected;
    } cases[] = {
        {"host list", QCborArray{hostEntry("192.168.5.5")}, {"192.168.5.5"}},
        {"empty host list: no fallback", QCborArray{}, {}},
        {"null answer: system list", QCborValue(nullptr), {"10.1.1.1"}},
        {"incomplete entry: system list",
         QCborArray{hostEntry("192.168.5.5"), hostEntry("10.2.2.2", false)},
         {"10.1.1.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.answers = {{c.answer}};
        NetworkInfoNotifier notifier(fixture.sources());
        QSignalSpy published(&notifier, &NotifierBase::changed);
        runToEnd(notifier.watch());
        EXPECT_EQ(notifier.state(), (NetworkState{c.expected, true}));
        runToEnd(notifier.refresh());
        EXPECT_EQ(published.size(), 1) << "the first read publishes, the same list again does not";
    }

    Fixture fixture;
    fixture.answers = {{QCborArray{hostEntry("192.168.5.5"), hostEntry("192.168.6.6")}},
                       {QCborArray{hostEntry("192.168.6.6"), hostEntry("192.168.5.5")}}};
    NetworkInfoNotifier notifier(fixture.sources());
    QSignalSpy published(&notifier, &NotifierBase::changed);
    runToEnd(notifier.watch());
    runToEnd(notifier.refresh());
    EXPECT_EQ(published.size(), 2) << "another order is another state";
}

TEST(NetworkInfoNotifierTest, BurstOfChangesRefreshesOnceAndOlderResultsNeverWin) {
    Fixture fixture;
    fixture.answers = {{QCborArray{hostEntry("192.168.1.2")}}};
    // Changes 40 ms apart, in a quiet time far longer than that: a loaded machine may stretch a gap
    // several times over without ending the burst.
    NetworkInfoNotifier notifier(fixture.sources(1500));
    runToEnd(notifier.watch());
    ASSERT_TRUE(fixture.connectivity);
    for (int i = 0; i < 5; ++i) {
        fixture.connectivity();
        // A condition that stays false turns waitUntil into a pause that keeps the event loop
        // running.
        waitUntil([] { return false; }, 40);
    }
    // The one call so far is the first read made by watch(). The burst lasts about 200 ms, well
    // within the 1500 ms of quiet time.
    EXPECT_EQ(fixture.hostCalls, 1);
    EXPECT_TRUE(waitUntil([&] { return fixture.hostCalls == 2; }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(fixture.hostCalls, 2);

    // A slow refresh that began first finishes after a quick later one: the later view stays.
    fixture.answers = {
        {}, {}, {QCborArray{hostEntry("192.168.1.3")}, 300ms}, {QCborArray{hostEntry("192.168.1.4")}}};
    auto slow = notifier.refresh();
    runToEnd(notifier.refresh());
    EXPECT_EQ(notifier.state().localIps, QStringList{"192.168.1.4"});
    runToEnd(std::move(slow));
    EXPECT_EQ(notifier.state().localIps, QStringList{"192.168.1.4"});
}

// The provider asks the host program through its method channel, as the running program does.
TEST(NetworkInfoProviderTest, ReadsTheAddressesThroughTheHostChannel) {
    MethodChannel channel(QStringLiteral("vistaro/runner"));
    channel.setMethodCallHandler([](const QString& method, const QCborValue&, MethodChannel::Reply reply) {
        if (method == QStringLiteral("getNetworkInterfaceAddresses"))
            reply.success(QCborArray{hostEntry("192.168.7.7")});
        else
            reply.notImplemented();
    });
    Container container({runnerChannelOverride(channel)});
    NetworkInfoNotifier& notifier = container.read(networkInfoProvider);
    // A single refresh without watch() is enough to mark the state as initialized.
    runToEnd(notifier.refresh());
    EXPECT_EQ(notifier.state(), (NetworkState{{QStringLiteral("192.168.7.7")}, true}));
}

} // namespace
