/*
 * Keeps the key strings in one place, so that the code that writes a preference and the code that
 * reads it agree on the spelling. The strings are part of the stored format: after changing one,
 * values saved under the old text are no longer found and read as absent. They must also stay
 * distinct, since all share one flat JSON object. The store puts "vistaro." in front, so "alias"
 * is stored as "vistaro.alias".
 */
#pragma once

#include <QString>

// The names of the preferences, as stored (the store adds its own prefix in the file).
namespace PreferenceKeys {

// Schema and first start.
inline const QString version = QStringLiteral("version");
inline const QString welcomeCompleted = QStringLiteral("welcome_completed");
// Window geometry of the old schema, dropped by the migration.
inline const QString legacyWindowPosX = QStringLiteral("window_pos_x");
inline const QString legacyWindowPosY = QStringLiteral("window_pos_y");
inline const QString legacyWindowWidth = QStringLiteral("window_width");
inline const QString legacyWindowHeight = QStringLiteral("window_height");
inline const QString windowDimensions = QStringLiteral("window_dimensions");

// This device's identity.
inline const QString privateKey = QStringLiteral("key");
inline const QString certificate = QStringLiteral("cert");
// This device's own; the prefixes at the end take a paired device's fingerprint instead.
inline const QString fingerprint = QStringLiteral("fingerprint");

// Paired devices, one JSON text each.
inline const QString devices = QStringLiteral("devices");

// User settings.
inline const QString alias = QStringLiteral("alias");
inline const QString port = QStringLiteral("port");
inline const QString multicastScan = QStringLiteral("multicast_scan");
inline const QString mdnsScan = QStringLiteral("mdns_scan");
inline const QString multicastGroup = QStringLiteral("multicast_group");
inline const QString multicastPort = QStringLiteral("multicast_port");
inline const QString fullNetScan = QStringLiteral("full_net_scan");
inline const QString scanIpRange = QStringLiteral("scan_ip_range");
inline const QString themeMode = QStringLiteral("theme_mode");
inline const QString primaryColor = QStringLiteral("primary_color");
inline const QString locale = QStringLiteral("locale");
inline const QString autostart = QStringLiteral("autostart");
inline const QString closeToTray = QStringLiteral("close_to_tray");
inline const QString filePreviews = QStringLiteral("file_previews");
inline const QString gridView = QStringLiteral("grid_view");
inline const QString defaultWebcamId = QStringLiteral("webcam_default_device_id");
// The general choice; readDeviceHighQuality does not fall back on it.
inline const QString highQuality = QStringLiteral("webcam_high_quality");
inline const QString limitPreviewTo720p = QStringLiteral("webcam_limit_preview_to_720p");
inline const QString frameRate = QStringLiteral("webcam_frame_rate");
inline const QString previewCodec = QStringLiteral("webcam_preview_codec");
inline const QString fullScreen = QStringLiteral("webcam_full_screen");
inline const QString keepLocalCopies = QStringLiteral("keep_local_copies");
// Stands in for a paired device without a flag of its own, and counts as true when absent.
inline const QString previewMirror = QStringLiteral("webcam_preview_mirror");
inline const QString blockUnpaired = QStringLiteral("block_unpaired");
inline const QString hideUnpaired = QStringLiteral("hide_unpaired");
// Bits by DeviceType index: ios is 1 and mac is 2, so their bits together make 2 + 4 = 6.
inline const QString hideDeviceTypes = QStringLiteral("hide_device_types");

// Per paired device: the prefix followed by the device's fingerprint.
inline const QString previewMirrorOfDevicePrefix = QStringLiteral("webcam_preview_mirror_");
// The closing underscore keeps these keys apart from the general one. With 20 characters here and
// 40 of fingerprint, a full key has 60 before the store adds its prefix.
inline const QString highQualityOfDevicePrefix = QStringLiteral("webcam_high_quality_");

} // namespace PreferenceKeys
