/*
 * Checks how transfer progress is kept for each session and when a change is published. Expected
 * byte counts set the total, reported fractions become transferred bytes, and clearing artifacts
 * takes both away again. Counted listens to the changed signal from the start, so the tests can
 * tell calls that altered the state from calls that had no effect.
 */
#include "captures/transfer/TransferProgressNotifier.h"

#include <gtest/gtest.h>

namespace {

const QString session = QStringLiteral("s");

struct Counted {
    Counted() {
        QObject::connect(&progress, &NotifierBase::changed, [this] { ++published; });
    }
    // A missing session gives a default entry with no sign that it is missing, so absence is
    // checked on state() itself.
    SessionTransferProgress entry() const { return progress.state().value(session); }
    TransferProgressNotifier progress;
    int published = 0;
};

TEST(TransferProgressNotifierTest, ProgressCountsRoundedBytesWithinTheTotal) {
    Counted c;
    c.progress.setExpectedBytes({{QStringLiteral("a"), 3}, {QStringLiteral("b"), 1000}}, session);
    EXPECT_EQ(c.entry().totalBytes, 1003);
    struct Step {
        QString artifact;
        double fraction;
        qint64 transferred;
    };
    // Bytes are rounded for each artifact and then added: 2 for a plus 251 for b give 253, where
    // rounding the sum of 1.5 and 250.5 would give 252. With a at its full 3 the sum is 254, and
    // with b back at 0 only those 3 remain.
    const QList<Step> steps{
        {QStringLiteral("a"), 0.5, 2},      // 1.5 rounds away from zero
        {QStringLiteral("b"), 0.2505, 253}, // 250.5 -> 251
        {QStringLiteral("a"), 7.0, 254},    // clamped to 1
        {QStringLiteral("b"), -1.0, 3},     // clamped to 0
        {QStringLiteral("x"), 0.5, 3},      // nothing expected of it
    };
    for (const Step& step : steps) {
        c.progress.setArtifactProgress(session, step.artifact, step.fraction);
        EXPECT_EQ(c.entry().transferredBytes, step.transferred) << step.artifact.toStdString();
    }
    const int before = c.published;
    // The earlier 7.0 was stored as 1, so this report brings nothing new.
    c.progress.setArtifactProgress(session, QStringLiteral("a"), 1.0); // unchanged: nothing published
    EXPECT_EQ(c.published, before);
    EXPECT_EQ(c.progress.progressOfArtifact(session, QStringLiteral("a")), 1.0);
    EXPECT_EQ(c.progress.progressOfArtifact(QStringLiteral("none"), QStringLiteral("a")), 0.0);
}

TEST(TransferProgressNotifierTest, ExpectedBytesReplaceTheSessionsArtifacts) {
    Counted c;
    c.progress.setExpectedBytes({{QStringLiteral("a"), 100}}, session);
    c.progress.setArtifactProgress(session, QStringLiteral("a"), 0.5);
    c.progress.setArtifactFileStatus(QStringLiteral("a"), session, FileStatus::finished);
    const int before = c.published;
    c.progress.setExpectedBytes({{QStringLiteral("a"), 100}}, session);
    // An empty map publishes nothing, just like repeating the same sizes or the same file status.
    c.progress.setExpectedBytes({}, session);
    c.progress.setArtifactFileStatus(QStringLiteral("a"), session, FileStatus::finished);
    EXPECT_EQ(c.published, before);

    // A different set of artifacts starts the session afresh: the progress and file status of a
    // are gone, and the total falls from 100 to 10.
    c.progress.setExpectedBytes({{QStringLiteral("b"), 10}}, session);
    EXPECT_EQ(c.entry().progress, (QHash<QString, double>{}));
    EXPECT_TRUE(c.entry().fileStatus.isEmpty());
    EXPECT_EQ(c.entry().totalBytes, 10);
    EXPECT_EQ(c.entry().transferredBytes, 0);
}

TEST(TransferProgressNotifierTest, ClearingTheLastArtifactRemovesTheSession) {
    Counted c;
    c.progress.setExpectedBytes({{QStringLiteral("a"), 100}, {QStringLiteral("b"), 50}}, session);
    c.progress.setArtifactProgress(session, QStringLiteral("a"), 1.0);
    c.progress.setArtifactProgress(session, QStringLiteral("b"), 1.0);
    // Takes the 100 bytes of a out of both sums, which leaves the 50 of b.
    c.progress.clearArtifactProgress(QStringLiteral("a"), session);
    EXPECT_EQ(c.entry().totalBytes, 50);
    EXPECT_EQ(c.entry().transferredBytes, 50);
    const int before = c.published;
    // Clearing an artifact that is already gone, or one in an unknown session, publishes nothing.
    c.progress.clearArtifactProgress(QStringLiteral("a"), session);
    c.progress.clearArtifactProgress(QStringLiteral("a"), QStringLiteral("other"));
    EXPECT_EQ(c.published, before);
    c.progress.clearArtifactProgress(QStringLiteral("b"), session);
    EXPECT_TRUE(c.progress.state().isEmpty());

    const int emptied = c.published;
    c.progress.clearTransferProgress();
    c.progress.removeSessionProgress(session);
    EXPECT_EQ(c.published, emptied);
    c.progress.setArtifactProgress(session, QStringLiteral("a"), 0.0); // a session without entry gets one
    EXPECT_TRUE(c.progress.state().contains(session));
    c.progress.clearTransferProgress();
    EXPECT_TRUE(c.progress.state().isEmpty());
}

} // namespace
