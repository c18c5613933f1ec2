#pragma once

#include "e2e/controller/HostApiClient.h"
#include "e2e/controller/ReceivingPeer.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <chrono>

class ControllerServer;
struct PushedState;

// The preview a controller asks for: {maxWidth, maxHeight, codec, frameRate} on the wire.
struct PreviewWish {
    int maxWidth = 1280;
    int maxHeight = 720;
    QString codec = QStringLiteral("h264");
    QString frameRate = QStringLiteral("auto");

    QByteArray toJson() const;
};

// The create request as the wire writes it; candidates are the wire's records.
struct CreateRequest {
    QString sessionId;
    QString sessionToken;
    QString transferLeaseToken;
    int controllerPort = 0;
    QString offerSdp;
    PreviewWish preview;
    QList<QJsonObject> initialCandidates;

    QByteArray toJson() const;
};

// {"candidates": [...]} of candidate records {candidate, sdpMid, sdpMLineIndex}, in the wire's key order.
QByteArray candidateBatchJson(const QList<QJsonObject>& candidates);

// One webcam session as this controller starts and follows it. Its id and tokens are fresh. The
// create request carries the first candidate gathered (it waits for one), so that both of the host's
// ways in are used: the others are posted once the answer is adopted, every later one alone.
// The host's candidates wait until the answer is the remote description. The session follows the
// host's document by revision from every source (the create answer, pushes, command replies, reads)
// and notes every document that breaks the wire's rules in `problems`.
class ControllerSession : public QObject {
    Q_OBJECT
public:
    ControllerSession(HostApiClient& host, ControllerServer& server, PreviewWish preview = {},
                      QVideoSink* sink = nullptr, QObject* parent = nullptr);

    // Offer, POST sessions, and on 201 the answer as remote description and the held candidates
    // posted. Returns the host's reply.
    QCoro::Task<HostReply> create();

    // Commands, each with a fresh command id and the newest revision this session has seen.
    QCoro::Task<HostReply> takePhoto(QString artifactId, QString quality = QStringLiteral("standard"));
    QCoro::Task<HostReply> startVideo(QString artifactId, QString quality = QStringLiteral("standard"));
    QCoro::Task<HostReply> stopVideo(QString artifactId);
    QCoro::Task<HostReply> selectCamera(QString cameraId);
    QCoro::Task<HostReply> setPreview(PreviewWish preview);
    QCoro::Task<HostReply> end();

    // GET and DELETE of the session.
    QCoro::Task<HostReply> read();
    QCoro::Task<HostReply> remove();

    // Gone without a word: the peer connection closed; nothing more is sent.
    void vanish();

    const QString& id() const { return id_; }
    const QJsonObject& answer() const { return answer_; }
    // The newest document seen, and its revision.
    const QJsonObject& state() const { return state_; }
    qint64 revision() const { return state_.value(u"revision").toInteger(); }
    ReceivingPeer& peer() { return peer_; }
    // When the create request went out (after the offer was made).
    std::chrono::steady_clock::time_point createSentAt() const { return createSentAt_; }
    int initialCandidates() const { return initialCandidates_; }
    // Status of every candidate POST to the host (0 when it got no reply).
    const QList<int>& candidatePosts() const { return candidatePosts_; }
    const QStringList& problems() const { return problems_; }

private:
    QCoro::Task<HostReply> command(QString name, QByteArray payload);
    QCoro::Task<void> postCandidates(QList<QJsonObject> candidates);
    void follow(const QJsonObject& document, const char* source);
    QString path() const;

    HostApiClient& host_;
    ControllerServer& server_;
    PreviewWish preview_;
    ReceivingPeer peer_;
    QString id_;
    QString token_;
    QString leaseToken_;
    QJsonObject answer_;
    QJsonObject state_;
    bool answered_ = false;
    bool vanished_ = false;
    QList<QJsonObject> pendingLocal_;
    QList<QJsonObject> pendingRemote_;
    std::chrono::steady_clock::time_point createSentAt_;
    int initialCandidates_ = 0;
    QList<int> candidatePosts_;
    QStringList problems_;
};
