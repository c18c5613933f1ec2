/*
 * Checks the life of transfer leases: adding one per session, reserving artifacts under it up to a
 * limit, expiring it by timer, by peer or all at once, and refusing a hand-off that has no sender.
 * Each test builds its own lease table, so no state passes between them. Refusals are compared as
 * pairs of status and code.
 */
#include "captures/transfer/ArtifactTransferLeases.h"
#include "core/wire/ApiError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString session = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString otherSession = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");

// Returns {0, ""} when the call is accepted. Exceptions other than ApiError pass through and fail
// the test.
std::pair<int, QString> refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& error) {
        return {error.status(), error.code()};
    }
    return {0, QString()};
}

// Gives a distinct id of 32 hex digits padded with zeros: index 8 becomes 31 zeros followed by 8.
QString artifact(int index) {
    return QStringLiteral("%1").arg(index, 32, 16, QLatin1Char('0'));
}

TEST(ArtifactTransferLeasesTest, ReservationsAreBoundedPerLease) {
    ArtifactTransferLeases leases;
    EXPECT_EQ(refusalOf([&] { leases.reserveArtifactInLease(session, artifact(1)); }),
              std::pair(404, QStringLiteral("session-not-found")));
    leases.addSendingLease(QStringLiteral("peer"), token, session);
    // The busy refusal concerns the same peer and session; a later test holds leases for two peers
    // side by side.
    EXPECT_EQ(refusalOf([&] { leases.addSendingLease(QStringLiteral("peer"), token, session); }),
              std::pair(409, QStringLiteral("webcam-busy")));

    for (int i = 0; i < ArtifactTransferLeases::maxActive; ++i)
        leases.reserveArtifactInLease(session, artifact(i));
    // A known id passes again; a ninth one while eight are active does not.
    EXPECT_EQ(refusalOf([&] { leases.reserveArtifactInLease(session, artifact(0)); }), std::pair(0, QString()));
    // Ids 0 to 7 fill the lease, so index 8 is the ninth. The refused id must not be counted,
    // which the next check confirms.
    EXPECT_EQ(refusalOf([&] { leases.reserveArtifactInLease(session, artifact(8)); }),
              std::pair(429, QStringLiteral("rate-limited")));
    EXPECT_EQ(leases.reservedCount(session), 8);

    // A reservation given back makes room again.
    leases.releaseArtifactReservation(session, artifact(3));
    // Called without the helper, so a refusal would escape as an exception and fail the test.
    leases.reserveArtifactInLease(session, artifact(8));
    EXPECT_EQ(leases.reservedCount(session), 8);
}

TEST(ArtifactTransferLeasesTest, ExpiryIsScheduledAndRunsOnItsTimer) {
    ArtifactTransferLeases leases(50ms);
    leases.addSendingLease(QStringLiteral("peer"), token, session);
    // Adding a lease does not start its clock; there is no expiry until one is scheduled.
    EXPECT_EQ(leases.leaseExpiry(session), std::nullopt);
    // Read before scheduling, so the expiry cannot lie earlier than this plus 50 ms, which is
    // 50'000 microseconds.
    const Instant before = Instant::nowUtc();
    leases.scheduleLeaseExpiry(session);
    ASSERT_TRUE(leases.leaseExpiry(session));
    EXPECT_GE(leases.leaseExpiry(session)->microsecondsSinceEpoch(), before.microsecondsSinceEpoch() + 50'000);
    EXPECT_TRUE(waitUntil([&] { return !leases.hasLease(session); }));
    // Scheduling without a lease does nothing.
    leases.scheduleLeaseExpiry(session);
    EXPECT_FALSE(leases.hasLease(session));
}

// The clock is read on both sides of the call, so the expiry must fall between the two readings
// plus 30 × 60 × 1'000'000 = 1'800'000'000 microseconds, however long the call takes.
TEST(ArtifactTransferLeasesTest, TheDefaultExpiryIsThirtyMinutesAway) {
    ArtifactTransferLeases leases;
    leases.addSendingLease(QStringLiteral("peer"), token, session);
    const qint64 before = Instant::nowUtc().microsecondsSinceEpoch();
    leases.scheduleLeaseExpiry(session);
    const qint64 after = Instant::nowUtc().microsecondsSinceEpoch();
    const qint64 at = leases.leaseExpiry(session)->microsecondsSinceEpoch();
    EXPECT_GE(at, before + 1'800'000'000LL);
    EXPECT_LE(at, after + 1'800'000'000LL);
}

TEST(ArtifactTransferLeasesTest, LeasesExpireByPeerOrAll) {
    ArtifactTransferLeases leases;
    leases.addSendingLease(QStringLiteral("peer-a"), token, session);
    leases.addSendingLease(QStringLiteral("peer-b"), token, otherSession);
    // Both leases share one token, so the peer name alone has to pick which of them ends.
    awaitTask(leases.expireTransferLeasesOfPeer(QStringLiteral("peer-a")));
    EXPECT_FALSE(leases.hasLease(session));
    EXPECT_TRUE(leases.hasLease(otherSession));
    awaitTask(leases.expireAllTransferLeases());
    EXPECT_FALSE(leases.hasLease(otherSession));
}

TEST(ArtifactTransferLeasesTest, HandOffIsRefusedWithoutASender) {
    ArtifactTransferLeases leases;
    // The lease exists, so the refusal below cannot come from a missing session.
    leases.addSendingLease(QStringLiteral("peer"), token, session);
    bool reported = false;
    try {
        // The callback accepts whatever arguments it is given and just records that it ran; a
        // refused hand-off must not call it.
        awaitTask(leases.handOffCapturedArtifact(CapturedArtifact{}, [&](auto...) { reported = true; }));
        FAIL() << "the hand-off was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("artifact-not-ready"));
    }
    EXPECT_FALSE(reported);
}

} // namespace
