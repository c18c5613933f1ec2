#include "core/Container.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "net/identity/IdentityError.h"
#include "net/identity/SecurityContextNotifier.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<PersistenceService> persistenceIn(const QTemporaryDir& folder) {
    return std::make_shared<PersistenceService>(
        PreferencesStore::open(folder.filePath(QStringLiteral("preferences.json"))),
        folder.filePath(QStringLiteral("Records")), folder.filePath(QStringLiteral("capture-temp")),
        LocaleControl{});
}

TEST(IdentityProvider, HoldsTheStoredIdentityForTheContainersLife) {
    QTemporaryDir folder;
    auto persistence = persistenceIn(folder);
    // A plain key body, as an older store holds it, needs no sealing key here.
    const StoredSecurityContext stored{QStringLiteral("S2V5"), QStringLiteral("Q2VydA=="),
                                       QStringLiteral("00112233445566778899aabbccddeeff00112233")};
    persistence->preferences().setString(PreferenceKeys::privateKey, stored.privateKey);
    persistence->preferences().setString(PreferenceKeys::certificate, stored.certificate);
    persistence->preferences().setString(PreferenceKeys::fingerprint, stored.certificateHash);

    Container container({Container::overrideWith(persistenceProvider, persistence)});
    SecurityContextNotifier& notifier = container.read(securityContextProvider);
    EXPECT_EQ(notifier.state(), stored);

    // Read once: a later change of the preferences does not reach the running identity.
    persistence->preferences().setString(PreferenceKeys::fingerprint, QStringLiteral("changed"));
    EXPECT_EQ(&container.read(securityContextProvider), &notifier);
    EXPECT_EQ(container.read(securityContextProvider).state(), stored);
}

TEST(IdentityProvider, MissingIdentityFailsTheFirstRead) {
    QTemporaryDir folder;
    Container container({Container::overrideWith(persistenceProvider, persistenceIn(folder))});
    EXPECT_THROW(container.read(securityContextProvider), IdentityError);
}

} // namespace
