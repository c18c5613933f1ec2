// The real program as webcam host with a browser as the controller's media peer: the test pairs with
// the program and speaks the session API as the controller, while headless Chromium (receiver.html)
// makes the receive-only offer, limited to the one codec asked for. The test relays that offer into the
// create request, the host's answer back to the page, the browser's candidates to the host's candidate
// route and the host's candidates, posted to the test's controller server, to the page. The browser's
// own statistics must show frames decoded in the codec asked for: H.264, then VP8 in a second session,
// each ended with DELETE, and every state document the host pushed must carry the revision after the
// one before. Runs inside a namespace with a veth pair (BrowserNamespace.h): root only, skipped
// otherwise.
#include "core/wire/WireIds.h"
#include "e2e/controller/ControllerServer.h"
#include "e2e/controller/ControllerSession.h"
#include "e2e/controller/ProgramInstance.h"
#include "e2e/controller/StateDocumentRules.h"
#include "e2e/controller/TestController.h"
#include "session/webrtc/chromium/BrowserNamespace.h"
#include "session/webrtc/chromium/BrowserSignalling.h"
#include "session/webrtc/chromium/HeadlessChromium.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSize>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>

namespace {

constexpr int framesWanted = 60;
constexpr int candidateBatchLimit = 64;
const QString sessionsPath = QStringLiteral("/korvel/zentar/webcam/sessions");

QString phaseOf(const QJsonObject& document) {
    return document.value(u"phase").toString();
}

class ChromiumHostSessionInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inBrowserNamespace())
            GTEST_SKIP() << "runs inside the namespace of the outer test";
        host = std::make_unique<ProgramInstance>(
            ProgramInstance::Options{QStringLiteral(LUMIVIEW_PATH), home.path(), QProcessEnvironment(), 1});
        ASSERT_TRUE(host->waitReady(std::chrono::milliseconds(left()))) << host->output().toStdString();
        // Reached on the namespace address, the host sees us come from there and calls us back there.
        controller =
            std::make_unique<TestController>(QString::fromLatin1(browserNamespaceAddress), host->port());
        ASSERT_EQ(awaitTask(controller->pairWith(*host)), 200) << host->output().toStdString();
    }

    void TearDown() override {
        if (controller) {
            EXPECT_EQ(controller->server().problems(), QStringList());
        }
        if (host) {
            EXPECT_EQ(host->stop(), 0);
            if (HasFailure())
                std::cerr << host->output().toStdString();
        }
    }

    int left() const { return int(deadline.remainingTime()); }

    // One session with the browser as the media peer, from its offer to DELETE.
    void previewInBrowser(PreviewCodec codec) {
        const QString codecName =
            codec == PreviewCodec::h264 ? QStringLiteral("h264") : QStringLiteral("vp8");
        QElapsedTimer clock;
        clock.start();
        BrowserSignalling page;
        ASSERT_TRUE(page.listen()) << "no page or no " << browserNamespaceAddress << " in this namespace";
        HeadlessChromium browser(page.pageUrl(QStringLiteral("codec=%1&offerer=browser").arg(codecName)));
        ASSERT_TRUE(browser.started()) << "Chromium did not start";
        const auto why = [&] { return page.describe(browser.logTail()).toStdString(); };
        ASSERT_TRUE(waitUntil(
            [&] { return !page.offer.isEmpty() || !page.errors.isEmpty() || !browser.running(); }, left()))
            << why();
        ASSERT_FALSE(page.offer.isEmpty()) << why();
        if (!page.canReceive(codec))
            GTEST_SKIP() << "this Chromium cannot receive " << codecName.toStdString();
        const qint64 offeredMs = clock.elapsed();

        // The session as a controller opens it, with the browser's offer and none of its candidates yet:
        // those follow on the candidate route once the host has answered.
        ControllerServer& server = controller->server();
        const QString sessionId = newOpaqueId();
        const QString token = newSecretToken();
        const QString leaseToken = newSecretToken();
        const QString path = sessionsPath + QLatin1Char('/') + sessionId;
        server.openSession(sessionId, token, leaseToken);
        QObject::connect(&server, &ControllerServer::candidatesPosted, &page,
                         [&page, sessionId](const QString& id, const QList<QJsonObject>& candidates) {
                             if (id == sessionId)
                                 for (const QJsonObject& candidate : candidates)
                                     page.ourCandidates.append(candidate);
                         });
        const CreateRequest request{sessionId,  token,
                                    leaseToken, int(server.port()),
                                    page.offer, PreviewWish{1280, 720, codecName, QStringLiteral("auto")},
                                    {}};
        const HostReply created = awaitTask(controller->host().send("POST", sessionsPath, request.toJson()));
        ASSERT_EQ(created.status, 201) << created.body.toStdString() << "\n" << why();
        const QJsonObject first = created.json.value(u"state").toObject();
        EXPECT_EQ(created.json.value(u"sessionId").toString(), sessionId);
        EXPECT_EQ(stateDocumentProblems(first), QStringList());
        EXPECT_EQ(first.value(u"revision").toInteger(), 1);
        EXPECT_EQ(phaseOf(first), QStringLiteral("negotiating"));
        page.answer = created.json.value(u"answerSdp").toString();

        // The browser's candidates go to the host in batches as they come, until it decodes enough.
        const auto decoded = [&] { return page.stats.value(u"framesDecoded").toInteger(); };
        const auto over = [&] {
            return decoded() >= framesWanted || !page.errors.isEmpty() || !browser.running();
        };
        qsizetype relayed = 0;
        QList<int> candidatePosts;
        while (waitUntil([&] { return relayed < page.browserCandidates.size() || over(); }, left()) &&
               !over()) {
            const QList<QJsonObject> batch = page.browserCandidates.mid(relayed, candidateBatchLimit);
            relayed += batch.size();
            candidatePosts.append(
                awaitTask(controller->host().send("POST", path + QStringLiteral("/candidates"),
                                                  candidateBatchJson(batch), token))
                    .status);
        }
        ASSERT_GE(decoded(), framesWanted) << why();
        const qint64 decodedMs = clock.elapsed();
        EXPECT_TRUE(page.errors.isEmpty()) << why();
        EXPECT_EQ(page.stats.value(u"mimeType").toString(),
                  codec == PreviewCodec::h264 ? QStringLiteral("video/H264") : QStringLiteral("video/VP8"));
        EXPECT_EQ(page.stats.value(u"connectionState").toString(), QStringLiteral("connected"));
        EXPECT_EQ(QSize(page.stats.value(u"frameWidth").toInt(), page.stats.value(u"frameHeight").toInt()),
                  QSize(first.value(u"previewWidth").toInt(), first.value(u"previewHeight").toInt()));
        EXPECT_FALSE(candidatePosts.isEmpty());
        EXPECT_EQ(candidatePosts, QList<int>(candidatePosts.size(), 200));
        EXPECT_FALSE(server.candidatesOf(sessionId).isEmpty()) << "the host posted no candidates";

        // Previewing once the host sees its frames go out; DELETE ends the session with two more pushes.
        const auto pushed = [&](const QString& phase) {
            const QList<PushedState> pushes = server.pushesOf(sessionId);
            return std::any_of(pushes.begin(), pushes.end(),
                               [&](const PushedState& push) { return phaseOf(push.document) == phase; });
        };
        ASSERT_TRUE(waitUntil([&] { return pushed(QStringLiteral("previewing")); }, left()));
        const HostReply removed = awaitTask(controller->host().send("DELETE", path, {}, token));
        EXPECT_EQ(removed.status, 200) << removed.body.toStdString();
        EXPECT_EQ(removed.json, QJsonObject());
        ASSERT_TRUE(waitUntil(
            [&] { return pushed(QStringLiteral("windingDown")) && pushed(QStringLiteral("ended")); },
            left()));

        // Pushes may overlap on the wire, so they are read by revision: one document per revision, each
        // the one after the last from the answer's on.
        std::map<qint64, QJsonObject> documents;
        for (const PushedState& push : server.pushesOf(sessionId)) {
            const auto [known, added] = documents.emplace(push.revision, push.document);
            EXPECT_TRUE(added || known->second == push.document)
                << "revision " << push.revision << " pushed with two contents";
        }
        QStringList phases;
        qint64 expected = first.value(u"revision").toInteger() + 1;
        for (const auto& [revision, document] : documents) {
            EXPECT_EQ(revision, expected++) << QJsonDocument(document).toJson().toStdString();
            phases << phaseOf(document);
        }
        EXPECT_EQ(phases, QStringList({"previewing", "windingDown", "ended"}));
        std::cout << codecName.toStdString() << ": browser decoded " << decoded() << " frames; offer after "
                  << offeredMs << " ms, frames after " << decodedMs << " ms" << std::endl;
    }

    // Bounds only a hang; the outer run ends the inner one a little later.
    const QDeadlineTimer deadline{90000};
    QTemporaryDir home;
    std::unique_ptr<ProgramInstance> host;
    std::unique_ptr<TestController> controller;
};

} // namespace

TEST(ChromiumHostSession, BrowserPreviewsTheHostInH264ThenVp8) {
    if (inBrowserNamespace())
        GTEST_SKIP() << "inner run";
    runInBrowserNamespace(QStringLiteral("ChromiumHostSessionInNamespace.H264ThenVp8"), 100000);
}

// The inner run, in the namespace of the outer test.
TEST_F(ChromiumHostSessionInNamespace, H264ThenVp8) {
    ASSERT_NO_FATAL_FAILURE(previewInBrowser(PreviewCodec::h264));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(previewInBrowser(PreviewCodec::vp8));
}
