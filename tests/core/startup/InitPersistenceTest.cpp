/*
 * Runs the persistence start-up against a temporary folder and checks the preferences file, the
 * calls made to the outside and what is kept of a file that cannot be used. Each init() is one
 * application start on the same folder, so calling it again shows what the earlier start left on
 * disk. Locale, key generation, sealing and device name are fakes that write to one shared list,
 * which makes their order testable. Tests prepare an old state with writeStored before the start,
 * or write nothing for a first start.
 */
#include "core/startup/InitPersistence.h"

#include "core/PreferenceKeys.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace Keys = PreferenceKeys;

// Fakes of the translations and the identity that record what was asked of them, in order.
struct Recorder {
    QStringList calls;

    LocaleControl locales() {
        // The first function answers true for each tag and records nothing, so it never shows in
        // the expected lists.
        return LocaleControl{
            [](const QString&) { return true; },
            [this](QString tag) -> QCoro::Task<void> {
                calls.append(QStringLiteral("stored locale ") + tag);
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                calls.append(QStringLiteral("device locale"));
                co_return;
            },
            [this](QString tag) -> QCoro::Task<void> {
                calls.append(QStringLiteral("given locale ") + tag);
                co_return;
            },
        };
    }

    IdentitySteps identity() {
        return IdentitySteps{
            [this]() -> QCoro::Task<GeneratedIdentity> {
                calls.append(QStringLiteral("generate"));
                co_return GeneratedIdentity{QStringLiteral("KEY"), QStringLiteral("CERT"),
                                            QStringLiteral("FP")};
            },
            [this](const QString& key) {
                calls.append(QStringLiteral("seal"));
                // The prefix makes the sealing visible in the file: the generated "KEY" must be
                // stored as "sealed:KEY", never plain.
                return QStringLiteral("sealed:") + key;
            },
            [this]() {
                calls.append(QStringLiteral("device name"));
                return QStringLiteral("workstation");
            },
            [](const PreferencesStore& preferences) -> std::optional<QString> {
                if (preferences.getString(Keys::privateKey) == QStringLiteral("cannot-open"))
                    return QStringLiteral("The stored certificate cannot be loaded");
                return std::nullopt;
            },
        };
    }
};

class InitPersistenceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Recorder recorder;

    QString filePath() const { return preferencesFilePath(dir.path()); }

    // Replaces the whole file, including one written by an earlier start. The file is closed when
    // the function returns, so the bytes are on disk before init reads them.
    void writeStored(const QByteArray& json) {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // Starts on the folder as it is now and blocks until the start has finished.
    std::shared_ptr<PersistenceService> init() {
        return awaitTask(initPersistence(dir.path(), recorder.locales(), recorder.identity()));
    }
};

TEST_F(InitPersistenceTest, FirstStartMigratesThenMakesIdentityAndNameInOrder) {
    const auto service = init();
    const PreferencesStore& prefs = service->preferences();
    EXPECT_EQ(prefs.getInt(Keys::version), 2);
    // The number does not fit in a signed 32-bit integer, hence the long literal and the 64-bit
    // type in the migration table.
    EXPECT_EQ(prefs.getInt(Keys::primaryColor), 4283723386LL);
    EXPECT_EQ(prefs.getBool(Keys::welcomeCompleted), false);
    EXPECT_EQ(prefs.getString(Keys::privateKey), QStringLiteral("sealed:KEY"));
    EXPECT_EQ(prefs.getString(Keys::certificate), QStringLiteral("CERT"));
    EXPECT_EQ(prefs.getString(Keys::fingerprint), QStringLiteral("FP"));
    EXPECT_EQ(prefs.getString(Keys::alias), QStringLiteral("workstation"));
    // The order carries meaning: the key has to be generated before it can be sealed, and the
    // locale is applied before either.
    EXPECT_EQ(recorder.calls, QStringList({QStringLiteral("device locale"), QStringLiteral("generate"),
                                           QStringLiteral("seal"), QStringLiteral("device name")}));
    EXPECT_EQ(service->recordsDirectory(), dir.path() + QStringLiteral("/Records"));
    EXPECT_EQ(service->captureTempDirectory(), dir.path() + QStringLiteral("/capture-temp"));

    // Everything is already in the file.
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is parsed here without the store, so values that were held only in memory would be
    // noticed.
    const QJsonObject raw = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(raw.value(QStringLiteral("vistaro.version")).toInteger(), 2);
    EXPECT_EQ(raw.value(QStringLiteral("vistaro.alias")).toString(), QStringLiteral("workstation"));

    // Finishing the welcome pages is kept for the next start.
    saveWelcomeCompleted(*service);
    // A second store is opened on the same path, which shows that the value was written to disk
    // and not just set in the running service.
    EXPECT_EQ(PreferencesStore::open(filePath()).getBool(Keys::welcomeCompleted), true);
}

TEST_F(InitPersistenceTest, AfterEraseAllTheNextStartIsAFirstStart) {
    {
        // The block drops this service before the next start, so the second init works from the
        // folder alone.
        const auto service = init();
        saveWelcomeCompleted(*service);
        service->preferences().setInt(Keys::port, 50000);
        service->preferences().setStringList(Keys::devices, {QStringLiteral("{}")});
        // A file inside a subfolder shows that the records are erased with all their depth, not
        // just at the top level.
        ASSERT_TRUE(QDir().mkpath(service->recordsDirectory() + QStringLiteral("/sub")));
        QFile record(service->recordsDirectory() + QStringLiteral("/sub/photo.jpg"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("jpeg");
        record.close();
        ASSERT_TRUE(QDir().mkpath(service->captureTempDirectory()));

        EXPECT_TRUE(service->eraseAll());
        EXPECT_FALSE(QDir(service->recordsDirectory()).exists());
        // The capture folder itself has to be there after the erase, unlike the records folder.
        EXPECT_TRUE(QDir(service->captureTempDirectory()).exists());
        // What still runs cannot write a key back before the next start.
        EXPECT_THROW(saveWelcomeCompleted(*service), PreferencesError);
    }
    // Without this the list would still hold the calls of the first start, and the comparison
    // below would fail.
    recorder.calls.clear();
    const auto again = init();
    EXPECT_EQ(again->preferences().getBool(Keys::welcomeCompleted), false);
    // No value means the key is absent, which differs from a stored zero or a default.
    EXPECT_EQ(again->preferences().getInt(Keys::port), std::nullopt);
    EXPECT_EQ(again->preferences().getStringList(Keys::devices), std::nullopt);
    // A new identity and name, as for a new installation.
    EXPECT_EQ(recorder.calls, QStringList({QStringLiteral("device locale"), QStringLiteral("generate"),
                                           QStringLiteral("seal"), QStringLiteral("device name")}));
}

TEST_F(InitPersistenceTest, MigrationByStoredVersion) {
    // A piece of JSON without braces, to be joined into the cases. It is complete, so no case
    // generates an identity or asks for the device name, and the cases differ just in what the
    // migration changes.
    const QByteArray identity =
        R"("vistaro.key":"k","vistaro.cert":"c","vistaro.fingerprint":"f","vistaro.alias":"A")";
    const QByteArray legacyWindow =
        R"("vistaro.window_pos_x":1,"vistaro.window_pos_y":2,"vistaro.window_width":3,"vistaro.window_height":4)";
    // Stored versions 0 and 1 get the new colour, welcome false and version 2. At version 2 or 3
    // the colour is left as it is, and a missing welcome value becomes true while a stored false
    // stays. For example, colour 4278190335 turns into 4283723386 when stored with version 1 but
    // survives with version 3. A version above 2 is not lowered.
    const struct {
        const char* name;
        QByteArray stored;
        // A value of -1 cannot be confused with the colours in the table, which are positive.
        qint64 primaryColor; // -1: absent
        std::optional<bool> welcomeCompleted;
        qint64 version;
    } cases[] = {
        {"version 1 with a custom colour and the legacy window",
         "{\"vistaro.version\":1,\"vistaro.primary_color\":4278190335," + legacyWindow + "," + identity + "}",
         4283723386LL, false, 2},
        {"version 0", "{\"vistaro.version\":0," + identity + "}", 4283723386LL, false, 2},
        {"version 2 with welcome false",
         "{\"vistaro.version\":2,\"vistaro.welcome_completed\":false," + identity + "}", -1, false, 2},
        {"version 2 without welcome", "{\"vistaro.version\":2," + identity + "}", -1, true, 2},
        {"version 3 without welcome and a colour",
         "{\"vistaro.version\":3,\"vistaro.primary_color\":4278190335," + identity + "}", 4278190335LL, true,
         3},
        {"version 3 with welcome false",
         "{\"vistaro.version\":3,\"vistaro.welcome_completed\":false," + identity + "}", -1, false, 3},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The cases share one folder, so each overwrites the file that the case before it left.
        writeStored(item.stored);
        recorder.calls.clear();
        const auto service = init();
        const PreferencesStore& prefs = service->preferences();
        // An absent colour is turned into -1 to match the table.
        EXPECT_EQ(prefs.getInt(Keys::primaryColor).value_or(-1), item.primaryColor);
        EXPECT_EQ(prefs.getBool(Keys::welcomeCompleted), item.welcomeCompleted);
        EXPECT_EQ(prefs.getInt(Keys::version), item.version);
        // Checked in each case, though just the first one stores these keys: there the migration
        // must remove them, and in the others it must not add them.
        for (const QString& key : {Keys::legacyWindowPosX, Keys::legacyWindowPosY, Keys::legacyWindowWidth,
                                   Keys::legacyWindowHeight})
            EXPECT_FALSE(prefs.contains(key)) << key.toStdString();
        // A complete identity and a stored name are used unchanged.
        EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("device locale")});
        EXPECT_EQ(prefs.getString(Keys::fingerprint), QStringLiteral("f"));
        EXPECT_EQ(prefs.getString(Keys::alias), QStringLiteral("A"));
    }
}

TEST_F(InitPersistenceTest, AStoredLocaleIsAppliedInsteadOfTheSystemLanguage) {
    writeStored(R"({"vistaro.version":2,"vistaro.locale":"zh-Hant"})");
    init();
    // Just the first call is compared. The file has no identity, so the calls that make one follow
    // it.
    EXPECT_EQ(recorder.calls.first(), QStringLiteral("stored locale zh-Hant"));
}

TEST_F(InitPersistenceTest, AnIncompleteIdentityIsReplacedWhole) {
    // The fingerprint is missing. The usable-looking key and certificate must go too, since
    // keeping them beside a new fingerprint would mix two identities.
    writeStored(R"({"vistaro.version":2,"vistaro.key":"old-key","vistaro.cert":"old-cert"})");
    const auto service = init();
    EXPECT_EQ(service->preferences().getString(Keys::privateKey), QStringLiteral("sealed:KEY"));
    EXPECT_EQ(service->preferences().getString(Keys::certificate), QStringLiteral("CERT"));
    EXPECT_EQ(service->preferences().getString(Keys::fingerprint), QStringLiteral("FP"));
}

// What a start left beside the fresh file, by name suffix.
QStringList keptAside(const QDir& folder, const QString& what = QStringLiteral("unreadable")) {
    // The filter takes folders as well as files, because a folder found in place of the
    // preferences file is moved aside under the same kind of name. The pattern ends in a wildcard
    // to match whatever time and counter follow.
    return folder.entryList({QStringLiteral("preferences.json.") + what + QStringLiteral("-*")},
                            QDir::AllEntries | QDir::System, QDir::Name);
}

// As when the key cannot be unsealed or the certificate cannot be loaded: the file as it was is kept
// beside the new one, and the service tells that the identity is new.
TEST_F(InitPersistenceTest, AStoredIdentityThatCannotBeUsedIsKeptAsideAndReplaced) {
    // All three identity values are present, so this is not the incomplete case: it is the key
    // "cannot-open" that makes the check fail.
    const QByteArray stored =
        R"({"vistaro.version":2,"vistaro.key":"cannot-open","vistaro.cert":"c","vistaro.fingerprint":"f"})";
    writeStored(stored);
    const auto service = init();
    EXPECT_EQ(service->preferences().getString(Keys::privateKey), QStringLiteral("sealed:KEY"));
    EXPECT_EQ(service->preferences().getString(Keys::fingerprint), QStringLiteral("FP"));
    EXPECT_TRUE(service->identityRenewed());

    const QStringList kept = keptAside(QDir(dir.path()), QStringLiteral("unusable-identity"));
    ASSERT_EQ(kept.size(), 1);
    // The time is eight digits, a T, six digits and a Z. The end anchor also shows that a single
    // copy gets no counter.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^preferences\.json\.unusable-identity-\d{8}T\d{6}Z$)"))
                    .match(kept.first())
                    .hasMatch())
        << kept.first().toStdString();
    QFile old(QDir(dir.path()).filePath(kept.first()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The copy must be the file from before the start, with the old key in it, and not one that
    // already has new values.
    EXPECT_EQ(old.readAll(), stored);

    // The next start finds the new identity usable and says nothing.
    EXPECT_FALSE(init()->identityRenewed());
    // The count is still one, so a start with a usable identity makes no further copy.
    EXPECT_EQ(keptAside(QDir(dir.path()), QStringLiteral("unusable-identity")).size(), 1);
}

// A first start or an incomplete identity is no loss: nothing is kept aside and nothing told.
TEST_F(InitPersistenceTest, ANewOrIncompleteIdentityIsNotToldAsRenewed) {
    EXPECT_FALSE(init()->identityRenewed());
    // Overwrites the complete file of the first start with one that lacks a fingerprint, so the
    // next start has to make an identity again.
    writeStored(R"({"vistaro.version":2,"vistaro.key":"old-key","vistaro.cert":"old-cert"})");
    EXPECT_FALSE(init()->identityRenewed());
    EXPECT_TRUE(keptAside(QDir(dir.path()), QStringLiteral("unusable-identity")).isEmpty());
}

TEST_F(InitPersistenceTest, AnUnreadableFileIsMovedAsideAndTheStartIsAFirstStart) {
    // The text breaks off after the last colon, so it is not valid JSON. Values before the break,
    // such as version 1, are not rescued: the start goes on as if there were no file.
    const QByteArray broken = R"({"vistaro.version":1, "vistaro.devices": ["paired"], "vistaro.alias": )";
    writeStored(broken);
    const auto service = init();
    EXPECT_EQ(service->preferences().getInt(Keys::version), 2);
    EXPECT_EQ(service->preferences().getBool(Keys::welcomeCompleted), false);
    EXPECT_EQ(service->preferences().getString(Keys::alias), QStringLiteral("workstation"));
    // The list is checked for this one entry, which is enough to show that a new identity was
    // made.
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("generate")));
    // The file now reads back as what the store holds.
    EXPECT_EQ(PreferencesStore::open(filePath()).getString(Keys::fingerprint), QStringLiteral("FP"));

    // The old bytes are kept, byte for byte, under a name that says what happened and when.
    const QStringList kept = keptAside(QDir(dir.path()));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^preferences\.json\.unreadable-\d{8}T\d{6}Z$)"))
                    .match(kept.first())
                    .hasMatch())
        << kept.first().toStdString();
    QFile old(QDir(dir.path()).filePath(kept.first()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The bytes are compared whole, since the broken text may be the last trace of the user's
    // data.
    EXPECT_EQ(old.readAll(), broken);
}

TEST_F(InitPersistenceTest, RepeatedUnreadableStartsNeverOverwriteAnEarlierCopy) {
    const QList<QByteArray> contents = {"{broken one", "{broken two", "{broken three"};
    // Each start leaves a valid file behind, which the next round replaces with broken text. Three
    // starts therefore have to leave three copies.
    for (const QByteArray& content : contents) {
        writeStored(content);
        init();
    }
    // Within one second the copies share a time and are told apart by a counter.
    const QStringList kept = keptAside(QDir(dir.path()));
    // The count alone would not show that the right bytes survived, so the contents are compared
    // as well. With three copies and three different texts that are all found, each text was kept
    // exactly once.
    ASSERT_EQ(kept.size(), contents.size());
    QList<QByteArray> keptContents;
    for (const QString& name : kept) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        keptContents.append(file.readAll());
    }
    // Looked up by content and not by position, so the test does not depend on how the names with
    // a counter sort.
    for (const QByteArray& content : contents)
        EXPECT_TRUE(keptContents.contains(content)) << content.constData();
}

TEST_F(InitPersistenceTest, AFolderInPlaceOfTheFileIsMovedAsideWithItsContent) {
    // Making the inner folder also makes a folder at the path of the preferences file, so that
    // path cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(filePath() + QStringLiteral("/inner")));
    const auto service = init();
    // Version 2 shows that the start went through and has working preferences despite the folder.
    EXPECT_EQ(service->preferences().getInt(Keys::version), 2);
    const QStringList kept = keptAside(QDir(dir.path()));
    ASSERT_EQ(kept.size(), 1);
    // The inner folder is still there, so the whole folder was moved and not emptied or made anew.
    EXPECT_TRUE(QDir(QDir(dir.path()).filePath(kept.first())).exists(QStringLiteral("inner")));
}

} // namespace
