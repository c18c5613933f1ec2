/*
 * Wraps GStreamer's webrtcbin as a peer connection for preview video. Requests that webrtcbin
 * answers through a promise become coroutines: the reply is copied where it arrives and awaited on
 * the application's thread. Signals come on GStreamer's threads and are queued to this object
 * before they change its plain state; what streaming threads share directly is atomic. A sender
 * adds its track before createAnswer, which waits for an encoded frame. A receiver gets a decoder
 * for each video pad, and the renderer sees just the track that showRemoteTrack chose. close ends
 * the streaming before the members go.
 */
#include "session/webrtc/PeerConnection.h"

#include "core/ConsoleLog.h"
#include "core/async/Completion.h"
#include "session/Loggers.h"
#include "session/webrtc/GstEnumNick.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <chrono>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#include <stdexcept>

namespace {
// RTP caps for codecs in order of preference: with payload types from 96 on for a transceiver that
// offers, without for one whose stream already carries its payload type.
GstCaps* rtpCaps(const QList<CodecCapability>& codecs, bool withPayloadTypes = true) {
    // One structure for each codec, so the order of the list becomes the order of preference.
    // Payload types go by position: the first codec gets 96, the second 97.
    GstCaps* caps = gst_caps_new_empty();
    int payload = 96;
    for (const auto& codec : codecs) {
        const QString encoding = codec.mimeType.section(QLatin1Char('/'), 1).toUpper();
        GstStructure* structure = gst_structure_new(
            "application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
            encoding.toUtf8().constData(), "clock-rate", G_TYPE_INT, 90000, nullptr);
        if (withPayloadTypes)
            gst_structure_set(structure, "payload", G_TYPE_INT, payload++, nullptr);
        for (const QString& part : codec.sdpFmtpLine.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The value is everything after the first equals sign, so one that contains such signs
            // itself, as base64 padding does, stays whole. A part without a value is left out.
            const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
            const QString value = part.section(QLatin1Char('='), 1).trimmed();
            if (!key.isEmpty() && !value.isEmpty())
                gst_structure_set(structure, key.toUtf8().constData(), G_TYPE_STRING,
                                  value.toUtf8().constData(), nullptr);
        }
        gst_caps_append_structure(caps, structure);
    }
    return caps;
}

// The codecs that RTP caps stand for: the media and encoding name make the MIME type, the other
// text fields the fmtp line.
QList<CodecCapability> codecsOf(const GstCaps* caps) {
    QList<CodecCapability> codecs;
    // The null test comes first, so absent caps give an empty list.
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        CodecCapability codec{QString::fromUtf8(gst_structure_get_string(structure, "media")) +
                                  QLatin1Char('/') +
                                  QString::fromUtf8(gst_structure_get_string(structure, "encoding-name")),
                              {}};
        QStringList parameters;
        for (int f = 0; f < gst_structure_n_fields(structure); ++f) {
            const char* name = gst_structure_nth_field_name(structure, f);
            // Null for a field that is not text. That keeps the integers clock-rate and payload
            // out of the fmtp line, which is left with the codec's own parameters.
            const char* value = gst_structure_get_string(structure, name);
            if (value && qstrcmp(name, "media") != 0 && qstrcmp(name, "encoding-name") != 0)
                parameters.append(QString::fromUtf8(name) + QLatin1Char('=') + QString::fromUtf8(value));
        }
        codec.sdpFmtpLine = parameters.join(QLatin1Char(';'));
        codecs.append(codec);
    }
    return codecs;
}

QString gstObjectName(gpointer object) {
    // GStreamer returns a copy of the name, which has to be freed. A null object gives an empty
    // string, as both fromUtf8 and g_free accept null.
    gchar* name = object ? gst_object_get_name(GST_OBJECT(object)) : nullptr;
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
}

// The capabilities differ only in their profile-level-id. The packetization-mode=1 in each is also
// what payloadTypeFor demands of an H.264 payload type.
CodecCapability h264(const char* profileLevelId) {
    return {QStringLiteral("video/H264"),
            QStringLiteral("level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=") +
                QLatin1String(profileLevelId)};
}

// Runs `use` on the libnice agent behind webrtcbin's ICE object, when there is one.
template <typename Use> void withNiceAgent(GstElement* webrtc, Use use) {
    // Both g_object_get calls return a reference of their own, released here. `use` therefore may
    // not keep the agent past its call without taking another.
    GstObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    NiceAgent* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        use(agent);
        g_object_unref(agent);
    }
    gst_object_unref(ice);
}

// A promise's reply, carried back to the connection's thread.
struct PromiseState {
    // The reply belongs to this state until somebody takes it: runPromise moves it out for its
    // caller, while setDescription only reads it and leaves it to the destructor.
    Completion done;
    GstStructure* reply = nullptr;
    ~PromiseState() {
        if (reply)
            gst_structure_free(reply);
    }
};
// A promise whose reply completes `state` on the application's thread.
GstPromise* promiseFor(const std::shared_ptr<PromiseState>& state) {
    // The promise holds its own share of the state, so the state outlives a waiting coroutine that
    // is gone when the reply comes. The destroy function given below deletes this holder.
    auto* holder = new std::shared_ptr<PromiseState>(state);
    return gst_promise_new_with_change_func(
        [](GstPromise* done, gpointer data) {
            auto state = *static_cast<std::shared_ptr<PromiseState>*>(data);
            // The reply still belongs to the promise, which may be gone before the queued call
            // runs, hence the copy.
            const GstStructure* reply = gst_promise_get_reply(done);
            GstStructure* copy = reply ? gst_structure_copy(reply) : nullptr;
            // The context is the application and not the connection, so the wait ends even when
            // the connection was destroyed meanwhile. An empty reply completes it as well.
            QMetaObject::invokeMethod(
                qApp,
                [state, copy] {
                    state->reply = copy;
                    state->done.complete();
                },
                Qt::QueuedConnection);
        },
        holder, [](gpointer data) { delete static_cast<std::shared_ptr<PromiseState>*>(data); });
}

using AddLocalAddress = gboolean (*)(NiceAgent*, const NiceAddress*);

// The ICE library's call that adds a local address, from the library webrtcbin has loaded. The
// program does not link the library: it and the TLS, UPnP and HTTP libraries it brings made every
// start load some 30 more libraries before the window's first frame, for this one call of loopback
// sessions. Opened once and kept.
AddLocalAddress addLocalAddressCall() {
    // Initialised once, failure included: a missing library is logged a single time and not looked
    // for again.
    static const AddLocalAddress call = []() -> AddLocalAddress {
        // For a library that is already loaded, dlopen returns that same one. The handle is not
        // closed, so the function pointer stays valid until the program ends.
        void* library = dlopen("libnice.so.10", RTLD_NOW | RTLD_LOCAL);
        void* symbol = library ? dlsym(library, "nice_agent_add_local_address") : nullptr;
        if (!symbol)
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("The ICE library cannot add the loopback address"),
                             QString::fromLocal8Bit(dlerror()));
        return reinterpret_cast<AddLocalAddress>(symbol);
    }();
    return call;
}

} // namespace

PeerConnection::PeerConnection(QObject* parent)
    : QObject(parent) {
    MediaPipeline::ensureInitialised();
    // There has to be exactly one encoding at least from here on: applyParameters and
    // senderParameters read the first without a test, and setParameters refuses a list of another
    // length.
    RtpEncodingParameters encoding;
    encoding.maxBitrate = 3'000'000;
    encoding.maxFramerate = 30;
    parameters_.encodings = {encoding};
    GstElement* pipeline = gst_pipeline_new(nullptr);
    webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
    if (!webrtc_)
        throw std::runtime_error("webrtcbin is missing");
    gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
    // A live preview: the smallest jitter buffer that still reorders.
    g_object_set(webrtc_, "latency", 0u, nullptr);
    // The bin takes over the element's floating reference, so webrtc_ is a borrowed pointer that
    // lives as long as the pipeline.
    gst_bin_add(GST_BIN(pipeline), webrtc_);
    expectKeepaliveAnswers();
    // The handlers are connected before the pipeline plays, so that no early candidate, pad or
    // change of state is missed. They carry this object as a bare pointer, which close has to
    // disconnect.
    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&PeerConnection::onIceCandidate), this);
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&PeerConnection::onPadAdded), this);
    g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&PeerConnection::onStateNotify), this);
    g_signal_connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(&PeerConnection::onStateNotify),
                     this);
    pipeline_ = std::make_unique<MediaPipeline>(pipeline);
    connect(pipeline_.get(), &MediaPipeline::failed, this, &PeerConnection::failed);
    pipeline_->play();
}

PeerConnection::~PeerConnection() {
    // Must come before the members are destroyed: signal handlers and probes hold this object's
    // address, and the frame callbacks hold those of the renderer and the shown track's number.
    close();
    if (sender_)
        gst_object_unref(sender_);
}

void PeerConnection::close() {
    if (closed_)
        return;
    // Set first, which makes a second call do nothing, such as the destructor's after an explicit
    // close. A pad announcement still in the queue tests it and then reports no track.
    closed_ = true;
    if (sendBranch_)
        sendBranch_->stopFeeding();
    // Removes all four handlers of the constructor at once, since each was connected with this
    // object as its data. The renderer is detached after the pipeline is stopped, because the
    // pipeline's sinks push frames into it.
    g_signal_handlers_disconnect_by_data(webrtc_, this);
    pipeline_->stop();
    renderer_.detach();
}

void PeerConnection::expectKeepaliveAnswers() {
    // Keepalives that the peer must answer: a peer that vanishes without a word then turns the
    // connection "failed" instead of leaving it "connected" for ever.
    withNiceAgent(webrtc_,
                  [](NiceAgent* agent) { g_object_set(agent, "keepalive-conncheck", TRUE, nullptr); });
}

void PeerConnection::useLoopbackOnly() {
    const AddLocalAddress addLocalAddress = addLocalAddressCall();
    if (!addLocalAddress)
        return;
    withNiceAgent(webrtc_, [addLocalAddress](NiceAgent* agent) {
        // Once an agent has been given a local address, libnice gathers candidates on the given
        // ones instead of on every interface. This must therefore happen before gathering starts,
        // that is, before a local description is set. The address is stored in network byte order.
        NiceAddress address{};
        address.s.ip4.sin_family = AF_INET;
        address.s.ip4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addLocalAddress(agent, &address);
    });
}

QList<CodecCapability> PeerConnection::videoSenderCapabilities() {
    // In order of preference, the H.264 profiles ahead of VP8, which has no fmtp parameters. The
    // receiver uses the same nine entries, which rtpCaps numbers 96 to 104.
    return {h264("42e01f"), h264("42e028"), h264("42001f"),
            h264("420028"), h264("4d001f"), h264("4d0028"),
            h264("64001f"), h264("640028"), {QStringLiteral("video/VP8"), QString()}};
}

QList<CodecCapability> PeerConnection::videoReceiverCapabilities() {
    return videoSenderCapabilities();
}

void PeerConnection::setCodecPreferences(const QList<CodecCapability>& codecs) {
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
    if (!transceivers)
        return;
    // One caps object serves all transceivers: each property set takes what it needs, and the
    // reference made here is released once after the loop. Transceivers added later are not
    // affected. The array's elements are borrowed and not released one by one.
    GstCaps* caps = rtpCaps(codecs);
    for (guint i = 0; i < transceivers->len; ++i) {
        auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
    }
    gst_caps_unref(caps);
    g_array_unref(transceivers);
}

QList<RtcTransceiverInfo> PeerConnection::transceivers() const {
    QList<RtcTransceiverInfo> list;
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
    if (!transceivers)
        return list;
    for (guint i = 0; i < transceivers->len; ++i) {
        auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        gchar* mid = nullptr;
        GstWebRTCRTPSender* sender = nullptr;
        // The mid is null until negotiation has assigned one, and the list then shows an empty
        // string. The name and the sender are handed over by the call and have to be released for
        // each transceiver.
        g_object_get(transceiver, "mid", &mid, "sender", &sender, nullptr);
        list.append({QString::fromUtf8(mid), gstObjectName(sender)});
        g_free(mid);
        if (sender)
            gst_object_unref(sender);
    }
    g_array_unref(transceivers);
    return list;
}

void PeerConnection::setCodecPreferences(int transceiverIndex, const QList<CodecCapability>& codecs) {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    // An index without a transceiver leaves the pointer null, and the preferences are not set.
    // Unlike the elements of the array above, this transceiver comes with a reference that must be
    // released.
    g_signal_emit_by_name(webrtc_, "get-transceiver", transceiverIndex, &transceiver);
    if (!transceiver)
        return;
    GstCaps* caps = rtpCaps(codecs, false);
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(transceiver);
}

QList<CodecCapability> PeerConnection::codecPreferences(int transceiverIndex) const {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc_, "get-transceiver", transceiverIndex, &transceiver);
    if (!transceiver)
        return {};
    // Stays null when no preference was set, which codecsOf turns into an empty list.
    GstCaps* caps = nullptr;
    g_object_get(transceiver, "codec-preferences", &caps, nullptr);
    const QList<CodecCapability> codecs = codecsOf(caps);
    if (caps)
        gst_caps_unref(caps);
    gst_object_unref(transceiver);
    return codecs;
}

void PeerConnection::addReceiveTransceiver(PreviewCodec codec) {
    addReceiveTransceiver(
        {codec == PreviewCodec::h264 ? h264("42e01f") : CodecCapability{QStringLiteral("video/VP8"), {}}});
}

void PeerConnection::addReceiveTransceiver(const QList<CodecCapability>& codecs) {
    GstCaps* caps = rtpCaps(codecs);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    // The signal returns a reference for the caller; webrtcbin keeps the transceiver without it.
    if (transceiver)
        gst_object_unref(transceiver);
}

std::optional<int> PeerConnection::payloadTypeFor(const QString& sdp, PreviewCodec codec) {
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/\\s]+)/"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression fmtp(QStringLiteral("^a=fmtp:(\\d+) (.+)$"),
                                         QRegularExpression::MultilineOption);
    const QString wanted = codec == PreviewCodec::h264 ? QStringLiteral("h264") : QStringLiteral("vp8");
    // Two passes: the rtpmap lines tell which payload types carry the codec, then the fmtp lines
    // choose among them. Say 96 and 98 are both H264 in packetization mode 1, 96 with
    // profile-level-id 640028 and 98 with 42e01f: 96 is remembered as the fallback, and 98 is
    // returned.
    QList<int> candidates;
    for (auto it = rtpmap.globalMatch(sdp); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(2).toLower() == wanted)
            candidates.append(match.captured(1).toInt());
    }
    // VP8 has no parameters to compare, so its first payload type is taken.
    if (codec == PreviewCodec::vp8 || candidates.isEmpty())
        return candidates.isEmpty() ? std::nullopt : std::optional<int>(candidates.front());
    std::optional<int> anyMode1;
    for (auto it = fmtp.globalMatch(sdp); it.hasNext();) {
        const auto match = it.next();
        const int payload = match.captured(1).toInt();
        const QString parameters = match.captured(2).toLower();
        // An H.264 payload type without an fmtp line, or in another packetization mode, is not
        // chosen even when it is the only one; the result is then empty.
        if (!candidates.contains(payload) || !parameters.contains(QStringLiteral("packetization-mode=1")))
            continue;
        // Compares just the first four digits, so any level of this profile matches, 42e01f as
        // well as 42e028.
        if (parameters.contains(QStringLiteral("profile-level-id=42e0")))
            return payload;
        if (!anyMode1)
            anyMode1 = payload;
    }
    return anyMode1;
}

std::optional<QString> PeerConnection::profileLevelIdFor(const QString& sdp, int payloadType) {
    // Built for each call, since the payload type is part of the pattern. The space after it keeps
    // 9 from matching the line of 96.
    const QRegularExpression fmtp(
        QStringLiteral("^a=fmtp:%1 .*profile-level-id=([0-9a-fA-F]{6})").arg(payloadType),
        QRegularExpression::MultilineOption);
    const auto match = fmtp.match(sdp);
    return match.hasMatch() ? std::optional<QString>(match.captured(1).toLower()) : std::nullopt;
}

void PeerConnection::addSendTrack(const std::shared_ptr<CameraTrack>& track, PreviewCodec codec,
                                  int payloadType, const QString& profileLevelId) {
    sendBranch_ = std::make_unique<PreviewSendBranch>(codec, payloadType, profileLevelId);
    GstElement* bin = sendBranch_->bin();
    // The bin has to be in the pipeline before the link, because GStreamer does not link elements
    // without a common parent. Linking makes webrtcbin create a sink pad, and with it a
    // transceiver.
    gst_bin_add(GST_BIN(pipeline_->element()), bin);
    if (!gst_element_link(bin, webrtc_))
        throw std::runtime_error("The sender does not link to the peer connection");
    // The new pad of webrtcbin is found from this side, as the peer of the bin's output; its
    // transceiver leads to the sender.
    GstPad* output = gst_element_get_static_pad(bin, "src");
    GstPad* webrtcSink = gst_pad_get_peer(output);
    gst_object_unref(output);
    if (webrtcSink) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(webrtcSink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            // Send only, so that the description does not ask the peer for video in return.
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            // This reference is kept until the destructor. A null sender_ means that there is no
            // sender yet, and setParameters then refuses.
            g_object_get(transceiver, "sender", &sender_, nullptr);
            gst_object_unref(transceiver);
        }
        gst_object_unref(webrtcSink);
    }
    // The limits are in place before the branch starts and before the track feeds it, so they hold
    // from the first frame. An element added to a running pipeline stays stopped until its state
    // is synchronised.
    applyParameters();
    gst_element_sync_state_with_parent(bin);
    replaceTrack(track);
}

void PeerConnection::replaceTrack(const std::shared_ptr<CameraTrack>& track) {
    // The branch, its payload type and its transceiver stay, so a change of camera needs no new
    // negotiation. Without a branch the call has no effect.
    if (sendBranch_)
        sendBranch_->feedFrom(track);
}

QString PeerConnection::senderId() const {
    return gstObjectName(sender_);
}

RtpSendParameters PeerConnection::getParameters() const {
    RtpSendParameters parameters = parameters_;
    // Without a sender there are no encodings to report, though the stored limits are kept for the
    // sender to come.
    if (!sender_)
        parameters.encodings.clear();
    return parameters;
}

bool PeerConnection::setParameters(const RtpSendParameters& parameters) {
    // All or nothing: every encoding is checked before one is stored, so a refused call leaves the
    // current parameters as they were.
    if (!sender_ || parameters.encodings.size() != parameters_.encodings.size())
        return false;
    for (qsizetype i = 0; i < parameters.encodings.size(); ++i) {
        const RtpEncodingParameters& encoding = parameters.encodings[i];
        // A setting outside these is refused, not silently dropped. The rid must stay the same,
        // limits must be absent or above zero, and a scaleResolutionDownBy of 1.0 passes while 2.0
        // does not.
        const bool supported = encoding.rid == parameters_.encodings[i].rid &&
                               (!encoding.maxBitrate || *encoding.maxBitrate > 0) &&
                               (!encoding.maxFramerate || *encoding.maxFramerate > 0) &&
                               !encoding.minBitrate &&
                               (!encoding.scaleResolutionDownBy || *encoding.scaleResolutionDownBy == 1.0) &&
                               !encoding.numTemporalLayers && !encoding.scalabilityMode;
        if (!supported)
            return false;
    }
    parameters_ = parameters;
    // The synchronisation source is the connection's choice, never the caller's.
    for (RtpEncodingParameters& encoding : parameters_.encodings)
        encoding.ssrc.reset();
    applyParameters();
    return true;
}

// Works before there is a sender too: the limits are stored, and addSendTrack applies them when it
// creates the branch.
void PeerConnection::setSenderParameters(SenderParameters parameters) {
    for (RtpEncodingParameters& encoding : parameters_.encodings) {
        encoding.maxBitrate = parameters.maxBitrate;
        encoding.maxFramerate = parameters.maxFramerate;
    }
    applyParameters();
}

SenderParameters PeerConnection::senderParameters() const {
    const RtpEncodingParameters& encoding = parameters_.encodings.front();
    SenderParameters defaults;
    // An absent limit is reported as the default of SenderParameters, and a fractional rate is
    // rounded: 29.97 gives 30.
    return {encoding.maxBitrate.value_or(defaults.maxBitrate),
            encoding.maxFramerate ? int(std::lround(*encoding.maxFramerate)) : defaults.maxFramerate};
}

void PeerConnection::applyParameters() {
    if (!sendBranch_)
        return;
    const RtpEncodingParameters& encoding = parameters_.encodings.front();
    sendBranch_->apply(encoding);
    if (sender_) {
        // webrtcbin's sender priority is the DSCP marking; GStreamer counts its levels from 1.
        const RtcPriority priority = encoding.networkPriority.value_or(encoding.priority);
        // The network priority wins where it is set, else the encoding's own priority counts. The
        // cast relies on RtcPriority listing its levels in GStreamer's order.
        gst_webrtc_rtp_sender_set_priority(sender_, GstWebRTCPriorityType(int(priority) + 1));
    }
}

QCoro::Task<GstStructure*> PeerConnection::runPromise(const char* signal, GstStructure* options) {
    auto state = std::make_shared<PromiseState>();
    GstPromise* promise = promiseFor(state);
    g_signal_emit_by_name(webrtc_, signal, options, promise);
    gst_promise_unref(promise);
    // The connection may be destroyed during this wait. What follows touches only the state, which
    // the coroutine holds itself, so callers have to check before they use the object again.
    co_await state->done.wait();
    // Ownership goes to the caller, who must free the reply. The exchange leaves null behind, so
    // that the state's destructor does not free it as well.
    GstStructure* reply = std::exchange(state->reply, nullptr);
    co_return reply;
}

QCoro::Task<QString> PeerConnection::createDescription(const char* signal, const char* field,
                                                       const char* failure) {
    // The three texts are bare pointers that are used again after the wait, so callers must pass
    // ones that last, such as string literals.
    GstStructure* reply = co_await runPromise(signal, nullptr);
    GstWebRTCSessionDescription* description = nullptr;
    if (reply) {
        // Returns a copy of the description, which is why the reply can be freed before it is
        // used. A missing field leaves the pointer null, and the failure text is thrown.
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_structure_free(reply);
    }
    if (!description)
        throw std::runtime_error(failure);
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    co_return sdp;
}

QCoro::Task<QString> PeerConnection::createOffer() {
    co_return co_await createDescription("create-offer", "offer", "The offer could not be created");
}

QCoro::Task<QString> PeerConnection::createAnswer() {
    if (sendBranch_) {
        QPointer<PeerConnection> self(this);
        // The wait ends with the first encoded frame or after ten seconds, whichever comes first.
        // Running out of time is no error: the answer is then created without a frame. A
        // connection that only receives has no branch and does not wait.
        QDeadlineTimer deadline(10000);
        while (framesEncoded() == 0 && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            // The object may have been destroyed during the sleep, and the loop's condition would
            // read its counter next.
            if (!self)
                throw std::runtime_error("The connection was closed");
        }
    }
    co_return co_await createDescription("create-answer", "answer", "The answer could not be created");
}

QCoro::Task<void> PeerConnection::setDescription(const char* signal, QString type, QString sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
    if (!message)
        throw std::runtime_error("The description is not SDP");
    // Anything but "offer" is taken as an answer.
    const GstWebRTCSDPType sdpType =
        type == QStringLiteral("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    // The description takes over the message and frees it along with itself.
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(sdpType, message);
    auto state = std::make_shared<PromiseState>();
    GstPromise* promise = promiseFor(state);
    g_signal_emit_by_name(webrtc_, signal, description, promise);
    gst_promise_unref(promise);
    // webrtcbin works on a copy of its own, so this one can go while the request is still being
    // carried out.
    gst_webrtc_session_description_free(description);
    co_await state->done.wait();
    // webrtcbin reports success with an empty reply and a refusal with an "error" field, so a null
    // reply is not a failure. The reply stays with the state, which frees it when the coroutine
    // ends, also when this throws.
    if (state->reply && gst_structure_has_field(state->reply, "error")) {
        GError* error = nullptr;
        gst_structure_get(state->reply, "error", G_TYPE_ERROR, &error, nullptr);
        // Copied before the error, which owns the text, is cleared.
        const std::string text = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("The description was refused: " + text);
    }
}

QCoro::Task<void> PeerConnection::setLocalDescription(QString type, QString sdp) {
    co_await setDescription("set-local-description", type, sdp);
}

QCoro::Task<void> PeerConnection::setRemoteDescription(QString type, QString sdp) {
    co_await setDescription("set-remote-description", type, sdp);
}

void PeerConnection::addIceCandidate(int sdpMLineIndex, const QString& candidate) {
    const QByteArray text = candidate.toUtf8();
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(sdpMLineIndex), text.constData());
}

QCoro::Task<QList<RtcStatsEntry>> PeerConnection::getStats() {
    QPointer<PeerConnection> self(this);
    GstStructure* reply = co_await runPromise("get-stats", nullptr);
    QList<RtcStatsEntry> entries;
    // A connection destroyed meanwhile has nothing more to report.
    if (!self && reply)
        gst_structure_free(reply);
    // A reply without a connection was freed just above; the other way round there is nothing to
    // free. Either way the caller gets an empty list, not an exception.
    if (!self || !reply)
        co_return entries;
    entries = rtcStatsEntriesOf(reply);
    gst_structure_free(reply);
    // webrtcbin counts packets only; the frames come from our own pad probes.
    for (RtcStatsEntry& entry : entries) {
        if (entry.type == QStringLiteral("outbound-rtp")) {
            entry.values.insert(QStringLiteral("kind"), QStringLiteral("video"));
            entry.values.insert(QStringLiteral("framesEncoded"), framesEncoded());
            if (sendBranch_)
                sendBranch_->addEncoderFacts(entry.values);
        } else if (entry.type == QStringLiteral("inbound-rtp")) {
            entry.values.insert(QStringLiteral("kind"), QStringLiteral("video"));
            entry.values.insert(QStringLiteral("framesDecoded"), framesDecoded_.load());
        }
    }
    co_return entries;
}

void PeerConnection::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* self = static_cast<PeerConnection*>(data);
    // The signal's text is not to be relied on after the handler returns, so it is copied before
    // the call is queued.
    const QString text = QString::fromUtf8(candidate);
    // Runs on this object's thread. With the object as the context, Qt drops the queued call if
    // the object is destroyed first, so the bare pointer inside is not used too late.
    QMetaObject::invokeMethod(
        self, [self, mline, text] { Q_EMIT self->iceCandidate(int(mline), text); }, Qt::QueuedConnection);
}

void PeerConnection::onStateNotify(GstElement* webrtc, GParamSpec* property, gpointer data) {
    auto* self = static_cast<PeerConnection*>(data);
    // One handler serves both properties: the name tells which one changed, and with it the
    // enumeration that gives the value its name.
    const bool ice = qstrcmp(property->name, "ice-connection-state") == 0;
    gint value = 0;
    g_object_get(webrtc, property->name, &value, nullptr);
    const QString nick = gstEnumNick(
        ice ? GST_TYPE_WEBRTC_ICE_CONNECTION_STATE : GST_TYPE_WEBRTC_PEER_CONNECTION_STATE, value);
    QMetaObject::invokeMethod(
        self,
        [self, ice, nick] {
            // The ICE state is only stored; the state of the whole connection is announced as
            // well.
            if (ice) {
                self->iceConnectionState_ = nick;
                return;
            }
            self->connectionState_ = nick;
            Q_EMIT self->connectionStateChanged(nick);
        },
        Qt::QueuedConnection);
}

void PeerConnection::onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    // Sink pads are announced here too, such as the one that addSendTrack's link creates; only
    // source pads bring received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto* self = static_cast<PeerConnection*>(data);
    // A pad may not have its caps fixed yet. The query then tells what it can deliver, which may
    // be nothing at all, hence the test for empty caps below.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* format = gst_caps_is_empty(caps) ? nullptr : gst_caps_get_structure(caps, 0);
    const gchar* media = format ? gst_structure_get_string(format, "media") : nullptr;
    // The kind is one of WebRTC's names, never the peer's text.
    const QString kind = g_strcmp0(media, "video") == 0   ? QStringLiteral("video")
                         : g_strcmp0(media, "audio") == 0 ? QStringLiteral("audio")
                                                          : QStringLiteral("unknown");
    // fetch_add returns the old count, so the first pad is number 1. Pads of all kinds are
    // counted, and a video's number is what its frames are later compared with.
    const int number = self->receivedPads_.fetch_add(1) + 1;
    // The pad is linked right here and not in the queued call: data that reaches an unlinked pad
    // ends in a not-linked error, which can stop the stream. The encoding name points into the
    // caps, so they are released afterwards.
    if (kind == u"video")
        self->linkReceivedVideo(pad, format ? gst_structure_get_string(format, "encoding-name") : nullptr,
                                number);
    else
        self->drainReceived(pad);
    gst_caps_unref(caps);

    // Keeps this value when the pad has no transceiver. It is beyond the number of media sections,
    // so the track gets its pad's name as its id.
    guint mline = G_MAXUINT;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_get(transceiver, "mlineindex", &mline, nullptr);
        gst_object_unref(transceiver);
    }
    const QString padName = gstObjectName(pad);
    // The remote description is read on the connection's thread: reading webrtcbin's properties
    // takes its lock, which this streaming thread of its own is not to wait for.
    QMetaObject::invokeMethod(
        self,
        [self, kind, mline, padName, number] {
            if (self->closed_)
                return;
            const RemoteTrack track = self->describeRemoteTrack(kind, mline, padName);
            // Entered before the signal, so that a slot may call showRemoteTrack at once. A later
            // track with the same id takes the entry over.
            if (kind == u"video")
                self->receivedVideo_[track.id] = {number, track.streamIds};
            Q_EMIT self->remoteTrack(track);
        },
        Qt::QueuedConnection);
}

RemoteTrack PeerConnection::describeRemoteTrack(const QString& kind, guint mline,
                                                const QString& padName) const {
    RemoteTrack track{kind, {}, {}};
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc_, "remote-description", &remote, nullptr);
    const GstSDPMedia* media = remote && mline < gst_sdp_message_medias_len(remote->sdp)
                                   ? gst_sdp_message_get_media(remote->sdp, mline)
                                   : nullptr;
    // "a=msid:<stream> <track>" for each stream of the track, or the older form on the source:
    // "a=ssrc:<ssrc> msid:<stream> <track>". A stream named "-" is no stream.
    QStringList announced;
    for (guint i = 0; media && i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        const QString value = QString::fromUtf8(attribute->value);
        // From "1234 msid:cam t1" the part after the first space is "msid:cam t1", and without its
        // first five characters "cam t1", the same form as a plain msid. Other ssrc attributes,
        // such as a cname, are passed over.
        if (g_strcmp0(attribute->key, "msid") == 0)
            announced.append(value);
        else if (g_strcmp0(attribute->key, "ssrc") == 0 && value.section(u' ', 1).startsWith(u"msid:"))
            announced.append(value.section(u' ', 1).mid(5));
    }
    // The first track id wins, and streams are gathered without duplicates: "- t1" followed by
    // "cam t2" gives the id t1 and the single stream cam.
    for (const QString& entry : announced) {
        const QStringList parts = entry.split(u' ', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        if (parts.size() > 1 && track.id.isEmpty())
            track.id = parts.at(1);
        if (parts.front() != u"-" && !track.streamIds.contains(parts.front()))
            track.streamIds.append(parts.front());
    }
    // A track its description does not name is known by its pad.
    if (track.id.isEmpty())
        track.id = padName;
    // The media section points into this description, so it is freed only after the last attribute
    // has been read.
    if (remote)
        gst_webrtc_session_description_free(remote);
    return track;
}

void PeerConnection::showRemoteTrack(const QString& streamId, const QString& trackId) {
    // A track that is not known, or not part of that stream, throws before anything changes, so
    // the current picture stays.
    const auto found = receivedVideo_.find(trackId);
    if (found == receivedVideo_.end() || !found->second.streamIds.contains(streamId))
        throw std::invalid_argument("No remote video track of that stream and id");
    // The number changes before the renderer restarts, so that frames checked from then on are
    // those of the new track.
    shownTrack_ = found->second.number;
    renderer_.restart();
}

namespace {
// What a received video pad's frames need on their way to the renderer.
struct ReceivedVideo {
    VideoRenderer* renderer;
    // Points at the connection's own number and is read for each frame, so a switch takes effect
    // with the next one.
    const std::atomic<int>* shown;
    int number;
};
} // namespace

void PeerConnection::linkReceivedVideo(GstPad* pad, const char* encoding, int number) {
    // Everything that is not VP8, a missing name included, goes to the H.264 chain.
    const bool vp8 = encoding && g_ascii_strcasecmp(encoding, "VP8") == 0;
    const char* description =
        vp8 ? "rtpvp8depay ! vp8dec name=decoder ! videoconvert ! video/x-raw,format=I420 ! appsink "
              "name=frames"
            : "rtph264depay ! h264parse ! avdec_h264 name=decoder ! videoconvert ! video/x-raw,format=I420 ! "
              "appsink name=frames";
    GError* error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends; that is the "sink" pad which the
    // received pad is linked to below.
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        qCWarning(logWebcamSession).noquote() << withError(
            QStringLiteral("[WebRTC] Receiver pipeline failed"), QString::fromUtf8(error->message));
        g_clear_error(&error);
        // The pad still needs somewhere to deliver to, so its data is thrown away instead.
        drainReceived(pad);
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
    // For a live picture: frames are not held back for the clock, and the queue keeps one frame,
    // which a newer one replaces. A slow renderer then skips frames and does not fall behind.
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        const auto* video = static_cast<const ReceivedVideo*>(data);
        // The sample is pulled even when its track is not shown, which empties the queue; it is
        // then simply let go.
        SampleRef sample = adoptSample(gst_app_sink_pull_sample(appsink));
        if (sample && video->shown->load() == video->number)
            video->renderer->pushSample(sample);
        return GST_FLOW_OK;
    };
    // The sink copies the callbacks, so the local structure may go. The data belongs to the sink,
    // which deletes it through the last argument.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
                               new ReceivedVideo{&renderer_, &shownTrack_, number},
                               [](gpointer data) { delete static_cast<ReceivedVideo*>(data); });
    gst_object_unref(sink);
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(bin), "decoder");
    GstPad* decoded = gst_element_get_static_pad(decoder, "src");
    // Placed at the decoder's output, so it counts every decoded frame, also those that the sink
    // drops or that belong to a track not shown.
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, &PeerConnection::countDecoded, this, nullptr);
    gst_object_unref(decoded);
    gst_object_unref(decoder);
    // The bin joins the pipeline and takes on its state before the pad is linked, so that the
    // first buffer does not meet elements that are still stopped and refuse data.
    gst_bin_add(GST_BIN(pipeline_->element()), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* input = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

void PeerConnection::drainReceived(GstPad* pad) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without async=FALSE a sink added to a running pipeline would wait for a first buffer before
    // its change of state is complete. Without the clock, buffers are dropped as they come.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline_->element()), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* input = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

GstPadProbeReturn PeerConnection::countDecoded(GstPad*, GstPadProbeInfo*, gpointer data) {
    // Runs on the decoders' streaming threads while getStats reads the count on another, hence the
    // atomic. The total covers all received videos of the connection.
    static_cast<PeerConnection*>(data)->framesDecoded_.fetch_add(1);
    return GST_PAD_PROBE_OK;
}
