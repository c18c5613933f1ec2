/*
 * Talks to an AutomationChannel over a local socket, one JSON command per line, and compares its
 * answers with the state of the container behind it. Channel, container and client all live in the
 * test's process, so a test can prepare state directly in the container, send a command and then
 * look at the same objects for its effect. The fixture listens before it connects, and one
 * connection carries all the commands of a test.
 */
#include "automation/AutomationChannel.h"

#include "core/PersistenceService.h"
#include "core/wire/WireIds.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "support/TestSupport.h"
#include "ui/pairing/PairingPageModel.h"
#include "wiring/PairingProviders.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The channel over a state container with real preferences in a temporary folder, spoken to through
// a real local socket.
class AutomationChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(channel.listen(path));
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(5000));
    }

    // Sends one line and gathers the reply, which may arrive in pieces, up to its newline. A
    // closed connection ends the wait too, so a channel that hangs up does not use up the whole
    // time limit; the result is then whatever had been read.
    QByteArray exchange(const QByteArray& line) {
        socket.write(line + '\n');
        QByteArray buffer;
        waitUntil([&] {
            buffer += socket.readAll();
            return buffer.contains('\n') || socket.state() != QLocalSocket::ConnectedState;
        });
        return buffer;
    }

    // A reply that is not a JSON object comes back as an empty one, so a check on its fields fails
    // instead of the parsing.
    QJsonObject call(const QByteArray& line) {
        const QByteArray reply = exchange(line);
        return QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
    }

    // The order of these members matters: the path and the preferences need the folder, and the
    // channel needs the container. Destruction runs backwards, so the socket and the channel go
    // before the container, and the folder goes last.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("automation.sock"));
    Container container{{Container::overrideWith(
        persistenceProvider, std::make_shared<PersistenceService>(
                                 PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                 QString(), QString(), LocaleControl{}))}};
    AutomationChannel channel{container};
    QLocalSocket socket;
};

TEST_F(AutomationChannelTest, OnlyThisUserMayConnect) {
    const QFile::Permissions permissions = QFile::permissions(path);
    // The mask picks four bits, and a single one of them set makes the result nonzero and fails
    // the test.
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
        << std::hex << int(permissions);
}

TEST_F(AutomationChannelTest, MalformedAndUnknownCommandsAreAnsweredAsErrors) {
    // In order: no JSON, JSON that is not an object, an unknown command, a command without its
    // arguments, and an approval while no page is open.
    const QByteArray lines[] = {"not json", "[1]", R"({"command":"deleteEverything"})",
                                R"({"command":"requestPairing"})", R"({"command":"approvePairing"})"};
    for (const QByteArray& line : lines) {
        const QJsonObject answer = call(line);
        // Compared as a QJsonValue because a missing "ok" is undefined and differs from false,
        // whereas toBool() would turn both into false.
        EXPECT_EQ(answer.value(u"ok"), QJsonValue(false)) << line.toStdString();
        EXPECT_FALSE(answer.value(u"error").toString().isEmpty()) << line.toStdString();
    }
    // The connection still serves.
    EXPECT_EQ(call(R"({"command":"pairingPage"})"), (QJsonObject{{"ok", true}, {"open", false}}));
}

TEST_F(AutomationChannelTest, PairedDevicesShowTheirPairIdsOnlyAsDigests) {
    FavoriteDevice device;
    device.id = QStringLiteral("1").repeated(32);
    device.fingerprint = QStringLiteral("f").repeated(40);
    device.ip = QStringLiteral("127.0.0.1");
    device.port = 5000;
    device.alias = QStringLiteral("Bravo");
    device.pairId = QStringLiteral("2").repeated(32);
    container.read(favoriteDevicesProvider).save(device);

    // The raw reply is kept so that the search for the plain ids covers all of its text, not just
    // the fields a test would think to read.
    const QByteArray reply = exchange(R"({"command":"favoriteDevices"})");

    EXPECT_FALSE(reply.contains(device.id.toLatin1()));
    EXPECT_FALSE(reply.contains(device.pairId->toLatin1()));
    const QJsonObject entry =
        QJsonDocument::fromJson(reply.trimmed()).object().value(u"devices").toArray().first().toObject();
    EXPECT_EQ(entry.value(u"idDigest").toString(), hashToken(device.id));
    EXPECT_EQ(entry.value(u"pairIdDigest").toString(), hashToken(*device.pairId));
    EXPECT_EQ(entry.value(u"alias").toString(), QStringLiteral("Bravo"));
}

TEST_F(AutomationChannelTest, TheOpenPageIsReadAndAnsweredLikeItsButtons) {
    FavoriteDevice asking;
    asking.id = QStringLiteral("3").repeated(32);
    asking.fingerprint = QStringLiteral("e").repeated(40);
    asking.ip = QStringLiteral("127.0.0.1");
    asking.port = 6000;
    asking.alias = QStringLiteral("Alpha");
    asking.pairId = QStringLiteral("4").repeated(32);
    container.read(pairingPageModelProvider); // made at start-up, before any request arrives
    // The test keeps its own share of the request, so it can read the result after the page has
    // closed.
    auto request = std::make_shared<PairingRequest>(asking, std::chrono::seconds(300));
    container.read(pairingScreenProvider).openRequestPage(request);

    const QJsonObject page = call(R"({"command":"pairingPage"})");
    EXPECT_EQ(page.value(u"open"), QJsonValue(true));
    EXPECT_EQ(page.value(u"device").toObject().value(u"name").toString(), QStringLiteral("Alpha"));
    EXPECT_FALSE(page.value(u"device").toObject().contains(u"id"));

    // One approval has three effects, checked in turn: the request is answered with true, the
    // device joins the favourites, which were empty before, and the page closes.
    EXPECT_EQ(call(R"({"command":"approvePairing"})").value(u"done"), QJsonValue(true));
    EXPECT_EQ(request->result(), true);
    EXPECT_EQ(container.read(favoriteDevicesProvider).state().size(), 1);
    EXPECT_EQ(call(R"({"command":"pairingPage"})").value(u"open"), QJsonValue(false));
}

TEST_F(AutomationChannelTest, AnOverlongLineEndsTheConnection) {
    // Ten bytes over the limit even before exchange() adds the newline.
    const QByteArray reply = exchange(QByteArray(AutomationChannel::lineLimit + 10, 'x'));
    EXPECT_TRUE(reply.contains("command too long")) << reply.toStdString();
    // exchange() returns as soon as the error line is in, when the socket may still be connected,
    // so the disconnection needs a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
}

} // namespace
