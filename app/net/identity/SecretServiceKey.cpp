#include "net/identity/SecretServiceKey.h"

#include "net/identity/IdentityError.h"
#include "net/identity/SealingKeyFile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>

namespace {

const SecretSchema& schema() {
    static const SecretSchema value = {
        "org.vistaro.SealingKey",
        SECRET_SCHEMA_NONE,
        {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return value;
}

const QString serviceName = QStringLiteral("org.freedesktop.secrets");

[[noreturn]] void fail(const char* what, GError* error) {
    std::string message = std::string("Secret Service: ") + what;
    if (error) {
        message += std::string(" (") + error->message + ")";
        g_error_free(error);
    }
    throw IdentityError(message);
}

} // namespace

SecretServiceKey::SecretServiceKey(QString folder)
    : folder_(std::move(folder)) {}

bool SecretServiceKey::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    return daemon->isServiceRegistered(serviceName).value();
}

std::optional<QByteArray> SecretServiceKey::read() const {
    GError* error = nullptr;
    const QByteArray folder = folder_.toUtf8();
    gchar* secret =
        secret_password_lookup_sync(&schema(), nullptr, &error, "folder", folder.constData(), nullptr);
    if (error)
        fail("reading the sealing key failed", error);
    if (!secret)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(secret), QByteArray::AbortOnBase64DecodingErrors);
    secret_password_free(secret);
    if (!decoded || decoded.decoded.size() != SealingKeyFile::keyLength)
        fail("the stored sealing key is malformed", nullptr);
    return decoded.decoded;
}

QByteArray SecretServiceKey::readOrCreate() const {
    if (std::optional<QByteArray> key = read())
        return *key;
    QByteArray key(SealingKeyFile::keyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
        throw IdentityError("No secure random bytes for the sealing key");
    QByteArray encoded = key.toBase64();
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    GError* error = nullptr;
    const QByteArray folder = folder_.toUtf8();
    const gboolean stored = secret_password_store_sync(
        &schema(), SECRET_COLLECTION_DEFAULT, "Vistaro device key protection", encoded.constData(), nullptr,
        &error, "folder", folder.constData(), nullptr);
    OPENSSL_cleanse(encoded.data(), size_t(encoded.size()));
    if (error || !stored)
        fail("storing the sealing key failed", error);
    // Read back what the keyring holds, so a key stored meanwhile by another process is the one used.
    if (std::optional<QByteArray> storedKey = read())
        return *storedKey;
    fail("the stored sealing key is not found again", nullptr);
}
