#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "e2e/ProgramOptions.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using e2e::programOptions;

QString stored(const ProgramInstance& instance, const QString& key) {
    return PreferencesStore::open(instance.preferencesPath()).getString(key).value_or(QString());
}

} // namespace

// A program whose stored certificate no longer loads starts with a new identity and serves with it,
// says why in its log, and keeps the preferences that held the broken one beside the new ones.
TEST(IdentityEndToEnd, AStoredCertificateThatCannotBeLoadedIsReplacedAndKeptAside) {
    ProgramInstance alpha(programOptions(QStringLiteral("Alpha")));
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    ASSERT_EQ(alpha.stop(), 0) << alpha.output().toStdString();
    const QString oldFingerprint = stored(alpha, PreferenceKeys::fingerprint);
    const QString broken = stored(alpha, PreferenceKeys::certificate).left(120);
    ASSERT_FALSE(oldFingerprint.isEmpty());
    PreferencesStore::open(alpha.preferencesPath()).setString(PreferenceKeys::certificate, broken);

    alpha.start();
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    EXPECT_TRUE(alpha.output().contains("Stored device identity unusable, making a new one"))
        << alpha.output().toStdString();
    EXPECT_TRUE(alpha.output().contains("The stored certificate cannot be loaded"))
        << alpha.output().toStdString();
    const QString newFingerprint = stored(alpha, PreferenceKeys::fingerprint);
    EXPECT_NE(newFingerprint, oldFingerprint);
    EXPECT_NE(stored(alpha, PreferenceKeys::certificate), broken);

    // Another program reaches the server, which presents the new identity.
    ProgramInstance bravo(programOptions(QStringLiteral("Bravo")));
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();
    EXPECT_EQ(alpha.addedBy(bravo).value(u"fingerprint").toString(), newFingerprint)
        << alpha.output().toStdString();

    // The broken value, with the rest of what was stored, lies beside the preferences.
    const QDir folder(alpha.supportFolder());
    const QStringList kept =
        folder.entryList({QStringLiteral("preferences.json.unusable-identity-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << folder.entryList().join(u' ').toStdString();
    const PreferencesStore aside = PreferencesStore::open(folder.filePath(kept.first()));
    EXPECT_EQ(aside.getString(PreferenceKeys::certificate), broken);
    EXPECT_EQ(aside.getString(PreferenceKeys::fingerprint), oldFingerprint);

    for (ProgramInstance* instance : {&alpha, &bravo})
        EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
}
