#pragma once

#include "core/DeviceType.h"
#include "core/wire/FormatError.h"
#include "net/discovery/ServerPort.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A paired device: who it is, where it was last seen, the two pair ids and what it may do here.
struct FavoriteDevice {
    QString id;          // the pair id this installation assigned to the peer
    QString fingerprint; // the peer's certificate fingerprint: the identity of the entry
    QString ip;
    int port = 0;
    QString alias;
    DeviceType deviceType = DeviceType::unknown;
    std::optional<QString> deviceModel;
    std::optional<QString> pairId; // the pair id the peer assigned to this installation
    bool allowViewWebcam = true;
    bool allowTakePhotos = true;
    bool allowRecordVideo = true;
    bool allowSelectWebcam = true;
    bool hideDevice = false;
    std::optional<QString> editedAlias;

    friend bool operator==(const FavoriteDevice&, const FavoriteDevice&) = default;

    // The port of a peer whose server was not running when it was last heard from.
    static constexpr int noServerPort = -1;

    // Whether the peer's server is known: its port is a port. Nothing is sent to a peer without one;
    // discovery stores its port when the peer is heard from again.
    bool hasKnownServer() const { return isServerPort(port); }
    // The name to show: the user's own name for the peer when there is one.
    QString displayName() const { return editedAlias.value_or(alias); }
    // Pairing again keeps what the user chose for the device: its permissions, visibility and name.
    void keepUserChoicesOf(const FavoriteDevice& earlier);
};

// All fourteen keys in order, absent values as null.
QByteArray encodeFavoriteDevice(const FavoriteDevice& device);
// Exact keys, others ignored, defaults for absent optional keys; throws FormatError when the
// text is not a JSON object or a required key is absent, null or of the wrong type.
FavoriteDevice decodeFavoriteDevice(const QString& text);
