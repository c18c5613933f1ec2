#pragma once

#include "NetTestSupport.h"
#include "core/async/Completion.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/http/Router.h"
#include "net/server/HttpsServer.h"
#include "session/model/IceCandidateDto.h"
#include "session/model/PreviewPreference.h"
#include "session/model/SessionStateDocument.h"
#include "session/webrtc/PeerConnection.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

// A controller as small as a host session needs, in the test's own process: an HTTPS server of its
// own that takes the host's state pushes and candidates, a receive-only peer connection that makes
// the offer, and a client for the host's session routes. It checks that the host's calls carry the
// session's proof.
class TestController {
public:
    // `pairIdAtHost`: the id the host gave this controller; `hostPairId`: the id this controller gave
    // the host (the host sends it back as "x-webcam-pair-id").
    TestController(const TestIdentity& identity, QString pairIdAtHost, QString hostPairId);
    ~TestController();

    void setHostPort(quint16 port) { hostPort_ = port; }
    quint16 port() const { return server_->port(); }

    // The preview the tests ask for unless they say otherwise: small, so that many sessions can
    // encode at once on a loaded machine.
    static PreviewPreference smallPreview() {
        return PreviewPreference{320, 180, WebcamPreviewCodec::h264, WebcamFrameRate::fps15};
    }

    // The create request: a fresh offer of the receiving connection, no candidates yet.
    QByteArray createRequest(const PreviewPreference& preview = smallPreview());
    // Sends the create request; on 201 the answer becomes the remote description and the gathered
    // candidates go to the host.
    QCoro::Task<PeerReply> create(QByteArray body);
    PeerReply createNow(const PreviewPreference& preview = smallPreview());

    // A request to the host with the session's proof; `path` follows "/korvel/zentar/webcam/".
    QCoro::Task<PeerReply> request(QByteArray method, QString path, QByteArray body = {});
    PeerReply requestNow(const QByteArray& method, const QString& path, const QByteArray& body = {});
    // A command of this session against `revision`.
    static QByteArray command(const QString& commandId, qint64 revision, const QString& name,
                              const QJsonObject& payload = {});
    PeerReply commandNow(const QByteArray& body);

    // The latest document the host pushed.
    const SessionStateDocument& latest() const { return pushes.last(); }
    // Waits until the host has pushed a document in that phase.
    bool waitForPhase(WebcamSessionPhase phase, int limitMs = 60000);
    bool waitForFrames(int limitMs = 60000);

    const TestIdentity& identity;
    const QString pairIdAtHost;
    const QString hostPairId;
    QString sessionId;
    QString sessionToken;
    QString leaseToken;

    QList<SessionStateDocument> pushes;
    int pushesWithoutProof = 0;
    int candidatePosts = 0;
    QList<IceCandidateDto> hostCandidates;
    // The candidates of the posts that were answered with a failure.
    QList<IceCandidateDto> refusedCandidates;
    // The next this many candidate posts are answered 503; the same for every push while set.
    int failCandidatePosts = 0;
    bool failPushes = false;
    // A controller that takes pushes and never answers them (until it goes): `heldPushes` lists the
    // revisions they carried.
    bool holdPushes = false;
    QList<qint64> heldPushes;
    // A controller that takes the answer but never applies it, and keeps its own candidates: no
    // connection comes about.
    bool stalls = false;

    PeerConnection receiver;

private:
    QCoro::Task<HttpResponse> onState(HttpRequest& request);
    QCoro::Task<HttpResponse> onCandidates(HttpRequest& request);
    bool carriesProof(const HttpRequest& request) const;
    void addHostCandidate(const IceCandidateDto& candidate);

    PeerCertificatePins pins_;
    PeerHttpClient client_;
    std::unique_ptr<HttpsServer> server_;
    quint16 hostPort_ = 0;
    bool answered_ = false;
    Completion pushesReleased_;
    RunningHandlers handlersRunning_;
    QList<IceCandidateDto> ownCandidates_;
    QList<IceCandidateDto> waitingHostCandidates_;
};
