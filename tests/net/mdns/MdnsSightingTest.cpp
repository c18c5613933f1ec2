/*
 * Checks how an mDNS service's TXT strings become a sighting, or none. Raw strings go through
 * txtAttributes into a service, which MdnsSighting::read judges against our own fingerprint. The
 * key is the lower-cased fingerprint, or the service name when that is missing or empty.
 */
#include "net/mdns/MdnsSighting.h"

#include <gtest/gtest.h>

namespace {

const QString own = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

MdnsSeenService serviceWith(const QList<QByteArray>& strings) {
    MdnsSeenService service;
    service.name = QStringLiteral("Office-PC");
    service.txt = txtAttributes(strings);
    return service;
}

} // namespace

TEST(MdnsSighting, TxtStringsSplitAtTheFirstEqualsSign) {
    EXPECT_EQ(txtAttributes({"v=V10", "ip4=10.0.0.1=x", "flag", "v=V11"}),
              (QMap<QString, QString>{{QStringLiteral("v"), QStringLiteral("V11")},
                                      {QStringLiteral("ip4"), QStringLiteral("10.0.0.1=x")},
                                      {QStringLiteral("flag"), QString()}}));
}

TEST(MdnsSighting, OwnForeignAndImpossibleServicesAreNotVerified) {
    // Our fingerprint counts as ours only in its exact case: in capitals it gives a sighting,
    // whose lower-cased key equals own again.
    const struct {
        const char* what;
        QList<QByteArray> strings;
        std::optional<QString> key; // none: not verified
    } cases[] = {
        {"a peer", {"v=V10", "fp=ABCDEF"}, QStringLiteral("abcdef")},
        {"no fingerprint", {"v=V10"}, QStringLiteral("Office-PC")},
        {"an empty fingerprint", {"fp="}, QStringLiteral("Office-PC")},
        {"no version", {"fp=abc"}, QStringLiteral("abc")},
        {"this device", {"v=V10", "fp=" + own.toLatin1()}, std::nullopt},
        {"this device in upper case", {"fp=" + own.toUpper().toLatin1()}, own},
        {"another protocol", {"v=W10", "fp=abc"}, std::nullopt},
        {"a fingerprint too long for any device", {"fp=" + QByteArray(129, 'a')}, std::nullopt},
        {"a fingerprint with a control character", {QByteArray("fp=ab\x01", 6)}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<MdnsSighting> sighting = MdnsSighting::read(serviceWith(c.strings), own);
        // Asserting first keeps the dereference of c.key below from meeting an empty optional.
        ASSERT_EQ(sighting.has_value(), c.key.has_value()) << c.what;
        if (sighting) {
            EXPECT_EQ(sighting->key, *c.key) << c.what;
        }
    }
}
