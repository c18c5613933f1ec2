#pragma once

// The preview benchmarks' shared pieces: a live test picture whose frames carry their number as a bar
// code in the top rows, the reading of that number back where the picture is shown (to match a shown
// frame to the moment it was made), and the loopback peer connections that carry it.
#include "session/media/CameraTrack.h"
#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QVideoFrame>
#include <cstring>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <map>
#include <mutex>

namespace stamped {

constexpr int kBits = 16;
constexpr int kCell = 32; // pixels per bit, 32 rows high

inline std::mutex sentMutex;
inline std::map<int, qint64> sentAtNs; // frame code → clock when stamped
inline QElapsedTimer clockSince;

inline GstPadProbeReturn stamp(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    static int next = 0;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    gst_video_info_from_caps(&video, caps);
    gst_caps_unref(caps);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    const int code = next++ & 0xFFFF;
    auto* luma = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int row = 0; row < kCell; ++row)
        for (int bit = 0; bit < kBits; ++bit)
            std::memset(luma + row * stride + bit * kCell, (code >> bit) & 1 ? 235 : 16, kCell);
    gst_video_frame_unmap(&frame);
    std::lock_guard lock(sentMutex);
    sentAtNs[code] = clockSince.nsecsElapsed();
    return GST_PAD_PROBE_OK;
}

inline int readCode(const QVideoFrame& shown) {
    QVideoFrame frame(shown);
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    const uchar* luma = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    int code = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (luma[(kCell / 2) * stride + bit * kCell + kCell / 2] > 128)
            code |= 1 << bit;
    frame.unmap();
    return code;
}

// 1280 × 720 at 30 fps, stamped.
inline GstElement* stampedSource() {
    GstElement* bin =
        gst_parse_bin_from_description("videotestsrc is-live=true pattern=ball ! "
                                       "video/x-raw,format=I420,width=1280,height=720,framerate=30/1 ! "
                                       "identity name=out",
                                       FALSE, nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstPad* pad = gst_element_get_static_pad(out, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stamp, nullptr, nullptr);
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    gst_object_unref(out);
    return bin;
}

// Joins a receive-only peer connection to a send-only one carrying the track (H.264, 2.5 Mbit/s at
// 30 fps) on loopback and negotiates them.
inline void connectLoopbackPreview(PeerConnection& sender, PeerConnection& receiver,
                                   const std::shared_ptr<CameraTrack>& track) {
    const auto run = [](auto task) { return QCoro::waitFor(std::move(task)); };
    receiver.useLoopbackOnly();
    sender.useLoopbackOnly();
    receiver.addReceiveTransceiver(PreviewCodec::h264);
    QObject::connect(&receiver, &PeerConnection::remoteTrack, &receiver,
                     [&receiver](const RemoteTrack& video) {
                         receiver.showRemoteTrack(video.streamIds.value(0), video.id);
                     });
    QObject::connect(&receiver, &PeerConnection::iceCandidate, &sender, &PeerConnection::addIceCandidate);
    QObject::connect(&sender, &PeerConnection::iceCandidate, &receiver, &PeerConnection::addIceCandidate);
    const QString offer = run(receiver.createOffer());
    run(receiver.setLocalDescription(QStringLiteral("offer"), offer));
    run(sender.setRemoteDescription(QStringLiteral("offer"), offer));
    const int payload = PeerConnection::payloadTypeFor(offer, PreviewCodec::h264).value_or(96);
    sender.addSendTrack(track, PreviewCodec::h264, payload,
                        PeerConnection::profileLevelIdFor(offer, payload).value_or(QStringLiteral("42e01f")));
    sender.setSenderParameters({2'500'000, 30});
    const QString answer = run(sender.createAnswer());
    run(sender.setLocalDescription(QStringLiteral("answer"), answer));
    run(receiver.setRemoteDescription(QStringLiteral("answer"), answer));
}

} // namespace stamped
