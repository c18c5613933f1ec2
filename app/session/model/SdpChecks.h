#pragma once

#include "core/WebcamPreviewCodec.h"

#include <QJsonValue>
#include <QString>

// The checks every offer and answer of a preview passes, on both sides.

// The SDP text when it is a Unicode text (no lone surrogates) of at most 262,144 UTF-8 bytes that starts with
// "v=0", has a video section and no audio section, and carries a fingerprint and an ICE user fragment; else
// "Invalid SDP". An offer must offer "a=setup:actpass", an answer must carry a setup attribute; else "Invalid
// SDP setup".
QString checkSdp(const QJsonValue& sdp, bool asOffer);

// Passes when the SDP has exactly one video section, it is active, and every payload it lists has an
// rtpmap line naming the wanted codec (or a repair or redundancy format beside it). The payloads are
// logged on "WebcamCodec" under the label: at WARNING when refused, at INFO when capture profiling is
// on. A refusal throws ApiError 422 "preview-codec-mismatch".
void checkSdpCodec(const QString& sdp, WebcamPreviewCodec codec, const QString& label);
