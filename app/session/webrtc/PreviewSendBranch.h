#pragma once

#include "core/WebcamPreviewCodec.h"
#include "session/media/CameraTrack.h"
#include "session/webrtc/FrameSchedule.h"
#include "session/webrtc/RtpSendParameters.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <gst/gst.h>
#include <memory>

// The sending half of a peer connection: a camera track's preview frames, stamped as they arrive,
// converted and encoded with zero-latency settings (x264 in constrained baseline, or VP8) and
// payloaded with the payload type the remote offer chose. Its bin's "src" pad goes to webrtcbin. The
// encoder's input lets frames through or holds them back, and at most as many a second as the
// sender's encoding allows.
class PreviewSendBranch {
public:
    // For H.264 the payloader announces `profileLevelId`, the offer's, as the sender's profile.
    PreviewSendBranch(WebcamPreviewCodec codec, int payloadType, const QString& profileLevelId);
    ~PreviewSendBranch();
    PreviewSendBranch(const PreviewSendBranch&) = delete;
    PreviewSendBranch& operator=(const PreviewSendBranch&) = delete;

    // The branch's bin, for the connection's pipeline to take.
    GstElement* bin() const { return bin_; }

    // Encodes this track's frames from now on, in place of the previous one's.
    void feedFrom(const std::shared_ptr<CameraTrack>& track);
    // Takes no more frames from the track.
    void stopFeeding();

    // maxBitrate becomes the encoder's target rate (3 Mbit/s without one), maxFramerate lets at most
    // that many frames a second in, active lets frames in or holds them back.
    void apply(const RtpEncodingParameters& encoding);

    qint64 framesEncoded() const { return framesEncoded_.load(); }
    // The encoder's side of the sender's statistics: frameWidth and frameHeight of its input,
    // targetBitrate and encoderImplementation.
    void addEncoderFacts(QVariantMap& values) const;

private:
    static GstPadProbeReturn admitFrame(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn countEncoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void pushFrame(const SampleRef& sample);

    WebcamPreviewCodec codec_;
    GstElement* bin_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* encoder_ = nullptr;
    std::weak_ptr<CameraTrack> track_;
    int consumer_ = 0;
    // The encoder's input: whether frames pass at all, and at most one per interval (0: no limit).
    std::atomic<bool> sending_{true};
    std::atomic<qint64> frameIntervalNs_{0};
    FrameSchedule schedule_; // streaming thread only
    std::atomic<qint64> framesEncoded_{0};
};
