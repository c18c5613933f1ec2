/*
 * Builds the receiving end of a video connection and turns its events into JSON records. The
 * constructor ties the renderer to the sink, restricts the connection to loopback and adds the
 * receive transceiver, so all of that is in place before an offer exists. makeOffer then fills the
 * list of media ids that both candidate directions use to translate between line index and id, and
 * acceptAnswer completes the exchange.
 */
#include "e2e/controller/ReceivingPeer.h"

#include <QRegularExpression>
#include <QVideoSink>

namespace {
QList<CodecCapability> offeredCodecs(bool beyond720p) {
    QStringList levels{QStringLiteral("42e01f")};
    if (beyond720p)
        levels.prepend(QStringLiteral("42e028"));
    QList<CodecCapability> codecs;
    // The outer loop runs over levels, so the order of the levels decides the order of preference,
    // whatever order the capabilities come in.
    for (const QString& level : levels)
        for (const CodecCapability& codec : PeerConnection::videoReceiverCapabilities())
            if (codec.sdpFmtpLine.contains(QStringLiteral("profile-level-id=") + level))
                codecs.append(codec);
    return codecs;
}
} // namespace

ReceivingPeer::ReceivingPeer(bool beyond720p, QVideoSink* sink, QObject* parent)
    : QObject(parent) {
    connection_.renderer().setVideoSink(sink);
    connection_.useLoopbackOnly();
    connection_.addReceiveTransceiver(offeredCodecs(beyond720p));
    connect(&connection_.renderer(), &VideoRenderer::firstFrameRendered, this, &ReceivingPeer::firstFrame);
    // The host sends its preview alone.
    connect(&connection_, &PeerConnection::remoteTrack, this, [this](const RemoteTrack& video) {
        connection_.showRemoteTrack(video.streamIds.value(0), video.id);
    });
    connect(&connection_, &PeerConnection::iceCandidate, this, [this](int mline, const QString& candidate) {
        QJsonObject record{{QStringLiteral("candidate"), candidate}};
        // An index outside the known media ids leaves sdpMid out; the record still carries the
        // index.
        if (mline >= 0 && mline < mids_.size())
            record.insert(QStringLiteral("sdpMid"), mids_.at(mline));
        record.insert(QStringLiteral("sdpMLineIndex"), mline);
        Q_EMIT localCandidate(record);
    });
}

QCoro::Task<QString> ReceivingPeer::makeOffer() {
    const QString offer = co_await connection_.createOffer();
    static const QRegularExpression mid(QStringLiteral("^a=mid:(\\S+)"), QRegularExpression::MultilineOption);
    // The ids must be known before the local description is set, because gathering starts there
    // and each candidate looks its id up. Clearing first keeps a second offer from appending to
    // the ids of the first.
    mids_.clear();
    for (auto it = mid.globalMatch(offer); it.hasNext();)
        mids_.append(it.next().captured(1));
    co_await connection_.setLocalDescription(QStringLiteral("offer"), offer);
    co_return offer;
}

QCoro::Task<void> ReceivingPeer::acceptAnswer(QString sdp) {
    co_await connection_.setRemoteDescription(QStringLiteral("answer"), sdp);
}

void ReceivingPeer::addRemoteCandidate(const QJsonObject& record) {
    int mline = record.value(u"sdpMLineIndex").toInt(-1);
    if (mline < 0)
        mline = std::max(0, int(mids_.indexOf(record.value(u"sdpMid").toString())));
    connection_.addIceCandidate(mline, record.value(u"candidate").toString());
}
