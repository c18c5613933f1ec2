#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The per-user sealing key kept in a file of its own, apart from the preferences, readable by its
// owner only (mode 0600 from the moment it exists).
class SealingKeyFile {
public:
    static constexpr qsizetype keyLength = 32;

    explicit SealingKeyFile(QString path);

    // The file under the user's configuration folder (XDG_CONFIG_HOME): Vistaro/identity.key.
    static QString defaultPath();

    const QString& path() const { return path_; }

    // The stored key; nothing when the file does not exist. Throws IdentityError when it exists but
    // cannot be read or does not hold a key.
    std::optional<QByteArray> read() const;

    // The stored key, made first when there is none. A new key is written to a private temporary
    // file and linked into place, so the file never appears partly written and two processes
    // creating it at once end up with the same key. Throws IdentityError on failure.
    QByteArray readOrCreate() const;

private:
    QString path_;
};
