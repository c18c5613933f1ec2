#pragma once

#include "core/WebcamPreviewCodec.h"
#include "session/media/CameraTrack.h"
#include "session/media/MediaPipeline.h"
#include "session/media/VideoRenderer.h"
#include "session/webrtc/PreviewSendBranch.h"
#include "session/webrtc/RtcStatsEntry.h"
#include "session/webrtc/RtpSendParameters.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <gst/gst.h>
#include <map>
#include <memory>
#include <optional>

// The preview codecs a connection can carry.
using PreviewCodec = WebcamPreviewCodec;

// One codec a connection can send or receive: its MIME type and fmtp line.
struct CodecCapability {
    QString mimeType;    // "video/H264", "video/VP8"
    QString sdpFmtpLine; // parameters separated by ";", empty when none
    bool operator==(const CodecCapability&) const = default;
};

// The two limits of the sender's encoding that most callers set, in short.
struct SenderParameters {
    int maxBitrate = 3'000'000; // bits per second
    int maxFramerate = 30;
};

// A track that the remote side sends, as its description announces it: its kind ("video", "audio" or
// "unknown"), its id, and the ids of the streams it belongs to (none when the description names no
// stream for it).
struct RemoteTrack {
    QString kind;
    QString id;
    QStringList streamIds;
};

// One transceiver of a connection, as it stands: its media id once negotiated and its sender's id.
struct RtcTransceiverInfo {
    QString mid;
    QString senderId;
};

// A WebRTC peer connection on webrtcbin and libnice, without STUN or TURN: local candidates only.
// A sender adds a camera track (its live preview is encoded with zero-latency settings); a receiver
// adds a receive-only transceiver, is told of each remote track as it arrives, and hands the decoded
// frames of the video track it shows to its renderer. Offers, answers and candidates travel as SDP
// text and candidate lines.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    explicit PeerConnection(QObject* parent = nullptr);
    ~PeerConnection() override;

    // Gathers host candidates on 127.0.0.1 only (libnice skips loopback by itself); for tests and
    // benchmarks on one machine. Call before any description is set.
    void useLoopbackOnly();

    // Receive side: one receive-only video transceiver offering the codecs in order of preference
    // (payload types from 96 on); with a codec alone, its usual entry (H.264 42e01f, or VP8).
    void addReceiveTransceiver(PreviewCodec codec);
    void addReceiveTransceiver(const QList<CodecCapability>& codecs);

    // The video codecs this side can encode and decode (H.264 with packetization mode 1 in
    // constrained baseline, baseline, main and high at levels 3.1 and 4.0; VP8).
    static QList<CodecCapability> videoSenderCapabilities();
    static QList<CodecCapability> videoReceiverCapabilities();
    // Orders and limits the codecs of every video transceiver (their next offer or answer).
    void setCodecPreferences(const QList<CodecCapability>& codecs);
    // The transceivers in their order; an index below is a position in this list.
    QList<RtcTransceiverInfo> transceivers() const;
    // Orders and limits the codecs of one transceiver. A sending transceiver keeps the payload type
    // its stream already carries, so its preferences name no payload types; they must include the
    // codec and profile that the sender announces, or the answer fails.
    void setCodecPreferences(int transceiverIndex, const QList<CodecCapability>& codecs);
    QList<CodecCapability> codecPreferences(int transceiverIndex) const;
    VideoRenderer& renderer() { return renderer_; }
    // From now on the renderer shows the decoded frames of the remote video track `trackId` of the
    // stream `streamId`, and of no other track, and reports its first frame again. Throws
    // std::invalid_argument when no such video track has arrived.
    void showRemoteTrack(const QString& streamId, const QString& trackId);

    // Send side: encodes the track's preview with `payloadType`, which must be the one the remote
    // offer chose for the codec (see payloadTypeFor), and for H.264 announces the offer's
    // profile-level-id for it (see profileLevelIdFor). The transceiver becomes send-only.
    void addSendTrack(const std::shared_ptr<CameraTrack>& track, PreviewCodec codec, int payloadType,
                      const QString& profileLevelId = QStringLiteral("42e01f"));
    // Feeds the sender from another camera without renegotiation.
    void replaceTrack(const std::shared_ptr<CameraTrack>& track);
    // The sender's id, the same as its transceiver reports; empty before addSendTrack.
    QString senderId() const;

    // The sender's parameters: one encoding once there is a sender, none before.
    RtpSendParameters getParameters() const;
    // Applies the parameters to the running encoder, without renegotiation: maxBitrate becomes the
    // encoder's target rate, maxFramerate lets at most that many frames a second into it, active lets
    // frames in or holds them back, and the network priority (else the priority) marks the packets
    // (DSCP). The degradation preference is only kept: this encoder never scales or skips by itself.
    // False, with nothing changed, without a sender or when the parameters ask for what it cannot
    // do: another number of encodings or another rid, a rate that is not positive, a minimum rate,
    // scaling, temporal layers or a scalability mode.
    bool setParameters(const RtpSendParameters& parameters);
    // Sets maxBitrate and maxFramerate alone; before addSendTrack they wait for the sender.
    void setSenderParameters(SenderParameters parameters);
    SenderParameters senderParameters() const;

    // The first payload type that an SDP's video section offers for the codec (H.264 with
    // packetization-mode 1 and a constrained-baseline profile preferred), or none.
    static std::optional<int> payloadTypeFor(const QString& sdp, PreviewCodec codec);
    // The profile-level-id that an SDP gives for a payload type, or none.
    static std::optional<QString> profileLevelIdFor(const QString& sdp, int payloadType);

    QCoro::Task<QString> createOffer();
    // Waits for the sender's first encoded frame when there is a sender (webrtcbin answers only then).
    QCoro::Task<QString> createAnswer();
    QCoro::Task<void> setLocalDescription(QString type, QString sdp);
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp);
    void addIceCandidate(int sdpMLineIndex, const QString& candidate);

    // "new", "connecting", "connected", "disconnected", "failed" or "closed".
    QString connectionState() const { return connectionState_; }
    // "new", "checking", "connected", "completed", "failed", "disconnected" or "closed".
    QString iceConnectionState() const { return iceConnectionState_; }

    // webrtcbin's report with WebRTC's names; the sender's "outbound-rtp" entry adds framesEncoded,
    // frameWidth, frameHeight, targetBitrate and encoderImplementation, and the receiver's
    // "inbound-rtp" entry framesDecoded.
    QCoro::Task<QList<RtcStatsEntry>> getStats();
    qint64 framesEncoded() const { return sendBranch_ ? sendBranch_->framesEncoded() : 0; }
    qint64 framesDecoded() const { return framesDecoded_.load(); }

    void close();

Q_SIGNALS:
    void iceCandidate(int sdpMLineIndex, const QString& candidate);
    // Each track that the remote side sends, once its media arrives. A video track is decoded, and
    // shown once chosen (showRemoteTrack); any other is received and dropped.
    void remoteTrack(const RemoteTrack& track);
    void connectionStateChanged(const QString& state);
    void failed(const QString& message);

private:
    void expectKeepaliveAnswers();
    static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer self);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer self);
    static void onStateNotify(GstElement* webrtc, GParamSpec* property, gpointer self);
    static GstPadProbeReturn countDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    QCoro::Task<GstStructure*> runPromise(const char* signal, GstStructure* options);
    // Asks webrtcbin for an offer or an answer (`signal`), read from the reply's `field`.
    QCoro::Task<QString> createDescription(const char* signal, const char* field, const char* failure);
    QCoro::Task<void> setDescription(const char* signal, QString type, QString sdp);
    // Streaming thread: decodes a received video pad for the renderer under `number`, or drops the
    // media of any other pad.
    void linkReceivedVideo(GstPad* pad, const char* encoding, int number);
    void drainReceived(GstPad* pad);
    // The track that a received pad carries, from the remote description's section `mline`.
    RemoteTrack describeRemoteTrack(const QString& kind, guint mline, const QString& padName) const;
    void applyParameters();

    std::unique_ptr<MediaPipeline> pipeline_;
    GstElement* webrtc_ = nullptr;
    std::unique_ptr<PreviewSendBranch> sendBranch_;
    struct _GstWebRTCRTPSender* sender_ = nullptr; // its transceiver's sender, once there is one
    // The sender's one encoding, also before there is a sender.
    RtpSendParameters parameters_;
    VideoRenderer renderer_;
    QString connectionState_ = QStringLiteral("new");
    QString iceConnectionState_ = QStringLiteral("new");
    std::atomic<qint64> framesDecoded_{0};
    // The received video tracks by id, each with the number its decoder's frames carry, and the
    // number of the one the renderer shows (0: none).
    struct ReceivedTrack {
        int number = 0;
        QStringList streamIds;
    };
    std::map<QString, ReceivedTrack> receivedVideo_;
    std::atomic<int> receivedPads_{0};
    std::atomic<int> shownTrack_{0};
    bool closed_ = false;
};
