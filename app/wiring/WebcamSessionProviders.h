#pragma once

#include "captures/transfer/ArtifactTransferLayer.h"
#include "core/Container.h"
#include "session/capture/CaptureEngineChannel.h"
#include "session/host/WebcamSessionNotifier.h"

// The capture engine's channel, shared by every camera service of this installation.
extern const Provider<CaptureEngineChannel> captureEngineChannelProvider;
// The transfer layer as the session engine uses it.
extern const Provider<ArtifactTransferLayer> artifactTransferProvider;
// The one webcam session engine, joined to the settings, the paired devices, the peer clients, the
// network log, the keep-awake reasons and the scans.
extern const Provider<WebcamSessionNotifier> webcamSessionProvider;
