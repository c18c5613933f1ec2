#include "HostSessionFixture.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

class HostSessionLifecycleTest : public HostSessionFixture {};

TEST_F(HostSessionLifecycleTest, ASessionPreviewsPushesRisingRevisionsAndEndsOnDelete) {
    ASSERT_TRUE(startPreviewingSession());
    const IncomingWebcamSession* open = session();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->controller.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(open->controller.fingerprint, controllerIdentity->fingerprint);
    EXPECT_EQ(open->cameras.size(), 2);
    EXPECT_EQ(open->state.selectedCameraName, QStringLiteral("Synthetic camera 1"));
    EXPECT_EQ(open->state.previewWidth, 1280);
    EXPECT_TRUE(context->keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_TRUE(transfers.hasLease(controller->sessionId));
    EXPECT_TRUE(controller->waitForFrames());

    const PeerReply ended = controller->requestNow("DELETE", QStringLiteral("sessions/") + controller->sessionId);
    EXPECT_EQ(ended.status, 200);
    EXPECT_EQ(ended.body, "{}");
    EXPECT_FALSE(session());
    EXPECT_FALSE(context->keepAwake.contains(QStringLiteral("webcam-live")));
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    EXPECT_EQ(controller->latest().phase, WebcamSessionPhase::ended);
    EXPECT_EQ(controller->latest().stableErrorCode, std::nullopt);
    EXPECT_TRUE(transfers.leaseExpiry(controller->sessionId));
    EXPECT_EQ(context->quickScans, QList<bool>{true});
    EXPECT_EQ(controller->pushesWithoutProof, 0);

    // Every push carries a newer revision than the one before it.
    qint64 last = 1;
    for (const SessionStateDocument& pushed : controller->pushes) {
        EXPECT_GT(pushed.revision, last);
        last = pushed.revision;
    }
    QList<WebcamSessionPhase> phases;
    for (const SessionStateDocument& pushed : controller->pushes)
        if (phases.isEmpty() || phases.last() != pushed.phase)
            phases.append(pushed.phase);
    EXPECT_EQ(phases, (QList<WebcamSessionPhase>{WebcamSessionPhase::previewing, WebcamSessionPhase::windingDown,
                                                 WebcamSessionPhase::ended}));
}

} // namespace
