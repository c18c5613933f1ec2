#pragma once

#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/Container.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/host/WebcamSessionNotifier.h"

// The capture engine, shared by every camera service of this installation.
extern const Provider<GStreamerCaptureEngine> captureEngineProvider;
// The transfer leases with the sender and receiver jobs; the session engine uses it as its transfer layer.
extern const Provider<ArtifactTransferNotifier> artifactTransferProvider;
// The one webcam session engine, joined to the settings, the paired devices, the peer clients, the
// network log, the keep-awake reasons and the scans.
extern const Provider<WebcamSessionNotifier> webcamSessionProvider;
