#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The per-user sealing key kept by the session's Secret Service (a keyring on the D-Bus session
// bus), one key per configuration folder so that separate installations of one user stay apart.
class SecretServiceKey {
public:
    explicit SecretServiceKey(QString folder);

    // Whether the session has a Secret Service running on its session bus. A service that could only
    // be started on demand is not counted: started outside a desktop session it would ask for a new
    // keyring's password with no one to answer. Without a running service the keyring is never
    // asked, so nothing waits on a missing bus.
    static bool available();

    // The stored key, or nothing when the keyring holds none. Throws IdentityError when the keyring
    // fails or holds something that is not a key.
    std::optional<QByteArray> read() const;

    // The stored key, made and stored first when there is none. Throws IdentityError on failure.
    QByteArray readOrCreate() const;

private:
    QString folder_;
};
