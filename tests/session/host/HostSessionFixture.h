#pragma once

#include "GatedCaptureEngine.h"
#include "NetTestSupport.h"
#include "TestController.h"
#include "TestSessionEngine.h"
#include "TestTransfers.h"
#include "net/server/HttpsServer.h"
#include "session/api/SessionRoutes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A desktop host with two synthetic cameras (1280 × 720 and 1920 × 1080) serving the session routes on
// 127.0.0.1 through its real engine, and a paired controller in the same process. Fixtures that need
// other time limits set `limits` in their constructor. The health check runs every 3 s rather than
// every second: on a machine loaded with other tests an encoder may fall behind for a few seconds,
// which the check would take for a stalled preview.
class HostSessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Opens a session with the controller and waits until the host previews; false when it does not.
    bool startPreviewingSession(const PreviewPreference& preview = TestController::smallPreview());

    WebcamSessionNotifier& engine() { return *engine_; }
    const IncomingWebcamSession* session() { return engine_ ? engine_->incoming() : nullptr; }
    // The revision the host holds now.
    qint64 revision() { return session() ? session()->state.revision : -1; }
    // The network log's lines so far.
    QStringList logLines() const;

    static TestIdentity* hostIdentity;
    static TestIdentity* controllerIdentity;
    static const QString pairIdAtHost;
    static const QString hostPairId;

    HostSessionLimits limits = [] {
        HostSessionLimits relaxed;
        relaxed.healthInterval = std::chrono::seconds(3);
        return relaxed;
    }();
    // The engine's monotonic clock for the spacing of photos and webcam switches: tests move it.
    qint64 clockMs = 1'000'000;
    // Routes the host's server tries before the session routes (set before SetUp), for a host that
    // answers some requests otherwise.
    std::function<void(Router&)> routesFirst;
    QTemporaryDir captures;
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    GStreamerCaptureEngine captureEngine;
    GatedCaptureEngine camera{captureEngine};
    TestTransfers transfers;
    NetworkLogNotifier networkLog;
    PeerCertificatePins pins;
    std::unique_ptr<PeerHttpClients> clients;
    std::unique_ptr<TestHostSessionContext> context;
    std::unique_ptr<WebcamSessionNotifier> engine_;
    std::unique_ptr<SessionRoutes> routes;
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<TestController> controller;
};
