#pragma once

#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/client/PeerHttpClients.h"
#include "net/guards/RequestGuards.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/host/WebcamSessionNotifier.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

// The rest of an installation as a session engine under test sees it: captures in `captureFolder`, no
// default camera, and the keep-awake reasons and quick scans recorded instead of acted on. Header-only,
// so that the test server program can use it too.
class TestHostSessionContext : public HostSessionContext {
public:
    TestHostSessionContext(QString fingerprint, QString captureFolder)
        : fingerprint_(std::move(fingerprint))
        , captureFolder_(std::move(captureFolder)) {}

    QString ownFingerprint() const override { return fingerprint_; }
    std::optional<QString> defaultWebcamId() const override { return defaultWebcam; }
    QString captureFolder() const override { return captureFolder_; }
    void setKeepAwakeReason(const QString& reason, bool active) override {
        if (active)
            keepAwake.insert(reason);
        else
            keepAwake.remove(reason);
    }
    QCoro::Task<void> quickScan(bool force) override {
        quickScans.append(force);
        co_return;
    }

    std::optional<QString> defaultWebcam;
    QSet<QString> keepAwake;
    QList<bool> quickScans;

private:
    QString fingerprint_;
    QString captureFolder_;
};

// A desktop installation's session engine made of real parts, for the server that carries its routes.
struct TestSessionEngine {
    TestSessionEngine(FavoriteDevicesNotifier& favorites, const QSslCertificate& certificate,
                      const QSslKey& key, HostSessionLimits limits = {},
                      QString captureFolder = QDir::temp().filePath(QStringLiteral("vistaro-test-captures")))
        : context(certificateFingerprint(certificate), std::move(captureFolder))
        , clients(pins, certificate, key)
        , transfers(
              {.progress = transferProgress,
               .networkLog = &networkLog,
               .setKeepAwakeReason = [this](const QString& reason,
                                            bool active) { context.setKeepAwakeReason(reason, active); }})
        , engine({.context = context,
                  .device = thisPlatformDeviceInfo(),
                  .captureEngine = captureEngine,
                  .favorites = favorites,
                  .sessionClient = clients.sessionClient,
                  .pins = pins,
                  .transfers = transfers,
                  .networkLog = networkLog,
                  .limits = limits}) {}

    TestHostSessionContext context;
    GStreamerCaptureEngine captureEngine;
    PeerCertificatePins pins;
    PeerHttpClients clients;
    NetworkLogNotifier networkLog;
    TransferProgressNotifier transferProgress;
    ArtifactTransferNotifier transfers;
    WebcamSessionNotifier engine;
};
