#pragma once

#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

class QVideoSink;

// The controller's side of the preview: a receive-only H.264 peer connection that gathers its
// candidates on 127.0.0.1, offers constrained baseline at level 3.1 (and level 4.0 first when the
// preview may be larger than 1280 × 720), and counts the frames it decodes. Decoded frames go to a
// video sink when one is given. Candidates travel as the wire's records {candidate, sdpMid,
// sdpMLineIndex}.
class ReceivingPeer : public QObject {
    Q_OBJECT
public:
    explicit ReceivingPeer(bool beyond720p = false, QVideoSink* sink = nullptr, QObject* parent = nullptr);

    // Creates the offer and makes it the local description; gathering starts then.
    QCoro::Task<QString> makeOffer();
    QCoro::Task<void> acceptAnswer(QString sdp);
    void addRemoteCandidate(const QJsonObject& record);

    qint64 framesDecoded() const { return connection_.framesDecoded(); }
    // The size of the last decoded frame; zero before the first.
    QSize frameSize() { return {connection_.renderer().videoWidth(), connection_.renderer().videoHeight()}; }
    QString connectionState() const { return connection_.connectionState(); }
    PeerConnection& connection() { return connection_; }
    void close() { connection_.close(); }

Q_SIGNALS:
    void localCandidate(const QJsonObject& record);
    // The first frame handed to the renderer.
    void firstFrame();

private:
    PeerConnection connection_;
    QStringList mids_; // media ids of the offer, by line index
};
