#include "net/identity/SecurityContext.h"

#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "net/identity/CertificateFactory.h"
#include "net/identity/IdentityCheck.h"
#include "net/identity/IdentityError.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>

namespace {

// The identity when all three entries are present and the key opens; nothing otherwise, with why.
std::optional<StoredSecurityContext> storedSecurityContext(const PreferencesStore& preferences,
                                                           const PrivateKeySealer& sealer, QString* why) {
    const std::optional<QString> key = preferences.getString(PreferenceKeys::privateKey);
    const std::optional<QString> cert = preferences.getString(PreferenceKeys::certificate);
    const std::optional<QString> fingerprint = preferences.getString(PreferenceKeys::fingerprint);
    if (!key || !cert || !fingerprint) {
        const QString missing = !key    ? PreferenceKeys::privateKey
                                : !cert ? PreferenceKeys::certificate
                                        : PreferenceKeys::fingerprint;
        *why = "Device identity unusable: preference \"" + missing + "\" missing";
        return std::nullopt;
    }
    std::optional<QString> privateKey = sealer.unseal(*key);
    if (!privateKey) {
        *why = QStringLiteral("The stored device key cannot be unsealed");
        return std::nullopt;
    }
    return StoredSecurityContext{*privateKey, *cert, *fingerprint};
}

} // namespace

QCoro::Task<StoredSecurityContext> generateSecurityContext() {
    auto promise = std::make_shared<QPromise<StoredSecurityContext>>();
    QFuture<StoredSecurityContext> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise] {
        try {
            promise->addResult(CertificateFactory::createSecurityContext());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

QString sealPrivateKey(const QString& privateKeyBody, const PrivateKeySealer& sealer) {
    return sealer.seal(privateKeyBody);
}

StoredSecurityContext readStoredSecurityContext(const PreferencesStore& preferences,
                                                const PrivateKeySealer& sealer) {
    QString why;
    std::optional<StoredSecurityContext> context = storedSecurityContext(preferences, sealer, &why);
    if (!context)
        throw IdentityError(why.toStdString());
    return *context;
}

std::optional<QString> unusableStoredIdentity(const PreferencesStore& preferences,
                                              const PrivateKeySealer& sealer) {
    QString why;
    const std::optional<StoredSecurityContext> context = storedSecurityContext(preferences, sealer, &why);
    if (!context)
        return why;
    return identityLoadFailure(*context);
}
