#pragma once

#include "net/identity/SealingKeyFile.h"

#include <QString>
#include <optional>

// Seals the device's private key before it is stored in the preferences, and unseals it again.
//
// A sealed value reads "sealed:v1:<source>:<base64 of nonce, ciphertext and tag>": the key body
// encrypted with AES-256-GCM under a per-user sealing key, bound to its prefix. The source names
// where the sealing key lives: "keyring" (the session's Secret Service) or "file" (a 0600 file
// apart from the preferences). Any other stored value is a plain key body from an older store and
// is read as it is.
class PrivateKeySealer {
public:
    PrivateKeySealer(SealingKeyFile keyFile, bool secretServiceAllowed);

    // The sealer of this user: the Secret Service when the session has one, else the key file
    // under the configuration folder.
    static PrivateKeySealer forCurrentUser();

    // The sealed form of a key body. Uses the Secret Service when allowed and available, the key
    // file otherwise (also when the Secret Service fails, which is logged). Throws IdentityError
    // when no sealing key can be had at all.
    QString seal(const QString& body) const;

    // The key body of a stored value: a sealed value opened, a plain body as it is. Nothing when a
    // sealed value cannot be opened (its sealing key is gone, or the value was altered); the cause
    // is logged.
    std::optional<QString> unseal(const QString& stored) const;

private:
    QString sealWith(const QString& source, const QByteArray& key, const QString& body) const;

    SealingKeyFile keyFile_;
    bool secretServiceAllowed_;
};
