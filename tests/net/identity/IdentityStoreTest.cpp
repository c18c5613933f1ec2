#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "net/identity/IdentityError.h"
#include "net/identity/SecurityContext.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IdentityStore : public ::testing::Test {
protected:
    PrivateKeySealer sealer() const {
        return PrivateKeySealer(
            SealingKeyFile(folder.filePath(QStringLiteral("config/Vistaro/identity.key"))), false);
    }
    QString preferencesPath() const { return folder.filePath(QStringLiteral("preferences.json")); }

    // Stores an identity the way the first start does: the key sealed, then the certificate and
    // the fingerprint.
    void store(PreferencesStore& preferences, const StoredSecurityContext& context) const {
        preferences.setString(PreferenceKeys::privateKey, sealPrivateKey(context.privateKey, sealer()));
        preferences.setString(PreferenceKeys::certificate, context.certificate);
        preferences.setString(PreferenceKeys::fingerprint, context.certificateHash);
    }

    // Real identities, made once: the TLS contexts must be able to load what is called usable.
    static const StoredSecurityContext& made(int which) {
        static const StoredSecurityContext first = QCoro::waitFor(generateSecurityContext());
        static const StoredSecurityContext second = QCoro::waitFor(generateSecurityContext());
        return which == 0 ? first : second;
    }

    QTemporaryDir folder;
    const StoredSecurityContext& sample = made(0);
};

TEST_F(IdentityStore, GeneratedIdentityReadsBackFromTheFileWithTheKeyNeverInPlain) {
    const StoredSecurityContext generated = QCoro::waitFor(generateSecurityContext());
    {
        PreferencesStore preferences = PreferencesStore::open(preferencesPath());
        store(preferences, generated);
    }
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_FALSE(onDisk.contains(generated.privateKey.left(64).toLatin1()));
    EXPECT_TRUE(onDisk.contains("sealed:v1:file:"));

    const PreferencesStore reopened = PreferencesStore::open(preferencesPath());
    EXPECT_EQ(unusableStoredIdentity(reopened, sealer()), std::nullopt);
    EXPECT_EQ(readStoredSecurityContext(reopened, sealer()), generated);
}

TEST_F(IdentityStore, PlainKeyBodyOfAnOlderStoreIsRead) {
    PreferencesStore preferences = PreferencesStore::open(preferencesPath());
    preferences.setString(PreferenceKeys::privateKey, sample.privateKey);
    preferences.setString(PreferenceKeys::certificate, sample.certificate);
    preferences.setString(PreferenceKeys::fingerprint, sample.certificateHash);
    EXPECT_EQ(unusableStoredIdentity(preferences, sealer()), std::nullopt);
    EXPECT_EQ(readStoredSecurityContext(preferences, sealer()), sample);
}

// Each says why; reading the identity fails too unless only the TLS contexts could not load it.
TEST_F(IdentityStore, IncompleteUnsealableOrUnloadableIdentityIsNoIdentity) {
    struct Case {
        const char* name;
        std::function<void(PreferencesStore&)> spoil;
        QString why;
        bool readFails;
    };
    const QString missingKey = QStringLiteral("Device identity unusable: preference \"key\" missing");
    const QString unsealable = QStringLiteral("The stored device key cannot be unsealed");
    const QString certificate = sample.certificate;
    const Case cases[] = {
        {"no key", [](PreferencesStore& p) { p.remove(PreferenceKeys::privateKey); }, missingKey, true},
        {"no certificate", [](PreferencesStore& p) { p.remove(PreferenceKeys::certificate); },
         QStringLiteral("Device identity unusable: preference \"cert\" missing"), true},
        {"no fingerprint", [](PreferencesStore& p) { p.remove(PreferenceKeys::fingerprint); },
         QStringLiteral("Device identity unusable: preference \"fingerprint\" missing"), true},
        {"key not a text", [](PreferencesStore& p) { p.setInt(PreferenceKeys::privateKey, 7); }, missingKey,
         true},
        {"sealing key lost",
         [this](PreferencesStore&) {
             ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("config/Vistaro/identity.key"))));
         },
         unsealable, true},
        {"sealed key altered",
         [](PreferencesStore& p) {
             // A character inside the payload, whose every bit counts (the last ones may be padding).
             QString sealed = *p.getString(PreferenceKeys::privateKey);
             sealed[20] = sealed[20] == u'A' ? u'Q' : u'A';
             p.setString(PreferenceKeys::privateKey, sealed);
         },
         unsealable, true},
        {"certificate cut short",
         [&](PreferencesStore& p) { p.setString(PreferenceKeys::certificate, certificate.left(200)); },
         QStringLiteral("The stored certificate cannot be loaded"), false},
        {"certificate not base64 at all",
         [](PreferencesStore& p) { p.setString(PreferenceKeys::certificate, QStringLiteral("!!")); },
         QStringLiteral("The stored certificate cannot be loaded"), false},
        {"key that does not load",
         [this](PreferencesStore& p) {
             p.setString(PreferenceKeys::privateKey,
                         sealPrivateKey(QStringLiteral("S2V5Qm9keQ=="), sealer()));
         },
         QStringLiteral("The stored private key cannot be loaded"), false},
        {"another identity's key",
         [this](PreferencesStore& p) {
             p.setString(PreferenceKeys::privateKey, sealPrivateKey(made(1).privateKey, sealer()));
         },
         QStringLiteral("The stored private key is not the stored certificate's"), false},
    };
    for (const Case& c : cases) {
        QFile::remove(preferencesPath());
        PreferencesStore preferences = PreferencesStore::open(preferencesPath());
        store(preferences, sample);
        ASSERT_EQ(unusableStoredIdentity(preferences, sealer()), std::nullopt) << c.name;
        c.spoil(preferences);
        EXPECT_EQ(unusableStoredIdentity(preferences, sealer()), c.why) << c.name;
        if (c.readFails) {
            EXPECT_THROW(readStoredSecurityContext(preferences, sealer()), IdentityError) << c.name;
        }
    }
}

} // namespace
