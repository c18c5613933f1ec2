#pragma once

#include "core/DeviceType.h"
#include "core/wire/FormatError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The self-description one installation sends another (info reply, hello body and reply, pairing).
struct RegisterDto {
    QString alias;
    std::optional<QString> deviceModel;
    std::optional<DeviceType> deviceType;
    QString fingerprint;
    std::optional<qint64> port;
    QString version;

    friend bool operator==(const RegisterDto&, const RegisterDto&) = default;

    // All six keys in this order; absent values are written as null.
    QByteArray toJson() const;
    // Exact key names, unknown keys ignored; a missing or null alias, fingerprint or version throws
    // FormatError. An unknown deviceType (or one that is not text) reads as unknown. Alias and
    // deviceModel (and the version) lose their control characters and are cut to maxPeerNameLength
    // characters; a fingerprint longer than maxFingerprintLength or with a control character or a
    // broken one throws. A port that
    // is no number, or a number that no 64-bit integer holds, reads as none.
    static RegisterDto fromJson(const QJsonObject& object);
};

// Bounds of what a peer's self-description may make this device keep. A name is cut, never refused,
// so a long computer name still pairs; real fingerprints are 40 characters.
inline constexpr qsizetype maxPeerNameLength = 64;
inline constexpr qsizetype maxFingerprintLength = 128;

// The protocol tag every sender uses.
inline const QString protocolVersion = QStringLiteral("V10");

// A peer is compatible when its tag begins with the first letter of ours; the rest is not read.
bool isCompatibleVersion(const QString& version);
