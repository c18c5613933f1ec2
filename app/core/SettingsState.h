#pragma once

#include "core/DeviceType.h"
#include "core/ThemeMode.h"
#include "core/WebcamFrameRate.h"
#include "core/WebcamPreviewCodec.h"

#include <QColor>
#include <QString>
#include <optional>

// Every user setting, one immutable record. Each field is one preference (see SettingsNotifier).
struct SettingsState {
    QString deviceName = QStringLiteral("My Device");
    int port = 41291;
    bool multicastScan = true;
    bool mdnsScan = true;
    QString multicastGroup = QStringLiteral("224.0.0.192");
    std::optional<int> multicastPort; // none: the multicast port equals the port
    bool fullNetScan = true;
    std::optional<QString> scanIpRange;
    ThemeMode themeMode = ThemeMode::system;
    std::optional<QColor> primaryColor;
    std::optional<QString> locale; // the language tag; none follows the system's language
    bool autostart = true;
    bool closeToTray = true;
    bool filePreviews = true;
    bool gridView = true;
    std::optional<QString> defaultWebcamId; // none: the system's default webcam
    bool highQuality = false;
    bool limitPreviewTo720p = true;
    WebcamFrameRate frameRate = WebcamFrameRate::automatic;
    WebcamPreviewCodec previewCodec = WebcamPreviewCodec::h264;
    bool fullScreen = false;
    bool keepLocalCopies = false;
    bool previewMirror = true;
    bool blockUnpaired = false;
    bool hideUnpaired = false;
    int hideDeviceTypes = 0; // bit (1 << index) per hidden DeviceType

    bool operator==(const SettingsState&) const = default;

    // "SettingsState(deviceName: ..., port: ..., ...)", every field with its value.
    QString toString() const;

    // Whether devices of this type are hidden from the lists.
    bool hidesDeviceType(DeviceType type) const { return hideDeviceTypes & (1 << int(type)); }
};
