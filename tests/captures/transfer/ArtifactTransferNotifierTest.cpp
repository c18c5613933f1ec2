/*
 * Drives the lease notifier through the life of a lease: adding it, reserving artifacts in it,
 * moving their statuses, and ending it by expiry or disposal. Fixture connects the notifier to a
 * sending and a receiving side that write into one shared journal, so the order of calls across
 * both can be compared as a single list. Refusals arrive as ApiError and are reduced to a status
 * and a code for comparison. Most time checks move a settable clock, while one test lets a short
 * real timer run out.
 */
#include "captures/transfer/ArtifactTransferNotifier.h"

#include "core/log/NetworkLogNotifier.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString session = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString otherSession = QStringLiteral("fedcba9876543210fedcba9876543210");
// 43 characters long; the mismatch check below keeps the first 42 and swaps the final Q for an R.
const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");

// Writes the index in hexadecimal, padded with zeros to 32 digits, so artifact(10) ends in "0a".
// Different indexes give different ids of the same length.
QString artifact(int index) {
    return QStringLiteral("%1").arg(index, 32, 16, QLatin1Char('0'));
}

// A call that passes gives 0 and an empty code, so acceptance and refusal can be checked with the
// same comparison. Exceptions other than ApiError are not caught here and fail the test.
std::pair<int, QString> refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& error) {
        return {error.status(), error.code()};
    }
    return {0, QString()};
}

// A side of the transfer layer that records its calls, in one shared journal, and claims jobs for the
// artifact keys in `jobs`.
class RecordingJobs : public OutgoingTransferJobs {
public:
    // Holds a reference to the journal, not a copy, so the list must outlive this object and both
    // sides can append to the same one.
    RecordingJobs(QString name, QStringList& journal)
        : name_(std::move(name))
        , journal_(journal) {}

    QCoro::Task<void> endSessionTransfers(QString sessionId) override {
        // Nothing is awaited, but the co_return is needed to make this function a coroutine that
        // yields a task.
        journal_.append(name_ + QStringLiteral(" ends ") + sessionId);
        co_return;
    }
    void disposeTransfers() override { journal_.append(name_ + QStringLiteral(" disposed")); }
    // A test picks the side that claims an artifact by inserting its artifactKey into that side's
    // `jobs`; for other keys the side answers that it has no job.
    std::optional<TransferJobFacts> transferJobFacts(const QString& key) const override {
        if (!jobs.contains(key))
            return std::nullopt;
        TransferJobFacts facts;
        // The trace test looks for this device name in the log line.
        facts.device = QStringLiteral("Desk");
        facts.kind = RecordKind::video;
        facts.fileBytes = 42;
        return facts;
    }
    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact, ArtifactProgressCallback) override {
        journal_.append(name_ + QStringLiteral(" takes ") + artifact.artifactId);
        co_return;
    }

    QSet<QString> jobs;

private:
    QString name_;
    QStringList& journal_;
};

// Member order matters. The journal comes before the two sides that refer to it, and the notifier
// comes last, so what its callbacks and options reach is already built when it is constructed and
// still alive while it is destroyed.
struct Fixture {
    // Thirty minutes keeps the real timer from firing during a test that only looks at expiry
    // times.
    explicit Fixture(std::chrono::milliseconds expiryDelay = 30min)
        : notifier({.progress = progress,
                    .networkLog = &networkLog,
                    .recordOf = [this](const QString&) -> std::optional<RecordEntry> {
                        // The status test reads this counter as the number of traces made so far.
                        ++tracesMade;
                        return std::nullopt;
                    },
                    .setKeepAwakeReason = [this](const QString& reason,
                                                 bool active) { keepAwake[reason] = active; },
                    .expiryDelay = expiryDelay,
                    .now = [this] { return clock ? *clock : Instant::nowUtc(); }}) {
        notifier.setSendingJobs(sender);
        notifier.setReceivingJobs(receiver);
    }

    // The lease must exist, since the result is dereferenced without a check. Each call returns a
    // fresh copy, so a lease kept from an earlier call does not follow later changes.
    ArtifactTransferLease lease(const QString& id = session) const { return *notifier.leaseOf(id); }

    QStringList journal;
    std::shared_ptr<RecordingJobs> sender =
        std::make_shared<RecordingJobs>(QStringLiteral("sender"), journal);
    std::shared_ptr<RecordingJobs> receiver =
        std::make_shared<RecordingJobs>(QStringLiteral("receiver"), journal);
    TransferProgressNotifier progress;
    NetworkLogNotifier networkLog;
    int tracesMade = 0;
    // Keeps the last value reported for each reason; a reason that was never reported reads as
    // false.
    QHash<QString, bool> keepAwake;
    // While empty, the notifier runs on real time.
    std::optional<Instant> clock;
    ArtifactTransferNotifier notifier;
};

// A session holds one lease whatever its role: registering a receiving lease for a session that
// already sends is refused with 409 and leaves the first lease as it was.
TEST(ArtifactTransferNotifierTest, LeasesAreOnePerSessionAndKeepTheirTokens) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    f.notifier.registerReceivingLease(QStringLiteral("host"), token, otherSession);
    EXPECT_EQ(refusalOf([&] { f.notifier.registerReceivingLease(QStringLiteral("x"), token, session); }),
              std::pair(409, QStringLiteral("webcam-busy")));
    // Asserted, not just expected, because f.lease() below dereferences its result.
    ASSERT_EQ(f.notifier.state().size(), 2);
    EXPECT_EQ(f.lease().role, ArtifactTransferLeaseRole::sendingCapture);
    EXPECT_EQ(f.lease(otherSession).role, ArtifactTransferLeaseRole::receivingController);
    // Only the sending side keeps the token itself; both keep its hash.
    EXPECT_EQ(f.notifier.leaseTokenOf(session), token);
    EXPECT_EQ(f.notifier.leaseTokenOf(otherSession), std::nullopt);
    EXPECT_EQ(f.notifier.leaseTokenHashes().value(otherSession), hashToken(token));
    EXPECT_TRUE(f.notifier.leaseTokenMatches(otherSession, token));
    // Same length and the same first 42 characters, so only a comparison of the whole token tells
    // the two apart.
    EXPECT_FALSE(f.notifier.leaseTokenMatches(otherSession, token.left(42) + QLatin1Char('R')));
    // A session without a lease matches no token, and asking about it does not throw.
    EXPECT_FALSE(f.notifier.leaseTokenMatches(artifact(9), token));
}

// Two limits apply. Too many active artifacts give 429, too many unfinished ones give 413. Both
// carry the code "rate-limited", so the status alone tells which limit was hit.
TEST(ArtifactTransferNotifierTest, ReservationsAreBoundedByActiveAndUnfinishedArtifacts) {
    Fixture f;
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(0)); }),
              std::pair(404, QStringLiteral("session-not-found")));
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    for (int i = 0; i < ArtifactTransferNotifier::maxActive; ++i)
        f.notifier.reserveArtifactInLease(session, artifact(i));
    // A known id passes again without counting; a ninth one while eight are active does not.
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(0)); }),
              std::pair(0, QString()));
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(8)); }),
              std::pair(429, QStringLiteral("rate-limited")));
    // A fresh reservation equals a state built from the id alone, so its other fields still have
    // their defaults.
    EXPECT_EQ(f.lease().transfers.value(artifact(0)), (ArtifactTransferState{artifact(0)}));
    EXPECT_TRUE(f.keepAwake.value(QStringLiteral("webcam-transfer:") + session));

    // Unfinished artifacts that are no longer active fill the hundred places...
    f.notifier.removeActiveArtifact(session, artifact(0));
    // Removing artifact 0 left seven active, so artifact 8 now fits. The first pass of the loop
    // reserves it a second time, which is allowed because the id is known.
    f.notifier.reserveArtifactInLease(session, artifact(8));
    // Each pass uses the one free active place and gives it back, so ids 8 to 99 are reserved
    // without passing eight active. Together with 0 to 7 that makes 100 unfinished artifacts.
    for (int i = 8; i < ArtifactTransferNotifier::maxReserved; ++i) {
        f.notifier.reserveArtifactInLease(session, artifact(i));
        f.notifier.removeActiveArtifact(session, artifact(i));
    }
    // Takes out the last seven active ids, 1 to 7. The keep-awake reason follows the active
    // artifacts: it is withdrawn here although 100 are still unfinished.
    for (int i = 1; i < ArtifactTransferNotifier::maxActive; ++i)
        f.notifier.removeActiveArtifact(session, artifact(i));
    EXPECT_FALSE(f.keepAwake.value(QStringLiteral("webcam-transfer:") + session));
    // Nothing is active at this point, so the refusal comes from the limit on unfinished
    // artifacts: 413, not 429.
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(100)); }),
              std::pair(413, QStringLiteral("rate-limited")));

    // ...and finished ones give theirs back, so a long session goes on capturing.
    f.notifier.setArtifactTransferStatus(session, artifact(3), false, ArtifactTransferStatus::complete);
    // Completing artifact 3 left 99 unfinished; artifact 100 brings the count back to 100, and 101
    // is refused again.
    f.notifier.reserveArtifactInLease(session, artifact(100));
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(101)); }),
              std::pair(413, QStringLiteral("rate-limited")));
    // A failure that may still be retried keeps its place; a final one does not.
    f.notifier.setArtifactTransferStatus(session, artifact(4), true, ArtifactTransferStatus::failed);
    EXPECT_EQ(refusalOf([&] { f.notifier.reserveArtifactInLease(session, artifact(101)); }),
              std::pair(413, QStringLiteral("rate-limited")));
    // Passing false for the retry flag makes the failure of artifact 4 final. That leaves 99
    // unfinished, so artifact 101 is accepted.
    f.notifier.setArtifactTransferStatus(session, artifact(4), false, ArtifactTransferStatus::failed);
    f.notifier.reserveArtifactInLease(session, artifact(101));
    EXPECT_TRUE(f.lease().reservedArtifactIds.contains(artifact(3))); // still known to its status
}

// A release is held back when either side reports facts for the artifact. Artifact 0 stays because
// of the sender and 1 because of the receiver; nobody claims 2, so it loses its reservation, its
// active place and its transfer state.
TEST(ArtifactTransferNotifierTest, AReservationWithAJobOnEitherSideIsNotReleased) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    for (int i = 0; i < 3; ++i)
        f.notifier.reserveArtifactInLease(session, artifact(i));
    f.sender->jobs.insert(artifactKey(session, artifact(0)));
    f.receiver->jobs.insert(artifactKey(session, artifact(1)));
    for (int i = 0; i < 3; ++i)
        f.notifier.releaseArtifactReservation(session, artifact(i));
    EXPECT_EQ(f.lease().reservedArtifactIds, (QSet<QString>{artifact(0), artifact(1)}));
    EXPECT_EQ(f.lease().activeArtifactIds, (QSet<QString>{artifact(0), artifact(1)}));
    EXPECT_FALSE(f.lease().transfers.contains(artifact(2)));
    f.notifier.releaseArtifactReservation(otherSession, artifact(0)); // no lease: nothing
}

TEST(ArtifactTransferNotifierTest, ALeaseExpiresStrictlyAfterItsExpiryTime) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    // Set before the schedule call, because the expiry time is worked out from the clock at that
    // moment.
    f.clock = Instant::fromMicroseconds(1'700'000'000'000'000);
    f.notifier.scheduleLeaseExpiry(session);
    const Instant expiresAt = *f.lease().expiresAt;
    // Thirty minutes are 1,800 seconds, or 1,800,000,000 microseconds.
    EXPECT_EQ(expiresAt, f.clock->addMicroseconds(1'800'000'000));
    // At exactly the expiry time the lease is still valid; one microsecond later it is not.
    f.clock = expiresAt;
    EXPECT_FALSE(f.notifier.isLeaseExpired(f.lease()));
    EXPECT_EQ(f.notifier.requireLease(session).sessionId, session);
    f.clock = expiresAt.addMicroseconds(1);
    EXPECT_TRUE(f.notifier.isLeaseExpired(f.lease()));
    // Moving the clock does not fire the real timer, so the expired lease is still listed and
    // gives 401. A session with no lease at all gives 404.
    EXPECT_EQ(refusalOf([&] { f.notifier.requireLease(session); }),
              std::pair(401, QStringLiteral("transfer-expired")));
    EXPECT_EQ(refusalOf([&] { f.notifier.requireLease(otherSession); }),
              std::pair(404, QStringLiteral("session-not-found")));

    // Ending the session again restarts the thirty minutes.
    f.clock = expiresAt.addMicroseconds(5'000'000);
    // The new expiry counts from the current clock, five seconds past the old one, so a lease that
    // had already expired becomes valid again.
    f.notifier.scheduleLeaseExpiry(session);
    EXPECT_EQ(*f.lease().expiresAt, f.clock->addMicroseconds(1'800'000'000));
    EXPECT_FALSE(f.notifier.isLeaseExpired(f.lease()));
}

TEST(ArtifactTransferNotifierTest, TheExpiryTimerRestartsAndEndsTheLease) {
    // The clock stays unset here, so the lease ends through the real timer after 300 ms.
    Fixture f(300ms);
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    f.notifier.scheduleLeaseExpiry(session);
    f.notifier.scheduleLeaseExpiry(session);
    EXPECT_TRUE(f.notifier.hasExpiryTimer(session));
    EXPECT_TRUE(waitUntil([&] { return !f.notifier.leaseOf(session); }, 10000));
    // One expiry, not two: the first timer was dropped by the second schedule.
    EXPECT_EQ(f.journal, (QStringList{QStringLiteral("sender ends ") + session,
                                      QStringLiteral("receiver ends ") + session}));
    EXPECT_FALSE(f.notifier.hasExpiryTimer(session));
    f.notifier.scheduleLeaseExpiry(session); // no lease: nothing
    EXPECT_FALSE(f.notifier.hasExpiryTimer(session));
}

// The steps run on one artifact in order, each starting from the status and code the previous one
// left. The trace counts are cumulative, so a number equal to the one before means that the step
// logged nothing.
TEST(ArtifactTransferNotifierTest, StatusChangesLogOnceAndKeepOnlyTheGivenCode) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    f.notifier.reserveArtifactInLease(session, artifact(1));
    const auto set = [&](ArtifactTransferStatus status, std::optional<QString> code = std::nullopt,
                         bool clear = false) {
        // The empty optional in the progress position means no progress is given. The state is
        // read back from the lease, so the checks see what was stored.
        f.notifier.setArtifactTransferStatus(session, artifact(1), true, status, std::nullopt, code, clear);
        return f.lease().transfers.value(artifact(1));
    };
    struct Step {
        ArtifactTransferStatus status;
        std::optional<QString> code;
        bool clear;
        int traces; // traces made so far
        std::optional<QString> storedCode;
    };
    const QString expired = QStringLiteral("transfer-expired");
    // The clear flag wins over a code given in the same call: the fifth step passes both and
    // stores none. The code alone, with failed already set, is stored without a new trace.
    const QList<Step> steps{
        {ArtifactTransferStatus::transferring, std::nullopt, false, 0, std::nullopt},
        {ArtifactTransferStatus::awaitingTransfer, std::nullopt, false, 1, std::nullopt},
        {ArtifactTransferStatus::awaitingTransfer, expired, false, 1, expired}, // same status: no event
        {ArtifactTransferStatus::failed, expired, false, 2, expired},
        {ArtifactTransferStatus::failed, expired, true, 2, std::nullopt},
        {ArtifactTransferStatus::failed, expired, false, 2, expired},
        {ArtifactTransferStatus::awaitingTransfer, std::nullopt, false, 3, std::nullopt}, // old code dropped
        {ArtifactTransferStatus::complete, std::nullopt, false, 4, std::nullopt},
    };
    for (const Step& step : steps) {
        const ArtifactTransferState state = set(step.status, step.code, step.clear);
        EXPECT_EQ(state.status, step.status);
        EXPECT_EQ(state.stableErrorCode, step.storedCode);
        // The status name is printed on a mismatch, to help find the step.
        EXPECT_EQ(f.tracesMade, step.traces) << enumName(step.status).toStdString();
    }
    // A given progress reaches the transfer progress; without a lease nothing happens at all.
    f.notifier.setArtifactTransferStatus(session, artifact(1), false, ArtifactTransferStatus::complete, 1.0);
    EXPECT_EQ(f.progress.progressOfArtifact(session, artifact(1)), 1.0);
    f.notifier.setArtifactTransferStatus(otherSession, artifact(1), false, ArtifactTransferStatus::failed,
                                         0.5);
    EXPECT_FALSE(f.progress.state().contains(otherSession));
    EXPECT_EQ(f.tracesMade, 4);
}

// The fixture's recordOf returns no record, so the device name in the trace can only come from the
// facts of the sender's job.
TEST(ArtifactTransferNotifierTest, TransferTracesNameTheJobsArtifact) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    f.sender->jobs.insert(artifactKey(session, artifact(1)));
    f.notifier.reserveArtifactInLease(session, artifact(1));
    f.notifier.setArtifactTransferStatus(session, artifact(1), true,
                                         ArtifactTransferStatus::awaitingTransfer);
    // Calling last() on an empty list is not allowed, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(f.networkLog.state().isEmpty());
    const QString line = f.networkLog.state().last().log;
    EXPECT_TRUE(line.startsWith(QStringLiteral("[Transfer]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Desk"))) << line.toStdString();
}

TEST(ArtifactTransferNotifierTest, ExpiryEndsTheSenderThenTheReceiverThenTheLease) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer-a"), token, session);
    f.notifier.registerReceivingLease(QStringLiteral("peer-b"), token, otherSession);
    f.notifier.reserveArtifactInLease(session, artifact(1));
    f.notifier.setArtifactTransferStatus(session, artifact(1), false, ArtifactTransferStatus::transferring,
                                         0.5);
    f.notifier.scheduleLeaseExpiry(session);
    QStringList changes;
    // Connected after the setup, so only publications made by the expiry are recorded. The handler
    // looks the lease up at the moment of each signal, which shows whether it was already gone by
    // then.
    QObject::connect(&f.notifier, &NotifierBase::changed, [&] {
        changes.append(f.notifier.leaseOf(session) ? QStringLiteral("listed") : QStringLiteral("gone"));
    });

    awaitTask(f.notifier.expireTransferLeasesOfPeer(QStringLiteral("peer-a")));
    EXPECT_EQ(f.journal, (QStringList{QStringLiteral("sender ends ") + session,
                                      QStringLiteral("receiver ends ") + session}));
    EXPECT_EQ(changes, QStringList{QStringLiteral("gone")}); // one publication, at the end
    EXPECT_FALSE(f.notifier.hasExpiryTimer(session));
    EXPECT_FALSE(f.keepAwake.value(QStringLiteral("webcam-transfer:") + session));
    EXPECT_FALSE(f.progress.state().contains(session));
    EXPECT_EQ(f.notifier.leaseTokenOf(session), std::nullopt);
    EXPECT_FALSE(f.notifier.leaseTokenHashes().contains(session));
    // The lease of peer-b is untouched, as the expiry was asked for peer-a only.
    EXPECT_TRUE(f.notifier.leaseOf(otherSession));

    // A second expiry finds nothing left but still asks each side.
    awaitTask(f.notifier.expireTransferLease(session));
    awaitTask(f.notifier.expireAllTransferLeases());
    EXPECT_TRUE(f.notifier.state().isEmpty());
    // Two entries come from the first expiry, two from expiring the session that no longer has a
    // lease, and two from the lease of otherSession, which makes six.
    EXPECT_EQ(f.journal.size(), 6);
}

TEST(ArtifactTransferNotifierTest, DisposeReleasesEverythingAndHandsOffGoToTheSender) {
    Fixture f;
    f.notifier.addSendingLease(QStringLiteral("peer"), token, session);
    f.notifier.reserveArtifactInLease(session, artifact(1));
    f.notifier.scheduleLeaseExpiry(session);
    CapturedArtifact captured;
    captured.artifactId = artifact(1);
    awaitTask(f.notifier.handOffCapturedArtifact(captured, {}));
    f.notifier.dispose();
    // Disposal disposes of each side, sender first, and does not end the sessions one by one, so
    // the journal has no "ends" entry. The receiver has no "takes" entry because the hand-off went
    // to the sender alone.
    EXPECT_EQ(f.journal,
              (QStringList{QStringLiteral("sender takes ") + artifact(1), QStringLiteral("sender disposed"),
                           QStringLiteral("receiver disposed")}));
    EXPECT_TRUE(f.notifier.state().isEmpty());
    EXPECT_FALSE(f.notifier.hasExpiryTimer(session));
    EXPECT_FALSE(f.keepAwake.value(QStringLiteral("webcam-transfer:") + session));
    EXPECT_EQ(f.notifier.leaseTokenOf(session), std::nullopt);
}

TEST(ArtifactTransferNotifierTest, WithoutASenderAHandOffIsRefused) {
    TransferProgressNotifier progress;
    // No sending side is ever set on this notifier, and the options not named here keep their
    // defaults.
    ArtifactTransferNotifier notifier(
        {.progress = progress, .setKeepAwakeReason = [](const QString&, bool) {}});
    try {
        awaitTask(notifier.handOffCapturedArtifact(CapturedArtifact{}, {}));
        // Reached only when the hand-off throws nothing; without it the test would pass without
        // having checked a refusal.
        FAIL() << "the hand-off was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("artifact-not-ready"));
    }
}

} // namespace
