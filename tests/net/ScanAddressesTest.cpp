/*
 * Tests the parsing and arithmetic behind a network scan: IPv4 text to a 32-bit number and back,
 * typed ranges, one address for each subnet, and the share of probes a subnet gets. The functions
 * are called directly and no packet is sent. The expected ranges are built with ipv4ToInt through
 * the helper `ip`, so the range test relies on what the first test establishes.
 */
#include "net/network/IpRange.h"
#include "net/network/Ipv4Address.h"
#include "net/scan/ScanTrigger.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the result unchecked, so it takes only literals that are valid addresses.
quint32 ip(const char* text) {
    return *ipv4ToInt(QString::fromLatin1(text));
}

TEST(ScanAddressesTest, Ipv4ToIntTakesExactlyFourDecimalOctets) {
    const struct {
        const char* text;
        std::optional<quint32> value;
    } cases[] = {
        {"0.0.0.0", 0u},
        {"192.168.1.10", 0xc0a8010au},
        {"255.255.255.255", 0xffffffffu},
        {"010.0.0.1", 0x0a000001u}, // leading zeros are decimal digits, not octal
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1..3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4x", std::nullopt},
        {"0x1.2.3.4", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"１.2.3.4", std::nullopt}, // a full-width digit
        {"", std::nullopt},
    };
    // Read as UTF-8 so that the full-width digit arrives as one character; it counts as a digit in
    // Unicode but must not pass as one here.
    for (const auto& test : cases)
        EXPECT_EQ(ipv4ToInt(QString::fromUtf8(test.text)), test.value) << test.text;
}

TEST(ScanAddressesTest, IntToIpv4AndScannableHosts) {
    EXPECT_EQ(intToIpv4(0xc0a8010au), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(intToIpv4(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(intToIpv4(0xffffffffu), QStringLiteral("255.255.255.255"));
    // A last octet of 0 or 255 is not scanned, while 1 and 254 are still hosts; a name that is no
    // IPv4 address is refused as well.
    EXPECT_TRUE(isScannableHost(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(isScannableHost(QStringLiteral("10.0.0.254")));
    EXPECT_FALSE(isScannableHost(QStringLiteral("10.0.0.0")));
    EXPECT_FALSE(isScannableHost(QStringLiteral("10.0.0.255")));
    EXPECT_FALSE(isScannableHost(QStringLiteral("host.local")));
}

TEST(ScanAddressesTest, ParseIpRange) {
    const struct {
        const char* text;
        std::optional<IpRange> range;
        const char* why = ""; // part of the refusal
    } cases[] = {
        {"192.168.1.10-20", IpRange{ip("192.168.1.10"), ip("192.168.1.20")}},
        {"192.168.1.10 - 192.168.2.5", IpRange{ip("192.168.1.10"), ip("192.168.2.5")}},
        {"  10.0.0.1-10.0.0.1 ", IpRange{ip("10.0.0.1"), ip("10.0.0.1")}},
        {"10.0.0.0-255", IpRange{ip("10.0.0.0"), ip("10.0.0.255")}},
        {"10.0.0.0-10.0.255.255", IpRange{ip("10.0.0.0"), ip("10.0.255.255")}}, // exactly a /16
        {"192.168.1.20-10", std::nullopt, "the end lies before the start"},
        {"192.168.1-5", std::nullopt, "the start is not an IPv4 address"},
        {"abc", std::nullopt, "expected a start and an end"},
        {"10.0.0.1-10.0.0", std::nullopt, "the end is not an IPv4 address"},
        {"10.0.0.1-2-3", std::nullopt, "expected a start and an end"},
        {"192.168.1.10-300", std::nullopt, "the end is not an octet from 0 to 255"},
        {"192.168.1.10-", std::nullopt, "the end is not an octet"},
        {"192.168.1.10-x", std::nullopt, "the end is not an octet"},
        {"192.168.1.300-310", std::nullopt, "the start is not an IPv4 address"},
        {"10.0.0.0-10.1.0.0", std::nullopt, "it holds 65537 addresses, more than the 65536 a scan covers"},
        {"0.0.0.0-255.255.255.255", std::nullopt, "it holds 4294967296 addresses"},
    };
    for (const auto& test : cases) {
        const IpRangeParse parsed = parseIpRange(QString::fromLatin1(test.text));
        EXPECT_EQ(parsed.range, test.range) << test.text;
        if (test.range) {
            EXPECT_TRUE(parsed.error.isEmpty()) << test.text;
        } else {
            // The message quotes the text as typed and then gives the reason, of which `why` holds
            // a part.
            EXPECT_TRUE(parsed.error.startsWith("\"" + QString::fromLatin1(test.text) +
                                                "\" is not a valid IP range: "))
                << parsed.error.toStdString();
            EXPECT_TRUE(parsed.error.contains(QLatin1String(test.why))) << parsed.error.toStdString();
        }
    }
    EXPECT_EQ(parseIpRange(QStringLiteral("192.168.1.10-20")).range->size(), 11u);
}

TEST(ScanAddressesTest, SubnetRepresentativesKeepTheFirstAddressOfEachSubnet) {
    // Addresses with the same first three octets share a subnet. The first one listed stands for
    // it, the order of the input is kept, and text that is no address is skipped.
    EXPECT_EQ(subnetRepresentatives({"192.168.1.20", "192.168.1.30", "10.0.0.5"}),
              (QStringList{"192.168.1.20", "10.0.0.5"}));
    EXPECT_EQ(subnetRepresentatives({"10.0.0.5", "10.0.1.5", "10.0.0.9", "bad"}),
              (QStringList{"10.0.0.5", "10.0.1.5"}));
    EXPECT_TRUE(subnetRepresentatives({}).isEmpty());
}

TEST(ScanAddressesTest, SubnetScansShareTheProbeBudget) {
    // The figures follow 256 divided by the number of subnets, rounded down and held between 1 and
    // 85: 256 / 5 gives 51, three subnets or fewer stay at 85, and 300 subnets still get one probe
    // each.
    const struct {
        int subnets;
        int poolSize;
    } cases[] = {{1, 85}, {2, 85}, {3, 85}, {4, 64}, {5, 51}, {256, 1}, {300, 1}};
    for (const auto& test : cases)
        EXPECT_EQ(ScanTrigger::subnetPoolSize(test.subnets), test.poolSize) << test.subnets;
}

} // namespace
