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

    QTemporaryDir folder;
    const StoredSecurityContext sample{QStringLiteral("S2V5Qm9keQ=="), QStringLiteral("Q2VydEJvZHk="),
                                       QStringLiteral("00112233445566778899aabbccddeeff00112233")};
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
    EXPECT_TRUE(hasStoredSecurityContext(reopened, sealer()));
    EXPECT_EQ(readStoredSecurityContext(reopened, sealer()), generated);
}

TEST_F(IdentityStore, PlainKeyBodyOfAnOlderStoreIsRead) {
    PreferencesStore preferences = PreferencesStore::open(preferencesPath());
    preferences.setString(PreferenceKeys::privateKey, sample.privateKey);
    preferences.setString(PreferenceKeys::certificate, sample.certificate);
    preferences.setString(PreferenceKeys::fingerprint, sample.certificateHash);
    EXPECT_TRUE(hasStoredSecurityContext(preferences, sealer()));
    EXPECT_EQ(readStoredSecurityContext(preferences, sealer()), sample);
}

TEST_F(IdentityStore, IncompleteOrUnsealableIdentityIsNoIdentity) {
    struct Case {
        const char* name;
        std::function<void(PreferencesStore&)> spoil;
    };
    const Case cases[] = {
        {"no key", [](PreferencesStore& p) { p.remove(PreferenceKeys::privateKey); }},
        {"no certificate", [](PreferencesStore& p) { p.remove(PreferenceKeys::certificate); }},
        {"no fingerprint", [](PreferencesStore& p) { p.remove(PreferenceKeys::fingerprint); }},
        {"key not a text", [](PreferencesStore& p) { p.setInt(PreferenceKeys::privateKey, 7); }},
        {"sealing key lost",
         [this](PreferencesStore&) {
             ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("config/Vistaro/identity.key"))));
         }},
        {"sealed key altered",
         [](PreferencesStore& p) {
             // A character inside the payload, whose every bit counts (the last ones may be padding).
             QString sealed = *p.getString(PreferenceKeys::privateKey);
             sealed[20] = sealed[20] == u'A' ? u'Q' : u'A';
             p.setString(PreferenceKeys::privateKey, sealed);
         }},
    };
    for (const Case& c : cases) {
        QFile::remove(preferencesPath());
        PreferencesStore preferences = PreferencesStore::open(preferencesPath());
        store(preferences, sample);
        ASSERT_TRUE(hasStoredSecurityContext(preferences, sealer())) << c.name;
        c.spoil(preferences);
        EXPECT_FALSE(hasStoredSecurityContext(preferences, sealer())) << c.name;
        EXPECT_THROW(readStoredSecurityContext(preferences, sealer()), IdentityError) << c.name;
    }
}

} // namespace
