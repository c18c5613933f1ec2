/*
 * Runs the pairing exchange between devices within one process, over TLS on loopback addresses. A
 * requester sends its request under its own certificate. The other side's host checks it, opens a
 * page on its screen, and replies when the page is answered or the time limit passes. On approval
 * both sides store an entry whose ids cross. Client and server share one event loop, so a test
 * that wants a page answered connects a handler before the blocking pairWith, or runs the request
 * as a separate task. Some tests replace one end with raw bodies or a scripted host.
 */
#include "NetTestSupport.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerHttpClients.h"
#include "net/client/PeerUrls.h"
#include "net/http/JsonResponse.h"
#include "net/http/Router.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/nearby/NearbyScanner.h"
#include "net/pairing/PairDto.h"
#include "net/pairing/PairId.h"
#include "net/pairing/PairRoutes.h"
#include "net/pairing/PairingHost.h"
#include "net/pairing/PairingRequester.h"
#include "net/pairing/PairingScreen.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString localhost = QStringLiteral("127.0.0.1");

// One installation in this process: its identity, paired-device list, pins and clients, the pair
// route on its own HTTPS server on 127.0.0.1, both sides of pairing, and a screen that records what
// it was asked to show.
struct Installation {
    // The default limit of 300 s lies far beyond a test's run, so a request ends by it only where
    // a test passes a shorter one. The initializers follow the order of the members: `favorites`
    // reads `stored` and `clients` uses `pins`, so both must exist first.
    Installation(const QString& name, const TestIdentity& identity, std::chrono::milliseconds limit = 300s,
                 std::chrono::milliseconds cooldown = PairingHost::refusalCooldown)
        : alias(name)
        , identity(identity)
        , favorites(FavoriteDevicesStorage{[this] { return std::optional(stored); },
                                           [this](const QStringList& texts) { stored = texts; }})
        , clients(pins, identity.certificate, identity.key) {
        screen.setShown(true);
        QObject::connect(&screen, &PairingScreen::messageShown, [this](bool error, const QString& text) {
            messages.append({error, text});
        });
        // Keeping the shared pointer holds a request alive after the host has let go of it, which
        // lets a test try to answer a stale page.
        QObject::connect(&screen, &PairingScreen::requestPageOpened,
                         [this](std::shared_ptr<PairingRequest> request) { pages.append(request); });

        PairingHost::Dependencies hostDeps;
        hostDeps.favorites = &favorites;
        // The flags are read anew through these functions at each call, so a test can flip them
        // between two requests.
        hostDeps.discoverable = [this] { return discoverable; };
        hostDeps.blockUnpaired = [this] { return blockUnpaired; };
        // Evaluated late, because the server is bound further down and its port is unknown here.
        // `this->` is needed because the constructor's parameter hides the member and is not
        // captured.
        hostDeps.serverStart = [this] { return ServerStart{alias, this->identity.fingerprint, port()}; };
        hostDeps.deviceModel = QStringLiteral("Linux");
        hostDeps.setPairFingerprint = [this](std::optional<QString> fingerprint) {
            pairFingerprint = std::move(fingerprint);
        };
        hostDeps.openRequestPage = [this](std::shared_ptr<PairingRequest> request) {
            screen.openRequestPage(std::move(request));
        };
        hostDeps.newPairId = &newPairId;
        hostDeps.limit = limit;
        hostDeps.cooldown = cooldown;
        host = std::make_unique<PairingHost>(std::move(hostDeps));

        DiscoveryRoutes::Options options;
        options.deviceModel = QStringLiteral("Linux");
        // A device that greets this installation has its stored address renewed here, which is how
        // a paired device gets a new port without pairing again.
        options.updateFavoriteAddress = [this](const Device& device) {
            favorites.updateAddress(device.fingerprint, device.alias, device.ip, device.port);
        };
        handlers = std::make_unique<DiscoveryRoutes>(std::move(options));
        pairRoutes = std::make_unique<PairRoutes>(
            [this](HttpRequest& request) { return host->handlePairRequest(request); });
        auto router = std::make_shared<Router>();
        // Port 0 lets the system pick a free one, so several installations can run side by side.
        // The routes are registered after the binding because they are given the real port, and
        // the router is shared so that the server sees them.
        server = bindHttpsServer(0, router, serverTlsConfiguration(identity.certificate, identity.key));
        handlers->registerRoutes(*router, ServerStart{alias, identity.fingerprint, port()});
        pairRoutes->registerRoutes(*router, ServerStart{alias, identity.fingerprint, port()});

        PairingRequester::Dependencies requesterDeps;
        requesterDeps.favorites = &favorites;
        // Asked for at the time of a request, so changes to `announcedPort` and
        // `claimedFingerprint` take effect on the next pairing.
        requesterDeps.thisDevice = [this] { return ownDevice(); };
        requesterDeps.client = &clients.sessionClient;
        requesterDeps.pins = &pins;
        // The probe's answer is a plain flag, so a test decides whether a device that could not be
        // reached counts as offline.
        requesterDeps.probeDevice = [this](Device) -> QCoro::Task<bool> { co_return probeAnswers; };
        requesterDeps.addLog = [this](const QString& line) { log.append(line); };
        requesterDeps.screen = &screen;
        requesterDeps.newPairId = &newPairId;
        requester = std::make_unique<PairingRequester>(std::move(requesterDeps));
    }

    // Gives -1 as long as no server is bound.
    int port() const { return server ? server->port() : -1; }

    // What this installation says about itself in a pair request. The two overrides let a test
    // announce a port or a fingerprint other than the real one, while the TLS certificate stays
    // its own.
    Device ownDevice() const {
        return Device{
            localhost, announcedPort.value_or(port()), claimedFingerprint.value_or(identity.fingerprint),
            alias,     QStringLiteral("Linux"),        DeviceType::windows};
    }

    // This installation as another one finds it in its nearby list.
    Device asNearby() const {
        return Device{localhost,          port(), identity.fingerprint, alias, QStringLiteral("Linux"),
                      DeviceType::windows};
    }

    // Blocks until the outcome is known, while the event loop goes on serving the other
    // installation. `false` skips the confirmation sheet.
    PairingOutcome pairWith(const Installation& other) {
        return awaitTask(requester->pairWithDevice(other.asNearby(), false));
    }

    // What the page does on Approve: store the device, then answer.
    static void approve(PairingRequest& request, FavoriteDevicesNotifier& favorites) {
        // Saved before the answer is given, so a requester that hears "yes" is already in the
        // list.
        favorites.save(request.pendingDevice());
        request.answer(true);
    }

    QString alias;
    // A reference, so the identity must outlive the installation. Those of the test suite do.
    const TestIdentity& identity;
    QStringList stored;
    FavoriteDevicesNotifier favorites;
    PeerCertificatePins pins;
    PeerHttpClients clients;
    PairingScreen screen;
    std::unique_ptr<PairingHost> host;
    std::unique_ptr<DiscoveryRoutes> handlers;
    std::unique_ptr<PairRoutes> pairRoutes;
    std::unique_ptr<HttpsServer> server;
    // Members are destroyed in reverse order. The requester goes first and the server before the
    // routes and the host it calls, while the favorites, pins, clients and screen that are held by
    // raw pointer go after them.
    std::unique_ptr<PairingRequester> requester;

    bool discoverable = true;
    bool blockUnpaired = false;
    bool probeAnswers = true;
    // When set, it replaces the server's port in what is announced, including by numbers that are
    // no valid port.
    std::optional<int> announcedPort;
    std::optional<QString> claimedFingerprint;
    // The requester's fingerprint while its request waits on the page, and empty again once the
    // request has ended, however it ended.
    std::optional<QString> pairFingerprint;
    // Pairs of an error flag and the text, in the order shown.
    QList<std::pair<bool, QString>> messages;
    QList<std::shared_ptr<PairingRequest>> pages;
    QStringList log;
};

class PairingFlowTest : public ::testing::Test {
protected:
    // The identities are made once for the suite. Tests can share them because an installation
    // takes its identity as const and keeps its list, pins and server to itself.
    static void SetUpTestSuite() {
        identityA = new TestIdentity(TestIdentity::make(QStringLiteral("a")));
        identityB = new TestIdentity(TestIdentity::make(QStringLiteral("b")));
        identityC = new TestIdentity(TestIdentity::make(QStringLiteral("c")));
    }
    static void TearDownTestSuite() {
        delete identityA;
        delete identityB;
        delete identityC;
    }

    // Answers every page that B opens from now on with `answer` (the page's Approve or Decline).
    void answerPagesOf(Installation& host, bool answer) {
        // The constructor's own handler was connected earlier and so runs first: the page is
        // already in `pages` when it is answered. With the screen as context, the connection ends
        // together with it. A second call adds a handler and does not replace the first.
        QObject::connect(&host.screen, &PairingScreen::requestPageOpened, &host.screen,
                         [&host, answer](std::shared_ptr<PairingRequest> request) {
                             if (answer)
                                 Installation::approve(*request, host.favorites);
                             else
                                 request->answer(false);
                         });
    }

    static TestIdentity* identityA;
    static TestIdentity* identityB;
    static TestIdentity* identityC;
};

TestIdentity* PairingFlowTest::identityA = nullptr;
TestIdentity* PairingFlowTest::identityB = nullptr;
TestIdentity* PairingFlowTest::identityC = nullptr;

TEST_F(PairingFlowTest, ApprovalStoresEachSideWithTheOthersPairId) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    // Must come before pairWith, which does not return until the page has been answered.
    answerPagesOf(b, true);

    const PairingOutcome outcome = a.pairWith(b);

    EXPECT_EQ(outcome.kind, PairingOutcome::Kind::paired);
    ASSERT_EQ(a.favorites.state().size(), 1);
    ASSERT_EQ(b.favorites.state().size(), 1);
    const FavoriteDevice atA = a.favorites.state().front();
    const FavoriteDevice atB = b.favorites.state().front();
    EXPECT_EQ(atA.fingerprint, identityB->fingerprint);
    EXPECT_EQ(atB.fingerprint, identityA->fingerprint);
    // Each side's own id is what the other sends back: the ids cross.
    EXPECT_EQ(atA.pairId, atB.id);
    EXPECT_EQ(atB.pairId, atA.id);
    EXPECT_TRUE(isOpaqueId(atA.id));
    // The two ids are made separately, one on each side, so equal ones would mean that a side had
    // copied the other's.
    EXPECT_NE(atA.id, atB.id);
    EXPECT_EQ(atB.ip, localhost);
    EXPECT_EQ(atB.port, a.port());
    EXPECT_EQ(atB.alias, QStringLiteral("Alpha"));
    EXPECT_EQ(atA.port, b.port());
    // U+2068 and U+2069 isolate the name, so that one written right to left does not reorder the
    // words around it. The log below holds the bare name.
    EXPECT_EQ(a.messages, (QList<std::pair<bool, QString>>{
                              {false, QStringLiteral("Pairing request sent to \u2068Bravo\u2069")},
                              {false, QStringLiteral("Paired with \u2068Bravo\u2069")}}));
    EXPECT_EQ(a.log, (QStringList{QStringLiteral("[TCP] Sending /PAIR to Bravo, 127.0.0.1"),
                                  QStringLiteral("[TCP] Pairing response from Bravo: 200")}));
    EXPECT_EQ(b.host->pendingRequest(), nullptr);
    EXPECT_EQ(b.pairFingerprint, std::nullopt);
}

TEST_F(PairingFlowTest, RepairingKeepsNameAndPermissionsButTakesNewIds) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, true);
    ASSERT_EQ(a.pairWith(b).kind, PairingOutcome::Kind::paired);
    // Each side changes its own entry between the two pairings, so a second pairing that built its
    // entry from the request alone would lose these edits.
    FavoriteDevice edited = a.favorites.state().front();
    edited.editedAlias = QStringLiteral("Desk");
    edited.allowRecordVideo = false;
    a.favorites.save(edited);
    FavoriteDevice editedAtB = b.favorites.state().front();
    editedAtB.allowTakePhotos = false;
    b.favorites.save(editedAtB);

    const PairingOutcome again = a.pairWith(b);

    // The name given by the user wins over the alias the device announces: "Desk", not "Bravo".
    EXPECT_EQ(again.message, QStringLiteral("Paired with \u2068Desk\u2069"));
    ASSERT_EQ(a.favorites.state().size(), 1);
    const FavoriteDevice atA = a.favorites.state().front();
    const FavoriteDevice atB = b.favorites.state().front();
    EXPECT_NE(atA.id, edited.id);
    EXPECT_EQ(atA.editedAlias, QStringLiteral("Desk"));
    EXPECT_FALSE(atA.allowRecordVideo);
    EXPECT_FALSE(atB.allowTakePhotos);
    // The ids cross again after the renewal. An old id left on one side would break the match.
    EXPECT_EQ(atA.pairId, atB.id);
    EXPECT_EQ(atB.pairId, atA.id);
}

TEST_F(PairingFlowTest, DeclineStoresNothing) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, false);

    const PairingOutcome outcome = a.pairWith(b);

    EXPECT_EQ(outcome.kind, PairingOutcome::Kind::failed);
    // The refusal is shown as an error with a plain reason, while the log keeps the HTTP status,
    // 403.
    EXPECT_EQ(a.messages.last(),
              std::pair(true, QStringLiteral("\u2068Bravo\u2069: Pairing request declined")));
    EXPECT_TRUE(a.favorites.state().isEmpty());
    EXPECT_TRUE(b.favorites.state().isEmpty());
    EXPECT_TRUE(a.log.last().startsWith(QStringLiteral("[TCP] Error while pairing with Bravo: [403]")))
        << a.log.last().toStdString();
}

TEST_F(PairingFlowTest, ASecondRequestWhilePendingIsBusyAndTheFirstStillCompletes) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    Installation c(QStringLiteral("Charlie"), *identityC);

    std::optional<PairingOutcome> first;
    // The lambda captures nothing and takes references as parameters, because the closure is a
    // temporary that ends with this statement while the coroutine runs on. Parameters are kept in
    // the coroutine's own frame, captures would be gone.
    auto firstTask = [](Installation& from, Installation& to,
                        std::optional<PairingOutcome>& out) -> QCoro::Task<void> {
        out = co_await from.requester->pairWithDevice(to.asNearby(), false);
    }(a, b, first);
    // B has to hold the first request before C asks, or C could be the one that gets the page.
    ASSERT_TRUE(waitUntil([&] { return !b.pages.isEmpty(); }));
    EXPECT_EQ(b.pairFingerprint, identityA->fingerprint);

    const PairingOutcome busy = c.pairWith(b);
    EXPECT_EQ(busy.message, QStringLiteral("\u2068Bravo\u2069: Busy with another request"));
    // The refusal of C leaves the first request untouched.
    EXPECT_TRUE(b.pages.front()->isOpen());

    Installation::approve(*b.pages.front(), b.favorites);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->kind, PairingOutcome::Kind::paired);

    // Once answered, the host takes a new request.
    answerPagesOf(b, true);
    // C is heard this time, although a busy answer went to the same address shortly before: being
    // told "busy" starts no cooldown.
    EXPECT_EQ(c.pairWith(b).kind, PairingOutcome::Kind::paired);
    EXPECT_EQ(b.favorites.state().size(), 2);
}

TEST_F(PairingFlowTest, TheTimeLimitRefusesAndThePageCanNoLongerApprove) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    // Nothing answers B's page in this test, so the request can end only through the limit of 300
    // ms.
    Installation b(QStringLiteral("Bravo"), *identityB, 300ms);

    const PairingOutcome outcome = a.pairWith(b);

    // To the requester, running out of time reads the same as a decline.
    EXPECT_EQ(outcome.message, QStringLiteral("\u2068Bravo\u2069: Pairing request declined"));
    ASSERT_EQ(b.pages.size(), 1);
    const std::shared_ptr<PairingRequest> page = b.pages.front();
    EXPECT_FALSE(page->isOpen());
    EXPECT_EQ(page->result(), false);
    // The page closes with the result false, and a late approval returns false to tell its caller
    // that it did not count.
    EXPECT_FALSE(page->answer(true));
    EXPECT_EQ(b.host->pendingRequest(), nullptr);
    EXPECT_EQ(b.pairFingerprint, std::nullopt);
    EXPECT_TRUE(a.favorites.state().isEmpty());
}

TEST_F(PairingFlowTest, ARequesterThatHangsUpFreesTheSlotAtOnceAndItsPageCannotApprove) {
    Installation b(QStringLiteral("Bravo"), *identityB);
    Installation c(QStringLiteral("Charlie"), *identityC);
    // A asks from another loopback address, so that the cooldown its hang-up earns is its own.
    RawTlsClient a(quint16(b.port()), identityA, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(a.connected());
    const QByteArray body = PairDto{RegisterDto{QStringLiteral("Alpha"), std::nullopt, DeviceType::mac,
                                                identityA->fingerprint, 5000, protocolVersion},
                                    newPairId()}
                                .toJson();
    // The request is written out by hand. The content length must match the body exactly, as a
    // larger number would leave the server waiting for more and no page would open.
    a.send("POST /korvel/zentar/pair HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-type: application/json\r\n"
           "content-length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(waitUntil([&] { return !b.pages.isEmpty(); }));
    const std::shared_ptr<PairingRequest> page = b.pages.front();
    EXPECT_TRUE(page->isOpen());
    EXPECT_EQ(b.pairFingerprint, identityA->fingerprint);

    a.socket().disconnectFromHost();
    // With the default limit of 300 s, the slot can become free this soon only because the host
    // noticed the closed connection.
    ASSERT_TRUE(waitUntil([&] { return b.host->pendingRequest() == nullptr; }));
    // A withdrawn request is marked as such, which tells it apart from one that was declined,
    // though the result is false for both.
    EXPECT_TRUE(page->isWithdrawn());
    EXPECT_EQ(page->result(), false);
    EXPECT_FALSE(page->answer(true)) << "the stale page can no longer approve";
    EXPECT_EQ(b.pairFingerprint, std::nullopt);
    EXPECT_TRUE(b.favorites.state().isEmpty());

    // The slot is free: another device is heard, not told that the host is busy.
    answerPagesOf(b, true);
    EXPECT_EQ(c.pairWith(b).kind, PairingOutcome::Kind::paired);
    ASSERT_EQ(b.favorites.state().size(), 1);
    EXPECT_EQ(b.favorites.state().front().fingerprint, identityC->fingerprint);
}

TEST_F(PairingFlowTest, AnAddressRefusedWaitsACooldownBeforeItMayAskAgain) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    // A long limit and a cooldown of 500 ms, so that the cooldown is the one time that matters
    // here.
    Installation b(QStringLiteral("Bravo"), *identityB, 300s, 500ms);
    // Read by the handler when a page opens, so changing it later switches the same handler from
    // declining to approving.
    bool approve = false;
    QObject::connect(&b.screen, &PairingScreen::requestPageOpened, &b.screen,
                     [&](std::shared_ptr<PairingRequest> request) {
                         if (approve)
                             Installation::approve(*request, b.favorites);
                         else
                             request->answer(false);
                     });
    EXPECT_EQ(a.pairWith(b).message, QStringLiteral("\u2068Bravo\u2069: Pairing request declined"));
    // The cooldown began before the refusal reached the requester.
    QElapsedTimer sinceRefusal;
    sinceRefusal.start();
    ASSERT_EQ(b.pages.size(), 1);

    // At once again: refused as limited before any page opens.
    approve = true;
    // The handler would approve by now, so this reply shows that the request did not get as far as
    // a page. Status 429 is worded as waiting for approval, not as a refusal.
    EXPECT_EQ(a.pairWith(b).message, QStringLiteral("Waiting for approval on \u2068Bravo\u2069"));
    EXPECT_TRUE(a.log.last().startsWith(QStringLiteral("[TCP] Error while pairing with Bravo: [429]")))
        << a.log.last().toStdString();
    EXPECT_EQ(b.pages.size(), 1);

    // Once the cooldown has passed the request reaches the page again. A timer may fire a little
    // early, so the time is read from the clock.
    while (!sinceRefusal.hasExpired(500))
        QCoro::waitFor(QCoro::sleepFor(10ms));
    EXPECT_EQ(a.pairWith(b).kind, PairingOutcome::Kind::paired);
    EXPECT_EQ(b.pages.size(), 2);
}

TEST_F(PairingFlowTest, AFingerprintInAnotherLetterCaseIsStoredOnceInTheCertificatesForm) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, true);
    ASSERT_EQ(a.pairWith(b).kind, PairingOutcome::Kind::paired);

    // The same certificate asks again, writing its fingerprint in upper case; only a device paired
    // before may ask, so the lookup must find the first entry.
    a.claimedFingerprint = identityA->fingerprint.toUpper();
    // Set after the first pairing, which an unknown device could not have made with the block in
    // place.
    b.blockUnpaired = true;
    ASSERT_EQ(a.pairWith(b).kind, PairingOutcome::Kind::paired);

    // The favorites list itself treats another letter case as another device. One entry here means
    // that the host brings the claimed fingerprint to the certificate's form before it looks up
    // and saves.
    ASSERT_EQ(b.favorites.state().size(), 1);
    const FavoriteDevice atB = b.favorites.state().front();
    const FavoriteDevice atA = a.favorites.state().front();
    EXPECT_EQ(atB.fingerprint, identityA->fingerprint);
    EXPECT_EQ(atB.pairId, atA.id);
    EXPECT_EQ(atA.pairId, atB.id);
    ASSERT_EQ(b.pages.size(), 2);
    // The page too is given the certificate's form, so approving it saves under the key already in
    // use.
    EXPECT_EQ(b.pages.last()->pendingDevice().fingerprint, identityA->fingerprint);
}

TEST_F(PairingFlowTest, AnswersAfterTheFirstAreIgnored) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    QObject::connect(&b.screen, &PairingScreen::requestPageOpened, &b.screen,
                     [&b](std::shared_ptr<PairingRequest> r) {
                         Installation::approve(*r, b.favorites);
                         // Leaving the page afterwards refuses, which must not undo the approval.
                         r->answer(false);
                     });
    // The approval came first and stands: the second answer changes neither the reply nor the
    // stored entry.
    EXPECT_EQ(a.pairWith(b).kind, PairingOutcome::Kind::paired);
}

TEST_F(PairingFlowTest, AClaimedFingerprintThatIsNotTheCertificatesIsRefused) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    Installation c(QStringLiteral("Charlie"), *identityC);
    answerPagesOf(b, true);
    // A claims to be C while its TLS certificate is A's own.
    a.claimedFingerprint = identityC->fingerprint;

    const PairingOutcome outcome = a.pairWith(b);

    EXPECT_EQ(outcome.kind, PairingOutcome::Kind::failed);
    // B would approve any page, so the empty list shows that the claim was compared with the
    // certificate before anyone was asked.
    EXPECT_TRUE(b.pages.isEmpty());
    EXPECT_TRUE(b.favorites.state().isEmpty());
    EXPECT_TRUE(a.favorites.state().isEmpty());
    EXPECT_TRUE(a.log.last().contains(QStringLiteral("[403]"))) << a.log.last().toStdString();
}

TEST_F(PairingFlowTest, AnAnswerFromAnotherCertificateThanThePinnedOneStoresNothing) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, true);
    // The address leads to B's server, but the fingerprint expected there is C's. B's certificate
    // does not match it, so the exchange ends before B opens a page.
    Device impostor = b.asNearby();
    impostor.fingerprint = identityC->fingerprint;

    const PairingOutcome outcome = awaitTask(a.requester->pairWithDevice(impostor, false));

    // The probe flag is still true, so the device counts as online and the message does not call
    // it offline.
    EXPECT_EQ(outcome.message, QStringLiteral("Could not pair with \u2068Bravo\u2069"));
    EXPECT_TRUE(b.pages.isEmpty());
    EXPECT_TRUE(a.favorites.state().isEmpty());
}

// The info probes and hellos a pass over the paired devices sends, recorded and never answered.
class RecordedProbes : public DeviceRequests {
public:
    // Notes the address and finds nobody. An attempt to dial is thereby visible even though it has
    // no result.
    QCoro::Task<std::optional<Device>> fetchDeviceInfo(bool, QString ip, int port,
                                                       std::optional<QString>) override {
        dialled.append(ip + u':' + QString::number(port));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString>, QString ip, int port) override {
        dialled.append(ip + u':' + QString::number(port));
        co_return std::nullopt;
    }

    QStringList dialled;
};

// A requester whose server is stopped sends port -1: the host stores it as a device with no server
// known (a number that is no port alike), never dials it, and takes its port once it greets the host
// from a running server.
TEST_F(PairingFlowTest, ADeviceWithoutItsServerIsStoredWithPortMinusOneAndNeverDialled) {
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, true);
    RecordedProbes probes;
    TestNearbyContext context;
    // The notifier keeps references to `probes` and `context`, which are declared first to outlive
    // it. The clock stands still at 0, so nothing here depends on passing time.
    NearbyDevicesNotifier nearby({.requests = probes, .context = context, .clock = [] { return qint64(0); }});
    NearbyScanner scanner(nearby, {});
    Installation a(QStringLiteral("Alpha"), *identityA);
    // Valid ports run from 1 to 65535, so 0 and 65536 lie just outside on either side. Each round
    // pairs the same device again, hence the single entry.
    for (const int port : {-1, 0, 65536}) {
        a.announcedPort = port;
        EXPECT_EQ(a.pairWith(b).message, QStringLiteral("Paired with \u2068Bravo\u2069")) << port;
        ASSERT_EQ(b.favorites.state().size(), 1);
        EXPECT_EQ(b.favorites.state().front().port, -1) << port;
        EXPECT_FALSE(b.favorites.state().front().hasKnownServer());
        // Does the pass over the paired devices with the list as it stands. An entry without a
        // known server must be left out of it.
        awaitTask(scanner.probeFavoriteDevices(b.favorites.state()));
        EXPECT_TRUE(probes.dialled.isEmpty()) << port << ": " << probes.dialled.join(u' ').toStdString();
    }

    // Heard from again with its server's port, the device is dialled there.
    const RegisterDto hello{QStringLiteral("Alpha"), std::nullopt, DeviceType::windows,
                            identityA->fingerprint,  a.port(),     protocolVersion};
    // Sent under A's certificate to B's hello route, whose handler passes the new port on to the
    // favorites.
    const PeerReply greeted =
        awaitTask(a.clients.probeClient.send("POST", apiRouteUrl(ApiRoute::hello, localhost, b.port()),
                                             {{"content-type", "application/json"}}, hello.toJson()));
    ASSERT_EQ(greeted.status, 200);
    EXPECT_EQ(b.favorites.state().front().port, a.port());
    awaitTask(scanner.probeFavoriteDevices(b.favorites.state()));
    EXPECT_EQ(probes.dialled, QStringList{localhost + u':' + QString::number(a.port())});
}

// The host's refusals, in the order of its checks, seen by a client that sends its own bodies.
TEST_F(PairingFlowTest, HostRefusalsFollowTheOrderOfItsChecks) {
    Installation b(QStringLiteral("Bravo"), *identityB);
    PeerCertificatePins pins;
    PeerHttpClients clients(pins, identityA->certificate, identityA->key);
    // Posts straight to the pair route, past the requester, so that bodies can be sent which a
    // real requester would not produce.
    const auto post = [&](const QByteArray& body) {
        const QUrl url = apiRouteUrl(ApiRoute::pair, localhost, b.port());
        const QList<QPair<QByteArray, QByteArray>> headers{{"content-type", "application/json"}};
        return awaitTask(clients.probeClient.send("POST", url, headers, body));
    };
    const auto message = [](const PeerReply& reply) {
        return QJsonDocument::fromJson(reply.body).object().value(u"message").toString();
    };
    // An empty port stands for a message without that field. The pair id is new in each body, so
    // no request repeats an earlier one.
    const auto pairBody = [&](const QString& version, std::optional<qint64> port) {
        return PairDto{RegisterDto{QStringLiteral("Alpha"), std::nullopt, DeviceType::mac,
                                   identityA->fingerprint, port, version},
                       newPairId()}
            .toJson();
    };
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        const char* message;
    };
    // The first two bodies fail while being read and give 400. The third is well formed, so it
    // gets as far as the version check and gives 405.
    const Case cases[] = {
        {"not JSON", "{", 400, "Request body malformed"},
        {"no pairId", R"({"info":{"alias":"x","fingerprint":"y","version":"V10"}})", 400,
         "Request body malformed"},
        {"other version", pairBody(QStringLiteral("X1"), 5000), 405, "Incompatible application"},
    };
    for (const Case& c : cases) {
        const PeerReply reply = post(c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(message(reply), QString::fromLatin1(c.message)) << c.name;
    }
    b.discoverable = false;
    EXPECT_EQ(post(pairBody(protocolVersion, 5000)).status, 404);
    // Set back so that the next request passes this check and is stopped by the block on unpaired
    // devices instead.
    b.discoverable = true;
    b.blockUnpaired = true;
    EXPECT_EQ(message(post(pairBody(protocolVersion, 5000))), QStringLiteral("Not available"));
    EXPECT_TRUE(b.pages.isEmpty());

    // A device paired before passes the block; without "port" it is stored at the host's own port.
    FavoriteDevice known;
    // Recognisable values of the right length for the ids, and a port of 1, so it shows whether
    // the new pairing has replaced them.
    known.id = QStringLiteral("1").repeated(32);
    known.fingerprint = identityA->fingerprint;
    known.ip = localhost;
    known.port = 1;
    known.alias = QStringLiteral("Old");
    known.pairId = QStringLiteral("2").repeated(32);
    b.favorites.save(known);
    answerPagesOf(b, true);
    // The refusals above started no cooldown for this address, or the status would be 429 instead
    // of 200.
    const PeerReply approved = post(pairBody(protocolVersion, std::nullopt));
    ASSERT_EQ(approved.status, 200);
    EXPECT_EQ(b.favorites.state().front().port, b.port());
    const PairDto answer = PairDto::fromJson(QJsonDocument::fromJson(approved.body).object());
    EXPECT_EQ(answer.info.fingerprint, identityB->fingerprint);
    EXPECT_EQ(answer.info.alias, QStringLiteral("Bravo"));
    EXPECT_EQ(answer.info.port, b.port());
    // The id in the reply is the one B keeps as its own for this device, the same crossing as
    // between two installations.
    EXPECT_EQ(answer.pairId, b.favorites.state().front().id);
}

TEST_F(PairingFlowTest, AnUnreachableDeviceIsOfflineOrNotPairedAsTheProbeSays) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    // The temporary installation is destroyed at the end of this statement, and the copied
    // description keeps a port where nothing listens any more.
    Device gone = Installation(QStringLiteral("Gone"), *identityB).asNearby(); // its server ends here
    a.probeAnswers = false;
    EXPECT_EQ(awaitTask(a.requester->pairWithDevice(gone, false)).message,
              QStringLiteral("\u2068Gone\u2069 is offline"));
    a.probeAnswers = true;
    // The connection fails just as before. The probe's answer alone turns "is offline" into "Could
    // not pair".
    EXPECT_EQ(awaitTask(a.requester->pairWithDevice(gone, false)).message,
              QStringLiteral("Could not pair with \u2068Gone\u2069"));
}

TEST_F(PairingFlowTest, TheConfirmationSheetDecidesWhetherAnythingIsSent) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    Installation b(QStringLiteral("Bravo"), *identityB);
    answerPagesOf(b, true);
    bool confirm = false;
    // The answer must carry the ticket it was asked with. `confirm` is held by reference, so one
    // handler serves both attempts.
    QObject::connect(&a.screen, &PairingScreen::confirmationRequested, &a.screen,
                     [&](int ticket, const QString&) { a.screen.answerConfirmation(ticket, confirm); });

    EXPECT_EQ(awaitTask(a.requester->pairWithDevice(b.asNearby(), true)).kind, PairingOutcome::Kind::notSent);
    // Sending a request leaves a line in the log, so an empty log shows that the refused sheet
    // stopped everything before that.
    EXPECT_TRUE(a.log.isEmpty());
    confirm = true;
    EXPECT_EQ(awaitTask(a.requester->pairWithDevice(b.asNearby(), true)).kind, PairingOutcome::Kind::paired);
}

// The requester's reading of the replies a host may give, against a host that answers as told.
TEST_F(PairingFlowTest, RepliesMapToTheRequestersMessages) {
    Installation a(QStringLiteral("Alpha"), *identityA);
    // Shared with the route's handler by reference. Assigning to it sets what the host replies
    // next.
    HttpResponse answer;
    auto router = std::make_shared<Router>();
    router->add("POST", apiRoutePath(ApiRoute::pair),
                [&answer](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return answer; });
    const auto host =
        bindHttpsServer(0, router, serverTlsConfiguration(identityB->certificate, identityB->key));
    const Device bravo{localhost,    host->port(),       identityB->fingerprint, QStringLiteral("Bravo"),
                       std::nullopt, DeviceType::windows};
    // A well-formed reply in which only the fingerprint varies. It has to name the certificate the
    // server really presents, in whatever letter case.
    const auto pairDto = [](const QString& fingerprint) {
        return PairDto{RegisterDto{QStringLiteral("Bravo"), std::nullopt, DeviceType::windows, fingerprint, 1,
                                   protocolVersion},
                       QStringLiteral("9").repeated(32)}
            .toJson();
    };
    struct Case {
        const char* name;
        HttpResponse reply;
        const char* message;
        bool isError;
        bool stored;
    };
    // The case that stores a device stands last, because the list is not emptied between rounds
    // and would hold one entry from then on. A 429 is the one refusal not shown as an error. 201
    // fails although it is a success code: pairing accepts 200 alone.
    const Case cases[] = {
        {"limited", jsonResponse(429, std::nullopt, false, QStringLiteral("Too many requests")),
         "Waiting for approval on \u2068Bravo\u2069", false, false},
        {"not found", HttpResponse::text(404, "no"), "Could not pair with \u2068Bravo\u2069", true, false},
        {"not allowed", HttpResponse::text(405, "no"), "Could not pair with \u2068Bravo\u2069", true, false},
        {"other success", jsonResponse(201, pairDto(identityB->fingerprint)),
         "\u2068Bravo\u2069: Pairing failed (error #201)", true, false},
        {"not a pairing message", jsonResponse(200, QByteArray(R"({"info":1})")),
         "\u2068Bravo\u2069: Pairing failed (invalid response)", true, false},
        {"another fingerprint", jsonResponse(200, pairDto(identityC->fingerprint)),
         "\u2068Bravo\u2069: Pairing failed (invalid response)", true, false},
        {"fingerprint in upper case", jsonResponse(200, pairDto(identityB->fingerprint.toUpper())),
         "Paired with \u2068Bravo\u2069", false, true},
    };
    for (const Case& c : cases) {
        answer = c.reply;
        // Emptied so that the last message checked below belongs to this round.
        a.messages.clear();
        const PairingOutcome outcome = awaitTask(a.requester->pairWithDevice(bravo, false));
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(outcome.isError, c.isError) << c.name;
        // The text on the screen and the text in the outcome have to agree, the error flag
        // included.
        EXPECT_EQ(a.messages.last(), std::pair(c.isError, QString::fromUtf8(c.message))) << c.name;
        EXPECT_EQ(a.favorites.state().size(), c.stored ? 1 : 0) << c.name;
    }
    // The screen says "invalid response" both for an unreadable reply and for a wrong fingerprint.
    // The log line tells the second from the first.
    EXPECT_TRUE(a.log.contains(QStringLiteral("[TCP] Pairing fingerprint mismatch from Bravo")));
    // The id from the host's reply is stored as it came, ready to be sent back to that host.
    EXPECT_EQ(a.favorites.state().front().pairId, QStringLiteral("9").repeated(32));
}

} // namespace
