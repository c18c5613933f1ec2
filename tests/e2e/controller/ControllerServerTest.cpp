/*
 * Drives the controller's server over real TLS with generated identities, and checks the state
 * document rules directly without a network. The server tests start from a complete proof and a
 * valid document, then spoil one thing per request, so the returned status can be put down to that
 * one change. The rule tests use the same valid document as their base, which means a change to it
 * affects both groups.
 */
#include "e2e/controller/ControllerServer.h"

#include "core/wire/WireIds.h"
#include "e2e/controller/StateDocumentRules.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"
#include "net/identity/CertificateFactory.h"
#include "net/identity/TlsIdentity.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Identity {
    TlsIdentity tls;
    QString fingerprint;

    // The fingerprint comes from the same security context as the certificate, so the header the
    // host sends and the certificate it presents agree.
    static Identity make() {
        const StoredSecurityContext context = CertificateFactory::createSecurityContext();
        return {TlsIdentity::fromContext(context), context.certificateHash};
    }
};

// A document in the middle of a video recording. Its parts depend on each other:
// `recordingArtifactId` is the same 32 characters as the id of the one artifact, whose status is
// "recording". The breaks further down rely on these links, so keep them in step when editing
// values.
QJsonObject validDocument(const QString& sessionId) {
    return QJsonObject{
        {"sessionId", sessionId},
        {"revision", 3},
        {"phase", "previewing"},
        {"selectedCameraId", QString(32, u'c')},
        {"selectedCameraName", "Camera"},
        {"previewWidth", 1280},
        {"previewHeight", 720},
        {"previewFps", 30},
        {"recordingState", "recording"},
        {"recordingArtifactId", QString(32, u'a')},
        {"recordingStartedAt", "2026-01-02T03:04:05.678Z"},
        {"recordingElapsedMs", 1500},
        {"canView", true},
        {"canTakePhotos", true},
        {"canRecordVideo", true},
        {"canSelectWebcam", true},
        {"artifacts", QJsonArray{QJsonObject{{"artifactId", QString(32, u'a')},
                                             {"kind", "video"},
                                             {"quality", "standard"},
                                             {"status", "recording"},
                                             {"capturedAt", "2026-01-02T03:04:05.678901Z"},
                                             {"posterAvailable", false},
                                             {"transferPhase", "idle"},
                                             {"retryAvailable", false}}}},
    };
}

// The host as the controller's server sees it: its own certificate, the proof headers it sends.
class ControllerServerTest : public ::testing::Test {
protected:
    // The host and session are registered before the server listens, so the first request already
    // finds them. The lease token is a throwaway, since these tests call no artifact route.
    void SetUp() override {
        server.expectHost(pairIdForHost, host.fingerprint);
        server.openSession(sessionId, token, newSecretToken());
        server.listen();
    }

    // Sends one state push and returns its HTTP status. The caller's identity supplies the TLS
    // client certificate while the headers are passed separately, which lets a test combine one
    // party's certificate with another's headers.
    int put(const Identity& caller, QList<QPair<QByteArray, QByteArray>> headers,
            const QJsonObject& document) {
        PeerCertificatePins pins;
        PeerClientTimeouts timeouts;
        timeouts.connect = std::chrono::seconds(20);
        timeouts.receive = std::chrono::seconds(20);
        PeerHttpClient client(timeouts, pins, caller.tls.certificate, caller.tls.privateKey);
        // `headers` is taken by value, so this addition does not reach the caller's list.
        headers.append({QByteArray("content-type"), QByteArray("application/json")});
        const QString path =
            QStringLiteral("/korvel/zentar/webcam/controller-sessions/%1/state").arg(sessionId);
        // The port is asked for at call time because it is not known until `SetUp` has started the
        // server.
        return awaitTask(client.send("PUT", httpsUrl(QStringLiteral("127.0.0.1"), server.port(), path),
                                     headers, QJsonDocument(document).toJson(QJsonDocument::Compact)))
            .status;
    }

    QList<QPair<QByteArray, QByteArray>> proof() const {
        return {{"x-webcam-pair-id", pairIdForHost.toUtf8()},
                {"x-webcam-fingerprint", host.fingerprint.toUtf8()},
                {"authorization", "Bearer " + token.toUtf8()}};
    }

    // Members are initialised in this order, and `server` takes its certificate and key from
    // `controller`, so it has to stay below it.
    Identity controller = Identity::make();
    Identity host = Identity::make();
    const QString pairIdForHost = newOpaqueId();
    const QString sessionId = newOpaqueId();
    const QString token = newSecretToken();
    ControllerServer server{controller.tls.certificate, controller.tls.privateKey};
};

// Only the host of an open session is heard, whatever it gets wrong; each refusal is noted.
TEST_F(ControllerServerTest, OnlyTheHostsProofIsAccepted) {
    const Identity stranger = Identity::make();
    // Returns the full proof with one header's value swapped. A name that matches no header leaves
    // the proof intact, so the spelling must be the one used in `proof()`.
    const auto with = [&](const QByteArray& name, const QByteArray& value) {
        auto headers = proof();
        for (auto& header : headers)
            if (header.first == name)
                header.second = value;
        return headers;
    };
    struct Case {
        const char* what;
        // The calls are stored and run later in the loop. They capture by reference, which works
        // because the loop is in the same scope as the locals they use.
        std::function<int()> call;
        int status;
    };
    const Case cases[] = {
        {"the proof", [&] { return put(host, proof(), validDocument(sessionId)); }, 200},
        {"fingerprint header in upper case",
         [&] {
             // Accepted because the server lowers both sides of the fingerprint comparison.
             return put(host, with("x-webcam-fingerprint", host.fingerprint.toUpper().toUtf8()),
                        validDocument(sessionId));
         },
         200},
        {"another bearer",
         [&] {
             return put(host, with("authorization", "Bearer " + newSecretToken().toUtf8()),
                        validDocument(sessionId));
         },
         401},
        {"another pair id",
         [&] {
             return put(host, with("x-webcam-pair-id", newOpaqueId().toUtf8()), validDocument(sessionId));
         },
         401},
        {"another fingerprint",
         [&] {
             // The certificate is still the host's here, so it is the header check that refuses.
             // The next case turns this around: correct headers, a stranger's certificate.
             return put(host, with("x-webcam-fingerprint", stranger.fingerprint.toUtf8()),
                        validDocument(sessionId));
         },
         401},
        {"another certificate", [&] { return put(stranger, proof(), validDocument(sessionId)); }, 401},
        {"a broken document",
         [&] {
             // The proof is complete, so this request gets past the 401 checks and fails on the
             // document, hence 400.
             QJsonObject document = validDocument(sessionId);
             document.remove(QStringLiteral("phase"));
             return put(host, proof(), document);
         },
         400},
    };
    for (const Case& each : cases)
        EXPECT_EQ(each.call(), each.status) << each.what;
    // Two of the seven cases answer 200, so two documents are kept. This is an ASSERT because
    // `first()` below must not run on an empty list.
    ASSERT_EQ(server.pushes().size(), 2);
    EXPECT_EQ(server.pushes().first().revision, 3);
    EXPECT_EQ(server.pushes().first().document, validDocument(sessionId));
    // The other five each leave one note: four refused proofs and one broken document. The joined
    // notes are printed when the count is off.
    EXPECT_EQ(server.problems().size(), 5) << server.problems().join(u'\n').toStdString();
}

// The document rules catch each kind of break on their own.
TEST(StateDocumentRules, EachBreakIsNamed) {
    const QString id = newOpaqueId();
    // The unbroken document must give no problems first; otherwise the loop below would pass for a
    // reason unrelated to the breaks.
    EXPECT_EQ(stateDocumentProblems(validDocument(id)), QStringList());
    const std::function<void(QJsonObject&)> breaks[] = {
        [](QJsonObject& d) { d.insert("extra", 1); },
        [](QJsonObject& d) { d.insert("stableErrorCode", QJsonValue()); },
        [](QJsonObject& d) { d.insert("previewWidth", 1921); },
        [](QJsonObject& d) { d.insert("phase", "paused"); },
        [](QJsonObject& d) { d.insert("recordingState", "idle"); },
        [](QJsonObject& d) { d.remove("recordingArtifactId"); },
        [](QJsonObject& d) { d.insert("selectedCameraName", "Cam\tera"); },
        [](QJsonObject& d) { d.insert("recordingStartedAt", "2026-01-02 03:04:05Z"); },
        [](QJsonObject& d) {
            // Repeats the same artifact, so two entries share one id. `toArray` returns a copy,
            // which is why the changed array has to be inserted again.
            QJsonArray artifacts = d.value("artifacts").toArray();
            artifacts.append(artifacts.first());
            d.insert("artifacts", artifacts);
        },
        [](QJsonObject& d) {
            // Turns the recording video into a photo that has a duration while its status stays
            // "recording".
            QJsonObject artifact = d.value("artifacts").toArray().first().toObject();
            artifact.insert("kind", "photo");
            artifact.insert("durationMs", 10);
            d.insert("artifacts", QJsonArray{artifact});
        },
        [](QJsonObject& d) {
            // Adds a width to an artifact that has no height.
            QJsonObject artifact = d.value("artifacts").toArray().first().toObject();
            artifact.insert("width", 640);
            d.insert("artifacts", QJsonArray{artifact});
        },
    };
    for (const auto& breakIt : breaks) {
        // A fresh document per break keeps one break from hiding behind an earlier one.
        QJsonObject document = validDocument(id);
        breakIt(document);
        // Checks that something was reported, not its wording, so rule messages can change freely.
        EXPECT_FALSE(stateDocumentProblems(document).isEmpty())
            << QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
    }
}

// Staying in the same phase is legal, as "previewing" to itself shows. "ended" is reached from
// "windingDown" but not straight from "previewing", and it does not lead back to "previewing".
TEST(StateDocumentRules, PhasesMoveOnlyAlongTheTable) {
    EXPECT_TRUE(isLegalPhaseChange("negotiating", "previewing"));
    EXPECT_TRUE(isLegalPhaseChange("reconnecting", "previewing"));
    EXPECT_TRUE(isLegalPhaseChange("windingDown", "ended"));
    EXPECT_TRUE(isLegalPhaseChange("previewing", "previewing"));
    EXPECT_FALSE(isLegalPhaseChange("negotiating", "reconnecting"));
    EXPECT_FALSE(isLegalPhaseChange("previewing", "ended"));
    EXPECT_FALSE(isLegalPhaseChange("ended", "previewing"));
}

} // namespace
