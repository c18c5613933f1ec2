#include "net/identity/PrivateKeySealer.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "net/identity/IdentityError.h"
#include "net/identity/SecretServiceKey.h"

#include <QFileInfo>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString sealedPrefix = QStringLiteral("sealed:");
const QString formatVersion = QStringLiteral("v1");
const QString keyringSource = QStringLiteral("keyring");
const QString fileSource = QStringLiteral("file");

constexpr int nonceLength = 12;
constexpr int tagLength = 16;

using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes the key bytes when leaving the scope.
struct KeyGuard {
    QByteArray& key;
    ~KeyGuard() { OPENSSL_cleanse(key.data(), size_t(key.size())); }
};

QByteArray additionalData(const QString& source) {
    return (sealedPrefix + formatVersion + u':' + source).toUtf8();
}

QByteArray encrypt(const QByteArray& key, const QByteArray& plain, const QByteArray& aad) {
    QByteArray nonce(nonceLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonceLength) != 1)
        throw IdentityError("No secure random bytes for sealing the key");
    CipherContextPtr context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(tagLength, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    const bool ok =
        context &&
        EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(),
                            reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.constData()), int(aad.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + length,
                            &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, tag.data()) == 1;
    if (!ok)
        throw IdentityError("Sealing the key failed");
    return nonce + cipher + tag;
}

std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& sealed, const QByteArray& aad) {
    if (sealed.size() < nonceLength + tagLength)
        return std::nullopt;
    const QByteArray nonce = sealed.first(nonceLength);
    const QByteArray cipher = sealed.sliced(nonceLength, sealed.size() - nonceLength - tagLength);
    QByteArray tag = sealed.last(tagLength);
    CipherContextPtr context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    const bool ok =
        context &&
        EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(),
                            reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), nullptr) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.constData()), int(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &finalLength) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    return plain;
}

} // namespace

PrivateKeySealer::PrivateKeySealer(SealingKeyFile keyFile, bool secretServiceAllowed)
    : keyFile_(std::move(keyFile))
    , secretServiceAllowed_(secretServiceAllowed) {}

PrivateKeySealer PrivateKeySealer::forCurrentUser() {
    return PrivateKeySealer(SealingKeyFile(SealingKeyFile::defaultPath()), true);
}

QString PrivateKeySealer::seal(const QString& body) const {
    if (secretServiceAllowed_ && SecretServiceKey::available()) {
        try {
            QByteArray key = SecretServiceKey(QFileInfo(keyFile_.path()).absolutePath()).readOrCreate();
            KeyGuard guard{key};
            return sealWith(keyringSource, key, body);
        } catch (const IdentityError& error) {
            qCWarning(logInit).noquote() << withError(
                QStringLiteral("Secret Service unusable, sealing the device key with the key file"),
                QString::fromUtf8(error.what()));
        }
    }
    QByteArray key = keyFile_.readOrCreate();
    KeyGuard guard{key};
    return sealWith(fileSource, key, body);
}

QString PrivateKeySealer::sealWith(const QString& source, const QByteArray& key, const QString& body) const {
    QByteArray plain = body.toUtf8();
    KeyGuard plainGuard{plain};
    return sealedPrefix + formatVersion + u':' + source + u':' +
           QString::fromLatin1(encrypt(key, plain, additionalData(source)).toBase64());
}

std::optional<QString> PrivateKeySealer::unseal(const QString& stored) const {
    if (!stored.startsWith(sealedPrefix))
        return stored;

    const auto refuse = [](const QString& reason) -> std::optional<QString> {
        qCWarning(logInit).noquote() << withError(QStringLiteral("Stored device key could not be unsealed"),
                                                  reason);
        return std::nullopt;
    };

    const QStringList parts = stored.split(u':');
    if (parts.size() != 4 || parts[1] != formatVersion)
        return refuse(QStringLiteral("unknown sealed format"));
    const QString& source = parts[2];
    const auto sealed =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed)
        return refuse(QStringLiteral("sealed value is not base64"));

    std::optional<QByteArray> key;
    try {
        if (source == fileSource) {
            key = keyFile_.read();
        } else if (source == keyringSource) {
            if (!secretServiceAllowed_ || !SecretServiceKey::available())
                return refuse(QStringLiteral("the Secret Service is not available"));
            key = SecretServiceKey(QFileInfo(keyFile_.path()).absolutePath()).read();
        } else {
            return refuse(QStringLiteral("unknown sealing key source ") + source);
        }
    } catch (const IdentityError& error) {
        return refuse(QString::fromUtf8(error.what()));
    }
    if (!key)
        return refuse(QStringLiteral("the sealing key is gone"));
    KeyGuard guard{*key};

    std::optional<QByteArray> plain = decrypt(*key, sealed.decoded, additionalData(source));
    if (!plain)
        return refuse(QStringLiteral("the sealed value does not match its sealing key"));
    KeyGuard plainGuard{*plain};
    return QString::fromUtf8(*plain);
}
