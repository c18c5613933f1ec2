#include "OutgoingSessionFixture.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "support/TestSupport.h"

#include <stdexcept>

namespace {

// The controller's side against the real host of the fixture: start, preview, commands and the end.
class OutgoingSessionLiveTest : public OutgoingSessionFixture {};

TEST_F(OutgoingSessionLiveTest, ViewsTheHostTakesAPhotoSwitchesCameraAndStops) {
    ASSERT_TRUE(startPreviewing());
    const OutgoingWebcamSession viewed = *outgoing();
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->sessionId, viewed.sessionId);
    EXPECT_EQ(viewed.cameras.size(), 2);
    EXPECT_EQ(viewed.state.selectedCameraName, QStringLiteral("Synthetic camera 1"));
    EXPECT_FALSE(viewed.starting);
    EXPECT_EQ(viewed.runtime->frameWidth, 320);
    EXPECT_TRUE(controllerSide->context.keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_EQ(controllerEngine().busyFingerprints(), QSet<QString>{hostIdentity->fingerprint});
    EXPECT_TRUE(controllerSide->transfers.leaseOf(viewed.sessionId));

    const CommandResult photo = awaitTask(side().commands().sendTakePhotoCommand(CaptureQuality::standard));
    ASSERT_EQ(outgoingContext.requested.size(), 1);
    const QString artifactId = outgoingContext.requested.first().first;
    EXPECT_TRUE(photo.state.artifact(artifactId));
    EXPECT_EQ(outgoingContext.requested.first().second, QStringLiteral("Host/Synthetic camera 1"));
    EXPECT_TRUE(outgoing()->pendingArtifactIds.contains(artifactId));
    EXPECT_TRUE(
        controllerSide->transfers.leaseOf(viewed.sessionId)->reservedArtifactIds.contains(artifactId));

    const CommandResult switched =
        awaitTask(side().commands().sendSelectCameraCommand(viewed.cameras.at(1).id));
    ASSERT_TRUE(switched.cameras);
    EXPECT_EQ(outgoing()->cameras, *switched.cameras);
    EXPECT_EQ(outgoing()->state.selectedCameraName, QStringLiteral("Synthetic camera 2"));
    awaitTask(side().commands().sendSetPreviewCommand(true));
    EXPECT_TRUE(waitUntil([this] { return session() && session()->state.previewHeight == 360; }, 30000));

    EXPECT_TRUE(awaitTask(side().stopOutgoingSession(viewed.sessionId)));
    EXPECT_FALSE(outgoing());
    EXPECT_EQ(controllerEngine().state().lastEnded,
              EndedWebcamSession(QStringLiteral("session-ended"), viewed.sessionId));
    EXPECT_FALSE(controllerSide->context.keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_TRUE(waitUntil([this] { return !session(); }));
    EXPECT_TRUE(viewed.runtime->closed);
}

// Record pressed right after a photo: the video's command was made at the revision before the photo,
// which the photo moved; it is asked again at the newer one and the recording starts.
TEST_F(OutgoingSessionLiveTest, ACommandMadeBeforeAPhotoMovedTheRevisionStillRuns) {
    ASSERT_TRUE(startPreviewing());
    const OutgoingWebcamSession viewed = *outgoing();
    QCoro::Task<CommandResult> photoTask = side().commands().sendTakePhotoCommand(CaptureQuality::standard);
    QCoro::Task<CommandResult> videoTask = side().commands().sendStartVideoCommand(CaptureQuality::standard);
    const CommandResult photo = awaitTask(std::move(photoTask));
    const CommandResult video = awaitTask(std::move(videoTask));
    EXPECT_GT(photo.revision, viewed.state.revision);
    EXPECT_GT(video.revision, photo.revision);
    ASSERT_EQ(outgoingContext.requested.size(), 2);
    EXPECT_EQ(video.state.recordingArtifactId, outgoingContext.requested.at(1).first);
    EXPECT_TRUE(outgoingContext.failed.isEmpty());

    awaitTask(side().commands().sendStopVideoCommand());
    EXPECT_TRUE(awaitTask(side().stopOutgoingSession(viewed.sessionId)));
}

// A reconnect limit that a test can outwait. Each poll is bounded by the poll's period, and the first
// after the server is back makes a new TLS connection: on a loaded machine that takes seconds, so the
// period leaves it room, and the limit room for a few polls.
class OutgoingReconnectTest : public OutgoingSessionFixture {
protected:
    static constexpr std::chrono::seconds reconnectLimit{20};

    void SetUp() override {
        controllerLimits.statePoll = std::chrono::seconds(4);
        controllerLimits.reconnect = reconnectLimit;
        OutgoingSessionFixture::SetUp();
    }
};

TEST_F(OutgoingReconnectTest, AHostWhoseServerComesBackWithNothingNewIsViewedAgain) {
    ASSERT_TRUE(startPreviewing());
    const OutgoingWebcamSession viewed = *outgoing();
    const quint16 port = server->port();
    // Only the host's server goes away: the media goes on, the host sees nothing and has nothing new
    // to say when it answers again.
    server->close();
    ASSERT_TRUE(waitUntil(
        [this] { return outgoing() && outgoing()->phase == WebcamSessionPhase::reconnecting; }, 30000));
    const qint64 revision = outgoing()->lastRevision;
    server->listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([this] { return outgoing() && outgoing()->previewing; }, 30000));
    EXPECT_EQ(outgoing()->phase, WebcamSessionPhase::previewing);
    EXPECT_EQ(outgoing()->lastRevision, revision);
    EXPECT_FALSE(outgoing()->reconnectSince);
    // Well past the limit, the session goes on.
    waitUntil([] { return false; },
              int(std::chrono::milliseconds(reconnectLimit + std::chrono::seconds(5)).count()));
    ASSERT_TRUE(outgoing());
    EXPECT_EQ(outgoing()->sessionId, viewed.sessionId);

    // Away for longer than the limit, it ends.
    server->close();
    ASSERT_TRUE(waitUntil([this] { return !outgoing(); }, 90000));
    EXPECT_EQ(controllerEngine().state().lastEnded,
              EndedWebcamSession(QStringLiteral("reconnect-timeout"), viewed.sessionId));
    server->listen(QHostAddress::LocalHost, port);
}

TEST_F(OutgoingSessionLiveTest, ASecondStartIsBusyAndQuittingTellsTheHost) {
    auto first = side().start().startOutgoingSession(hostDevice(), std::make_shared<CancelToken>());
    try {
        awaitTask(side().start().startOutgoingSession(hostDevice(), std::make_shared<CancelToken>()));
        ADD_FAILURE() << "a second start ran";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("webcam-busy"));
    }
    const OutgoingWebcamSession started = awaitTask(std::move(first));
    ASSERT_TRUE(waitUntil([this] { return session(); }));

    awaitTask(controllerEngine().endSessions(true));
    EXPECT_FALSE(outgoing());
    EXPECT_EQ(controllerEngine().state().lastEnded,
              EndedWebcamSession(QStringLiteral("app-termination"), started.sessionId));
    // The host heard of it at once, not only after its reconnect limit.
    EXPECT_TRUE(waitUntil([this] { return !session(); }));
}

TEST_F(OutgoingSessionLiveTest, ARefusedStartLeavesNothingBehind) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    } cases[] = {
        {"not paired", [this] { controllerFavorites.remove(hostIdentity->fingerprint); }, "unpaired-devices"},
        {"viewing not allowed",
         [this] {
             FavoriteDevice controller = *favorites.findByFingerprint(controllerIdentity->fingerprint);
             controller.allowViewWebcam = false;
             favorites.save(controller);
         },
         "view-webcam-not-allowed"},
        {"our server stopped", [this] { outgoingContext.port.reset(); }, "session-not-ready"},
        {"host busy", [this] { EXPECT_TRUE(startPreviewingSession()); }, "webcam-busy"},
    };
    for (const auto& test : cases) {
        TearDown();
        SetUp();
        test.arrange();
        QString failure;
        EXPECT_FALSE(startNow(&failure)) << test.name;
        EXPECT_EQ(failure, QString::fromLatin1(test.code)) << test.name;
        EXPECT_FALSE(outgoing()) << test.name;
        EXPECT_FALSE(side().startPending()) << test.name;
        EXPECT_FALSE(controllerSide->context.keepAwake.contains(QStringLiteral("webcam-live"))) << test.name;
    }
}

// A host that refuses the create request with a refusal of its own, then with a fault of its server,
// then answers it with a document that is no answer, and then answers as it should.
class RefusingHostTest : public OutgoingSessionFixture {
protected:
    RefusingHostTest() {
        routesFirst = [this](Router& router) {
            Router sessionRoutes;
            routes->registerRoutes(sessionRoutes, ServerStart{});
            const QString path = apiPath("webcam/sessions");
            const HttpHandler create = sessionRoutes.match("POST", path)->handler;
            router.add("POST", path, [this, create](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                ++creates;
                if (creates == 1)
                    co_return errorResponse(422, QStringLiteral("camera-unavailable"));
                if (creates == 2)
                    throw std::runtime_error("the host's server failed");
                if (creates == 3)
                    co_return jsonResponse(201, QByteArrayLiteral("{}"), true);
                co_return co_await create(request);
            });
        };
    }

    int creates = 0;
};

// Each failed start fails with the code the host's answer stands for (the unreadable answer with its
// format error) and leaves neither the slot nor the keep-awake reason behind; the next start previews.
TEST_F(RefusingHostTest, ARefusedCreateLeavesNothingBehindAndTheNextStartPreviews) {
    const char* expected[] = {"camera-unavailable", "session-not-ready", ""};
    for (const char* code : expected) {
        QString failure;
        EXPECT_FALSE(startNow(&failure)) << code;
        EXPECT_FALSE(failure.isEmpty());
        if (*code) {
            EXPECT_EQ(failure, QString::fromLatin1(code));
        }
        EXPECT_FALSE(outgoing()) << code;
        EXPECT_FALSE(side().start().pending()) << code;
        EXPECT_FALSE(controllerSide->context.keepAwake.contains(QStringLiteral("webcam-live"))) << code;
    }
    EXPECT_EQ(creates, 3);
    ASSERT_TRUE(startPreviewing());
    EXPECT_EQ(creates, 4);
    EXPECT_TRUE(
        waitUntil([this] { return session() && session()->state.phase == WebcamSessionPhase::previewing; }));
}

} // namespace
