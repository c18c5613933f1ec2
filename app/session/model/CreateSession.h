#pragma once

#include "session/model/CameraDescriptor.h"
#include "session/model/IceCandidateDto.h"
#include "session/model/PreviewPreference.h"
#include "session/model/SessionStateDocument.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// A controller's request to open a session on a host: the ids and secrets it chose, where it can be
// reached, its WebRTC offer and the preview it wants.
struct CreateSessionRequest {
    static constexpr int maxInitialCandidates = 64;

    QString sessionId, sessionToken, transferLeaseToken;
    int controllerPort = 0;
    QString offerSdp;
    PreviewPreference preferredPreview;
    QList<IceCandidateDto> initialCandidateBatch;

    bool operator==(const CreateSessionRequest&) const = default;
};

// The strict reader, stopping at the first failure in this order: an object; exactly the seven keys
// ("Invalid object shape"); initialCandidateBatch an array of at most 64 ("Invalid initial ICE batch");
// sessionToken, then transferLeaseToken ("Invalid token"); the two tokens differ ("Session credentials
// must differ"); sessionId; controllerPort 1..65535; offerSdp as an offer; preferredPreview; each
// candidate.
CreateSessionRequest parseCreateSessionRequest(const QJsonValue& value);
// {"sessionId", "sessionToken", "transferLeaseToken", "controllerPort", "offerSdp", "preferredPreview",
// "initialCandidateBatch"}.
QByteArray createSessionRequestJson(const CreateSessionRequest& request);

// The host's answer to an accepted create request.
struct CreateSessionAnswer {
    static constexpr qsizetype maxCameras = 32;

    QString sessionId, answerSdp;
    SessionStateDocument state; // the session's first document
    QList<CameraDescriptor> cameras;
    QString selectedCameraId;
    bool canTakePhotos = false, canRecordVideo = false, canSelectWebcam = false;

    bool operator==(const CreateSessionAnswer&) const = default;
};

// {"sessionId", "answerSdp", "state", "cameras", "selectedCameraId", "canTakePhotos", "canRecordVideo",
// "canSelectWebcam"}.
QByteArray createSessionAnswerJson(const CreateSessionAnswer& answer);
// The strict reader, stopping at the first failure in this order: exactly the eight keys ("Invalid
// object shape"); cameras, 1 to 32 descriptors ("Invalid camera snapshot"); selectedCameraId, one of
// theirs ("Selected camera is absent"); state; sessionId, the state's own and its selected camera the
// answer's ("Inconsistent session response"); answerSdp as an answer; the three permissions.
CreateSessionAnswer parseCreateSessionAnswer(const QJsonValue& value);
