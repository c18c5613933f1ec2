/*
 * Starts several real program instances on one machine and drives them through their automation
 * channels until they are paired, refused or unpaired. The instances first learn of each other by
 * address, because a pairing request names its target by fingerprint. The asking side's command
 * stays pending while the other side's page is open, so the tests hold that pending answer, act on
 * the other instance and only then collect the outcome. The first test sends the requests
 * directly, and the second goes through the dialogs and the device list.
 */
#include "e2e/ProgramOptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using e2e::answerLimitMs;
using e2e::programOptions;

// Only builds the command. Sent with automation() the answer can be collected later; sent with
// call() the test waits for it at once.
QJsonObject requestPairing(const QString& fingerprint) {
    return QJsonObject{{QStringLiteral("command"), "requestPairing"},
                       {QStringLiteral("fingerprint"), fingerprint}};
}

// A asks B (and C) to pair across real processes: B's page appears, declining and the time limit
// refuse with their messages, a busy host turns a third device away, and approval stores each side's
// paired device with the other's pair id.
TEST(PairingEndToEnd, TwoProgramsPairThroughTheirPages) {
    ProgramInstance alpha(programOptions(QStringLiteral("Alpha")));
    ProgramInstance bravo(programOptions(QStringLiteral("Bravo")));
    // Only Charlie gets a second argument, and only Charlie's page is left unanswered below.
    ProgramInstance charlie(programOptions(QStringLiteral("Charlie"), 1500));
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();
    ASSERT_TRUE(charlie.waitReady()) << charlie.output().toStdString();

    // A adds B by address; B hears of A through the announcement that comes with it and lists A. The
    // same the other way round lists B at A (the lookup by address is the only discovery here).
    const QJsonObject found = bravo.addedBy(alpha);
    // The result is the entry for Bravo as Alpha sees it, hence the alias "Bravo": the object is
    // the device found, the argument the one that looks.
    ASSERT_EQ(found.value(u"alias").toString(), QStringLiteral("Bravo")) << alpha.output().toStdString();
    const QString bravoFingerprint = bravo.fingerprint();
    QString alphaFingerprint;
    // Alpha's fingerprint is taken from Bravo's list rather than from Alpha itself. The lambda
    // stores it on each poll, so the value that ended the wait is the one used below.
    ASSERT_TRUE(waitUntil(
        [&] {
            alphaFingerprint = bravo.nearby(QStringLiteral("Alpha")).value(u"fingerprint").toString();
            return !alphaFingerprint.isEmpty();
        },
        answerLimitMs))
        << bravo.output().toStdString();
    // The lookup by address must give the same fingerprint that the announcement brought.
    EXPECT_EQ(alpha.addedBy(bravo).value(u"fingerprint").toString(), alphaFingerprint);
    EXPECT_TRUE(waitUntil(
        [&] { return alpha.nearby(QStringLiteral("Bravo")).value(u"fingerprint") == bravoFingerprint; },
        answerLimitMs))
        << alpha.output().toStdString();

    // Declined.
    {
        // The request cannot finish until Bravo answers, so waiting for it here would block the
        // test before it could decline.
        auto pending = alpha.automation(requestPairing(bravoFingerprint));
        ASSERT_TRUE(waitUntil([&] { return bravo.pageOpen(); }, answerLimitMs))
            << bravo.output().toStdString();
        const QJsonObject page = bravo.call("pairingPage").value(u"device").toObject();
        EXPECT_EQ(page.value(u"alias").toString(), QStringLiteral("Alpha"));
        EXPECT_EQ(page.value(u"ip").toString(), QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(bravo.call("declinePairing").value(u"ok").toBool());
        const QJsonObject outcome = ProgramInstance::answerOf(std::move(pending));
        // The escapes are the Unicode isolate marks around the alias, which keep its writing
        // direction from affecting the rest of the sentence. They are part of the compared text.
        EXPECT_EQ(outcome.value(u"message").toString(),
                  QStringLiteral("\u2068Bravo\u2069: Pairing request declined"));
        // A declined request leaves no paired device on either side.
        EXPECT_TRUE(alpha.favorites().isEmpty());
        EXPECT_TRUE(bravo.favorites().isEmpty());
    }

    // Busy, then approved.
    {
        // The same request again: the earlier refusal does not stop Alpha from asking once more.
        auto pending = alpha.automation(requestPairing(bravoFingerprint));
        ASSERT_TRUE(waitUntil([&] { return bravo.pageOpen(); }, answerLimitMs));
        // Charlie has to know Bravo before it can ask for it by fingerprint.
        bravo.addedBy(charlie);
        // Waiting directly works here, because Bravo turns Charlie away while Alpha's request is
        // still open.
        const QJsonObject busy = charlie.call(requestPairing(bravoFingerprint));
        EXPECT_EQ(busy.value(u"message").toString(),
                  QStringLiteral("\u2068Bravo\u2069: Busy with another request"));
        EXPECT_TRUE(bravo.pageOpen()) << "the first request still waits";

        EXPECT_TRUE(bravo.call("approvePairing").value(u"done").toBool());
        const QJsonObject outcome = ProgramInstance::answerOf(std::move(pending));
        EXPECT_EQ(outcome.value(u"kind").toString(), QStringLiteral("paired"));
        EXPECT_EQ(outcome.value(u"message").toString(), QStringLiteral("Paired with \u2068Bravo\u2069"));

        const QJsonArray atAlpha = alpha.favorites();
        const QJsonArray atBravo = bravo.favorites();
        // Fatal, since first() below needs an element in each list.
        ASSERT_EQ(atAlpha.size(), 1);
        ASSERT_EQ(atBravo.size(), 1);
        const QJsonObject bravoAtAlpha = atAlpha.first().toObject();
        const QJsonObject alphaAtBravo = atBravo.first().toObject();
        EXPECT_EQ(bravoAtAlpha.value(u"fingerprint").toString(), bravoFingerprint);
        EXPECT_EQ(alphaAtBravo.value(u"fingerprint").toString(), alphaFingerprint);
        EXPECT_EQ(alphaAtBravo.value(u"port").toInt(), alpha.port());
        EXPECT_EQ(bravoAtAlpha.value(u"port").toInt(), bravo.port());
        // Each side sends back the id the other assigned: the pair ids cross.
        EXPECT_EQ(bravoAtAlpha.value(u"pairIdDigest"), alphaAtBravo.value(u"idDigest"));
        EXPECT_EQ(alphaAtBravo.value(u"pairIdDigest"), bravoAtAlpha.value(u"idDigest"));
        // Without this the crossed checks would also pass if both sides used one shared id. If
        // Alpha assigned X and Bravo Y, Alpha holds id X with pair id Y, and Bravo holds id Y with
        // pair id X.
        EXPECT_NE(bravoAtAlpha.value(u"idDigest"), alphaAtBravo.value(u"idDigest"));
    }

    // The time limit: nobody answers on C, A is refused, and C's page can no longer approve.
    {
        const QString charlieFingerprint = charlie.addedBy(alpha).value(u"fingerprint").toString();
        auto pending = alpha.automation(requestPairing(charlieFingerprint));
        ASSERT_TRUE(waitUntil([&] { return charlie.pageOpen(); }, answerLimitMs));
        // Nothing is pressed on Charlie, so this answer arrives only when the request runs out.
        // Alpha gets the same wording as for a real decline.
        const QJsonObject outcome = ProgramInstance::answerOf(std::move(pending));
        EXPECT_EQ(outcome.value(u"message").toString(),
                  QStringLiteral("\u2068Charlie\u2069: Pairing request declined"));
        EXPECT_TRUE(charlie.pageOpen()) << "the page does not close itself";
        // Approving late reports "done" as false and stores nothing, although the page is still on
        // screen.
        EXPECT_FALSE(charlie.call("approvePairing").value(u"done").toBool());
        EXPECT_TRUE(charlie.favorites().isEmpty());
        // The one entry is Bravo from the step before; the refused request neither added nor
        // removed a device.
        EXPECT_EQ(alpha.favorites().size(), 1);
    }

    for (ProgramInstance* instance : {&alpha, &bravo, &charlie})
        EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
}

} // namespace

// The journey of the device screens, with the automation channel as the user: A's add-by-address
// dialog refuses malformed addresses and finds B, A confirms the pairing, B approves it on its page,
// and B then appears in A's Devices tab, is renamed there and unpaired.
TEST(PairingEndToEnd, ADeviceFoundByAddressIsPairedRenamedAndUnpairedThroughTheScreens) {
    ProgramInstance alpha(programOptions(QStringLiteral("Alpha")));
    ProgramInstance bravo(programOptions(QStringLiteral("Bravo")));
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();

    // Malformed addresses are refused in the dialog, and nothing is sent.
    for (const QString& address : {QStringLiteral("fe80::1"), QStringLiteral("127.0.0.1:70000")}) {
        // One case is an IPv6 address, the other has port 70000, above the highest possible port
        // 65535. Both must come back with an error text and no device.
        const QJsonObject refused = alpha.lookUp(address);
        EXPECT_FALSE(refused.value(u"found").toBool()) << qPrintable(address);
        EXPECT_FALSE(refused.value(u"addressError").toString().isEmpty()) << qPrintable(address);
    }
    EXPECT_FALSE(alpha.call("pairingConfirmation").value(u"open").toBool());

    const QJsonObject found = alpha.lookUp(bravo.address());
    ASSERT_TRUE(found.value(u"found").toBool()) << alpha.output().toStdString();
    // No command asks for the confirmation: it opens as a result of the successful lookup.
    ASSERT_TRUE(
        waitUntil([&] { return alpha.call("pairingConfirmation").value(u"open").toBool(); }, answerLimitMs))
        << alpha.output().toStdString();
    EXPECT_EQ(alpha.call("pairingConfirmation").value(u"alias").toString(), QStringLiteral("Bravo"));
    EXPECT_TRUE(alpha
                    .call(QJsonObject{{QStringLiteral("command"), "answerPairingConfirmation"},
                                      {QStringLiteral("confirmed"), true}})
                    .value(u"done")
                    .toBool());
    // Bravo's page is awaited only after Alpha has confirmed.
    ASSERT_TRUE(waitUntil([&] { return bravo.pageOpen(); }, answerLimitMs)) << bravo.output().toStdString();
    EXPECT_TRUE(bravo.call("approvePairing").value(u"done").toBool());

    // Kept outside the lambda because the fingerprint of the row found by the last poll is needed
    // later.
    QJsonObject row;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray rows = alpha.call("devicesTab").value(u"devices").toArray();
            row = rows.isEmpty() ? QJsonObject() : rows.first().toObject();
            return rows.size() == 1 && row.value(u"name").toString() == QStringLiteral("Bravo");
        },
        answerLimitMs))
        << alpha.output().toStdString();
    // The row and the message are awaited separately, so their order does not matter.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue message : alpha.call("pairingMessages").value(u"messages").toArray())
                if (message.toObject().value(u"text").toString() ==
                    QStringLiteral("Paired with \u2068Bravo\u2069"))
                    return true;
            return false;
        },
        answerLimitMs));

    // Both the rename and the unpairing find the device by fingerprint, so the new name does not
    // affect the second command.
    const QString fingerprint = row.value(u"fingerprint").toString();
    EXPECT_TRUE(alpha
                    .call(QJsonObject{{QStringLiteral("command"), "editPairedDevice"},
                                      {QStringLiteral("fingerprint"), fingerprint},
                                      {QStringLiteral("name"), QStringLiteral("Office camera")}})
                    .value(u"done")
                    .toBool());
    const QJsonObject renamed = alpha.call("devicesTab").value(u"devices").toArray().first().toObject();
    EXPECT_EQ(renamed.value(u"name").toString(), QStringLiteral("Office camera"));
    // Renaming changes the name shown at Alpha and leaves the alias as Bravo announced it.
    EXPECT_EQ(renamed.value(u"alias").toString(), QStringLiteral("Bravo"));

    EXPECT_TRUE(alpha
                    .call(QJsonObject{{QStringLiteral("command"), "unpairDevice"},
                                      {QStringLiteral("fingerprint"), fingerprint}})
                    .value(u"done")
                    .toBool())
        << alpha.output().toStdString();
    // The entry must be gone from the tab and from the favorites alike. Only Alpha's side is
    // checked here.
    EXPECT_TRUE(alpha.call("devicesTab").value(u"devices").toArray().isEmpty());
    EXPECT_TRUE(alpha.favorites().isEmpty());

    for (ProgramInstance* instance : {&alpha, &bravo})
        EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
}
