/*
 * Feeds raw datagrams to Announcement::read and checks its three outcomes: a parsed announcement,
 * an empty optional for a datagram that is none, and an exception for broken UTF-8. A port field
 * that is no usable port still gives an announcement, of kind invalidPort, which carries the text
 * of that field.
 */
#include "net/multicast/Announcement.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QString fingerprint = QStringLiteral("3f2a9c1b7d4e5f60718293a4b5c6d7e8f9012345");

} // namespace

TEST(Announcement, ReadsEndpointsExitsAndInvalidPortsAndIgnoresTheRest) {
    using Kind = Announcement::Kind;
    // The prefix needs its V but not the number 10, and fields after the port are ignored. The
    // port stays 0 unless the kind is endpoint, and portText stays empty unless it is invalidPort.
    const struct {
        QByteArray datagram;
        std::optional<Kind> kind; // none: not an announcement
        int port;
        QString portText;
    } cases[] = {
        {"V10|" + fingerprint.toLatin1() + "|41291", Kind::endpoint, 41291, {}},
        {"V99|" + fingerprint.toLatin1() + "|41291|more|fields", Kind::endpoint, 41291, {}},
        {"V10|" + fingerprint.toLatin1() + "|exit", Kind::exit, 0, {}},
        {"V10|" + fingerprint.toLatin1() + "|0", Kind::invalidPort, 0, QStringLiteral("0")},
        {"V10|" + fingerprint.toLatin1() + "|4x", Kind::invalidPort, 0, QStringLiteral("4x")},
        // What of a long port field reaches the log is bounded.
        {"V10|" + fingerprint.toLatin1() + "|" + QByteArray(5000, '9'), Kind::invalidPort, 0,
         QString(Announcement::maxShownPortText, u'9')},
        {"V10|" + fingerprint.toLatin1(), std::nullopt, 0, {}},
        {"X10|" + fingerprint.toLatin1() + "|41291", std::nullopt, 0, {}},
        // A fingerprint that no device has is no announcement.
        {"V10|" + QByteArray(129, 'a') + "|41291", std::nullopt, 0, {}},
        {"V10|ab\ncd|41291", std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        const std::optional<Announcement> read = Announcement::read(c.datagram);
        // left(60) keeps the 5000-digit row from flooding a failure message.
        ASSERT_EQ(read.has_value(), c.kind.has_value()) << c.datagram.left(60).constData();
        if (!read)
            continue;
        EXPECT_EQ(read->kind, *c.kind) << c.datagram.left(60).constData();
        EXPECT_EQ(read->port, c.port) << c.datagram.left(60).constData();
        EXPECT_EQ(read->portText, c.portText) << c.datagram.left(60).constData();
    }
    EXPECT_THROW(Announcement::read("V10|\xff\xfe|41291"), std::runtime_error);
}
