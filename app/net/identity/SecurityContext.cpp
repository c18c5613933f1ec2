#include "net/identity/SecurityContext.h"

#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "net/identity/CertificateFactory.h"
#include "net/identity/IdentityError.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>

namespace {

// The identity when all three entries are present and the key opens; nothing otherwise.
std::optional<StoredSecurityContext> storedSecurityContext(const PreferencesStore& preferences,
                                                           const PrivateKeySealer& sealer, QString* missing) {
    const std::optional<QString> key = preferences.getString(PreferenceKeys::privateKey);
    const std::optional<QString> cert = preferences.getString(PreferenceKeys::certificate);
    const std::optional<QString> fingerprint = preferences.getString(PreferenceKeys::fingerprint);
    if (!key || !cert || !fingerprint) {
        *missing = !key    ? PreferenceKeys::privateKey
                   : !cert ? PreferenceKeys::certificate
                           : PreferenceKeys::fingerprint;
        return std::nullopt;
    }
    std::optional<QString> privateKey = sealer.unseal(*key);
    if (!privateKey) {
        *missing = PreferenceKeys::privateKey;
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
    QString missing;
    std::optional<StoredSecurityContext> context = storedSecurityContext(preferences, sealer, &missing);
    if (!context)
        throw IdentityError(
            ("Device identity unusable: preference \"" + missing + "\" missing or unreadable").toStdString());
    return *context;
}

bool hasStoredSecurityContext(const PreferencesStore& preferences, const PrivateKeySealer& sealer) {
    QString missing;
    return storedSecurityContext(preferences, sealer, &missing).has_value();
}
