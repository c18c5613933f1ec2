// The remote video of a controller's session: which track the renderer shows, and what it reports.
#include "session/controller/RemoteTrackAttachment.h"

#include "core/log/PreviewTrace.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/webrtc/CapturedLog.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <gtest/gtest.h>
#include <nice/agent.h>

namespace {

// The tests compare whole captured lines, so level, prefix and wording must match the logged text
// exactly.
const QString kNoStream = QStringLiteral(
    "WARNING [WebRTC][controller] Video track has no associated MediaStream; renderer was not attached");
const QString kRefused =
    QStringLiteral("WARNING [WebRTC][controller] Renderer attachment failed (std::invalid_argument)");

// A peer that sends a test picture and a test tone, as a host that sends more than the session asks
// for would: its own webrtcbin offers both, and the connection under test answers.
class PictureAndToneSender {
public:
    PictureAndToneSender() {
        // GStreamer has to be initialised before gst_parse_launch can build anything.
        MediaPipeline::ensureInitialised();
        // Both branches end in "send.", which links each to a sink pad of its own on the
        // webrtcbin. The live sources keep producing at their own pace, and the 320 pixel width is
        // what the test later looks for in the renderer.
        pipeline_ =
            gst_parse_launch("webrtcbin name=send bundle-policy=max-bundle "
                             "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1 ! "
                             "vp8enc deadline=1 ! "
                             "rtpvp8pay ! application/x-rtp,media=video,encoding-name=VP8,payload=96 ! send. "
                             "audiotestsrc is-live=true ! audioconvert ! opusenc ! rtpopuspay ! "
                             "application/x-rtp,media=audio,encoding-name=OPUS,payload=97 ! send.",
                             nullptr);
        webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "send");
        GstObject* ice = nullptr;
        g_object_get(webrtc_, "ice-agent", &ice, nullptr);
        NiceAgent* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        // Giving the ICE agent an address of its own keeps it from gathering candidates on the
        // machine's other interfaces. This has to happen before the pipeline plays and negotiation
        // starts.
        NiceAddress loopback;
        nice_address_init(&loopback);
        nice_address_set_from_string(&loopback, "127.0.0.1");
        nice_agent_add_local_address(agent, &loopback);
        // g_object_get hands out a reference to each object, so both are released once the address
        // is set.
        g_object_unref(agent);
        gst_object_unref(ice);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~PictureAndToneSender() {
        // An element must be in the NULL state before its last reference goes. Stopping first also
        // ends the callbacks that use the receiver's raw pointer, so the receiver has to outlive
        // this object.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(webrtc_);
        gst_object_unref(pipeline_);
    }

    // Joins it to `receiver` on loopback; true once the offer and the answer are applied.
    bool connect(PeerConnection& receiver) {
        receiver.useLoopbackOnly();
        // Candidates are wired up in both directions before any description is applied, because
        // gathering starts with the local description and early candidates would otherwise be
        // lost.
        g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&PictureAndToneSender::onCandidate),
                         &receiver);
        QObject::connect(&receiver, &PeerConnection::iceCandidate,
                         [this](int mline, const QString& candidate) {
                             g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mline),
                                                   candidate.toUtf8().constData());
                         });
        // The offer names each track's source once its media flows; before, it names none.
        if (!waitUntil([this] { return sinksHaveCaps(); }, 10000))
            return false;
        GstWebRTCSessionDescription* offer = describe("create-offer", "offer");
        if (!offer)
            return false;
        // The offer is applied to the sender first and then handed over as text, so both sides
        // work from the same description.
        apply("set-local-description", offer);
        gchar* text = gst_sdp_message_as_text(offer->sdp);
        const QString offerSdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(offer);
        // The order is fixed by the negotiation: the receiver can create an answer only once it
        // knows the offer, and it applies that answer locally before the sender gets it.
        awaitTask(receiver.setRemoteDescription(QStringLiteral("offer"), offerSdp));
        const QString answerSdp = awaitTask(receiver.createAnswer());
        awaitTask(receiver.setLocalDescription(QStringLiteral("answer"), answerSdp));
        GstSDPMessage* message = nullptr;
        gst_sdp_message_new_from_text(answerSdp.toUtf8().constData(), &message);
        // The description takes over the parsed message, so freeing the answer below frees both.
        GstWebRTCSessionDescription* answer =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        apply("set-remote-description", answer);
        gst_webrtc_session_description_free(answer);
        return true;
    }

private:
    // True once there are exactly two sink pads, one for the picture and one for the tone, and
    // both have caps. The count is needed because with no pads at all the flag would stay true.
    bool sinksHaveCaps() const {
        bool all = true;
        int count = 0;
        GstIterator* pads = gst_element_iterate_sink_pads(webrtc_);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            all = all && gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item)));
            ++count;
            // Each step puts a reference to a pad into the value; the reset drops it before the
            // next one is fetched.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
        return all && count == 2;
    }
    static void onCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
        auto* receiver = static_cast<PeerConnection*>(data);
        receiver->addIceCandidate(int(mline), QString::fromUtf8(candidate));
    }
    // Asks webrtcbin for a description and blocks until the promise is answered. The result is a
    // copy taken out of the reply, so it survives the release of the promise and belongs to the
    // caller; it is null when the reply lacks the field.
    GstWebRTCSessionDescription* describe(const char* signal, const char* field) {
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(webrtc_, signal, nullptr, promise);
        gst_promise_wait(promise);
        GstWebRTCSessionDescription* description = nullptr;
        if (const GstStructure* reply = gst_promise_get_reply(promise))
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_promise_unref(promise);
        return description;
    }
    // Waiting on the promise makes the step synchronous, so the next one starts only after
    // webrtcbin has dealt with this one. The description stays with the caller, who frees it.
    void apply(const char* signal, GstWebRTCSessionDescription* description) {
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(webrtc_, signal, description, promise);
        gst_promise_wait(promise);
        gst_promise_unref(promise);
    }

    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

// A runtime with a connection of its own and a trace whose events are kept.
struct Viewed {
    Viewed() {
        runtime.peerConnection = std::make_shared<PeerConnection>();
        runtime.trace = std::make_shared<PreviewTrace>(
            QStringLiteral("s1"), QStringLiteral("controller"), std::nullopt,
            [this](const QString& event, const TraceFields& fields) {
                // An event is kept as its name, a space and its reason, as in "interrupted
                // track-replaced". Without a reason the space remains, which is why a test expects
                // "started ".
                events.append(event + u' ' + traceField(fields, u"reason").toString());
            },
            nullptr);
    }
    // Closes the connection while the runtime and the event list both still exist.
    ~Viewed() { runtime.peerConnection->close(); }

    ControllerPreviewRuntime runtime;
    QStringList events;
};

// Describes a track without any media behind it. The connection has not received such a track, so
// the renderer cannot really attach it; the tests use it for the bookkeeping around the
// attachment.
RemoteTrack video(const QString& id, const QStringList& streams = {QStringLiteral("stream")}) {
    return {QStringLiteral("video"), id, streams};
}

TEST(RemoteTrackAttachmentTest, ATrackThatIsNotVideoIsLeftWithItsWarningAndTheVideoIsShown) {
    CapturedLog log("WebcamSession");
    Viewed viewed;
    ControllerPreviewRuntime& runtime = viewed.runtime;
    QList<RemoteTrack> arrived;
    // The handler is connected before the negotiation, which is what announces the tracks.
    QObject::connect(runtime.peerConnection.get(), &PeerConnection::remoteTrack,
                     [&](const RemoteTrack& track) {
                         arrived.append(track);
                         onRemoteTrack(runtime, track);
                     });
    // Declared after the receiving side so that it is destroyed first, while the connection its
    // callbacks point to still exists.
    PictureAndToneSender sender;
    ASSERT_TRUE(sender.connect(*runtime.peerConnection));
    // Waiting for a frame alone would not do: the audio track may arrive after the video, and its
    // warning is checked next.
    ASSERT_TRUE(waitUntil(
        [&] { return arrived.size() == 2 && runtime.peerConnection->renderer().framesRendered() > 0; },
        30000))
        << arrived.size() << " tracks: " << log.lines().join(u'\n').toStdString();

    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("WARNING [WebRTC][controller] Remote audio track ignored; only video is shown")))
        << log.lines().join(u'\n').toStdString();
    const auto shown = std::find_if(arrived.begin(), arrived.end(),
                                    [](const RemoteTrack& track) { return track.kind == u"video"; });
    ASSERT_NE(shown, arrived.end());
    // A track with a stream ID takes the path to the renderer; the next test covers one that has
    // none.
    EXPECT_FALSE(shown->streamIds.isEmpty());
    EXPECT_TRUE(runtime.trackSeen);
    EXPECT_EQ(runtime.attachedTrackId, shown->id);
    // Only the video reached the renderer: its frames have the picture's size.
    EXPECT_EQ(runtime.peerConnection->renderer().videoWidth(), 320);
    EXPECT_FALSE(log.lines().contains(kRefused));
}

TEST(RemoteTrackAttachmentTest, AVideoTrackWithoutAStreamIsNotAttached) {
    CapturedLog log("WebcamSession");
    Viewed viewed;
    onRemoteTrack(viewed.runtime, video(QStringLiteral("t1"), {}));
    EXPECT_TRUE(viewed.runtime.trackSeen);
    EXPECT_FALSE(viewed.runtime.attachedTrackId);
    // The whole log is compared, so the missing stream gives one warning and no attempt at the
    // renderer adds a second.
    EXPECT_EQ(log.lines(), QStringList{kNoStream});
}

TEST(RemoteTrackAttachmentTest, AnotherVideoTrackInterruptsThePreviewAndAwaitsANewFirstFrame) {
    CapturedLog log("WebcamSession");
    Viewed viewed;
    ControllerPreviewRuntime& runtime = viewed.runtime;
    attachRemoteStream(runtime, QStringLiteral("stream"), video(QStringLiteral("t1")));
    // The preview is marked as started and the frame fields are filled by hand, which gives the
    // replacement something to interrupt and to reset without any real media.
    runtime.trace->markPreviewStarted();
    runtime.firstFrame = true;
    runtime.frameWidth = 320;
    runtime.frameHeight = 240;
    // The same track again changes nothing.
    attachRemoteStream(runtime, QStringLiteral("stream"), video(QStringLiteral("t1")));
    EXPECT_TRUE(runtime.firstFrame);
    EXPECT_FALSE(runtime.trace->interrupted());

    attachRemoteStream(runtime, QStringLiteral("stream"), video(QStringLiteral("t2")));
    // The new track ID is recorded although the connection does not know the track; the comparison
    // with the next track depends on this ID and not on a successful attachment.
    EXPECT_EQ(runtime.attachedTrackId, QStringLiteral("t2"));
    EXPECT_TRUE(runtime.trace->interrupted());
    EXPECT_EQ(viewed.events.last(), QStringLiteral("interrupted track-replaced"));
    EXPECT_FALSE(runtime.firstFrame);
    EXPECT_FALSE(runtime.pendingFirstFrame);
    // The size of the old track must not linger, or the new track would appear to have a picture
    // before its first frame.
    EXPECT_EQ(runtime.frameWidth, 0);
    EXPECT_EQ(runtime.frameHeight, 0);
}

TEST(RemoteTrackAttachmentTest, ARendererThatRefusesTheTrackIsLoggedAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        bool closed;
        QStringList expected;
    };
    // Both cases attach the same unknown track. While the session is open the refusal is logged as
    // a warning; once the runtime is closed nothing is logged.
    const Case cases[] = {
        {"a track the connection never received", false, {kRefused}},
        {"the same after the session was torn down", true, {}},
    };
    for (const Case& c : cases) {
        // The log and the runtime are created anew for each case, so lines from the first cannot
        // show up in the second.
        CapturedLog log("WebcamSession");
        Viewed viewed;
        viewed.runtime.closed = c.closed;
        attachRemoteStream(viewed.runtime, QStringLiteral("stream"), video(QStringLiteral("unknown")));
        EXPECT_EQ(log.lines(), c.expected) << c.name;
    }
}

// An I420 frame of the size, as a decoder hands it on.
SampleRef frameOf(int width, int height) {
    // I420 takes one and a half bytes per pixel: a full plane of brightness and two quarter-size
    // colour planes. A 320x240 frame thus needs 115200 bytes. The formula leaves no room for row
    // padding, which fits widths divisible by 8 with even heights, as used here. The content is
    // left unset, since only the size matters.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(width * height * 3 / 2), nullptr);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                        width, "height", G_TYPE_INT, height, nullptr);
    SampleRef sample = adoptSample(gst_sample_new(buffer, caps, nullptr, nullptr));
    // The sample holds its own references to the buffer and the caps, so the local ones are
    // released.
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

TEST(RemoteTrackAttachmentTest, TheRenderersFirstFrameAndNewSizesReachTheFrameHandler) {
    MediaPipeline::ensureInitialised();
    Viewed viewed;
    ControllerPreviewRuntime& runtime = viewed.runtime;
    VideoRenderer& renderer = runtime.peerConnection->renderer();
    int firstFrames = 0;
    int resizes = 0;
    // The first-frame signal and the resize signal call the same handler and differ in its second
    // argument. The very first frame raises both signals.
    QObject::connect(&renderer, &VideoRenderer::firstFrameRendered, [&] {
        ++firstFrames;
        onRenderedFrame(runtime, true, true);
    });
    QObject::connect(&renderer, &VideoRenderer::resized, [&] {
        ++resizes;
        onRenderedFrame(runtime, false, true);
    });
    const auto show = [&](int width, int height) {
        // The count is read before the push, because rendering happens later and a frame drawn in
        // between would otherwise be missed.
        const qint64 before = renderer.framesRendered();
        renderer.pushSample(frameOf(width, height));
        return waitUntil([&] { return renderer.framesRendered() > before; });
    };

    ASSERT_TRUE(show(320, 240));
    // A second frame of the same size must raise neither signal, so both counters stay at 1.
    ASSERT_TRUE(show(320, 240));
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(resizes, 1);
    EXPECT_TRUE(runtime.firstFrame);
    EXPECT_EQ(viewed.events, QStringList{QStringLiteral("started ")});

    ASSERT_TRUE(show(640, 360));
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(runtime.frameWidth, 640);
    EXPECT_EQ(runtime.frameHeight, 360);
    // A new size updates the frame fields but does not start the preview again, so "started "
    // remains the only event.
    EXPECT_EQ(viewed.events.size(), 1);

    // A new source reports its first frame and its size again.
    renderer.restart();
    ASSERT_TRUE(show(640, 360));
    // The size is still 640x360, so without the restart this frame would have raised no signal;
    // with it the counters go from 1 to 2 and from 2 to 3.
    EXPECT_EQ(firstFrames, 2);
    EXPECT_EQ(resizes, 3);
}

} // namespace
