#pragma once

#include "session/media/MediaDevices.h"
#include "session/webrtc/PeerConnection.h"
#include "support/TestSupport.h"

#include <functional>
#include <memory>

// A synthetic 1280 × 720 camera that one connection sends, as a host sends its preview; `negotiate`
// joins it to a receiving connection on loopback, the receiver offering as a controller does.
class LoopbackPreview {
public:
    explicit LoopbackPreview(PreviewCodec codec = PreviewCodec::h264)
        : codec(codec) {
        MediaDevices::setSyntheticCameraCount(1);
        stream = awaitTask(MediaDevices::getUserMedia({QStringLiteral("synthetic-1"), 1280, 720, 30, true}));
        track = stream->videoTracks().front();
    }
    ~LoopbackPreview() {
        sender.close();
        receiver.close();
        stream->dispose();
    }

    // The sender alone, without a peer: its encoder runs on the camera's frames.
    void sendWithoutPeer() { sender.addSendTrack(track, codec, 96); }

    // Offer, answer and candidates; `beforeAnswer` runs once the sender has its track. Returns once the
    // receiver decodes frames (false when none come).
    bool negotiate(const std::function<void()>& beforeAnswer = {}) {
        sender.useLoopbackOnly();
        receiver.useLoopbackOnly();
        receiver.addReceiveTransceiver(codec);
        QObject::connect(&receiver, &PeerConnection::iceCandidate, &sender, &PeerConnection::addIceCandidate);
        QObject::connect(&sender, &PeerConnection::iceCandidate, &receiver, &PeerConnection::addIceCandidate);
        const QString offer = awaitTask(receiver.createOffer());
        awaitTask(receiver.setLocalDescription(QStringLiteral("offer"), offer));
        awaitTask(sender.setRemoteDescription(QStringLiteral("offer"), offer));
        const int payloadType = PeerConnection::payloadTypeFor(offer, codec).value_or(96);
        sender.addSendTrack(
            track, codec, payloadType,
            PeerConnection::profileLevelIdFor(offer, payloadType).value_or(QStringLiteral("42e01f")));
        if (beforeAnswer)
            beforeAnswer();
        answer = awaitTask(sender.createAnswer());
        awaitTask(sender.setLocalDescription(QStringLiteral("answer"), answer));
        awaitTask(receiver.setRemoteDescription(QStringLiteral("answer"), answer));
        return waitUntil([this] { return receiver.framesDecoded() > 0; }, 30000);
    }

    PreviewCodec codec;
    std::shared_ptr<MediaStream> stream;
    std::shared_ptr<CameraTrack> track;
    PeerConnection sender;
    PeerConnection receiver;
    QString answer;
};
