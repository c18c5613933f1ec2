/*
 * Defines the program's text keys from a single macro table and declares the lookups over it. The
 * table is expanded once here into the enumeration and once more in the source file into the array
 * of TextKeyInfo, so both have the same rows in the same order. From there a key leads to its path
 * and argument count through textKeyInfo, and a path read from a language file leads back to its
 * key through textKeyForPath. Each row except the last must end in a backslash, and a line comment
 * between the rows would swallow the rows after it.
 */
#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <optional>
#include <span>

// The one table of the program's text keys: X(name, path in the language files, number of arguments).
// A path names the text inside a language file: sections are nested objects, "deviceTypeNames" is a
// list indexed by the device type. A parameterised text holds {1}..{n} where its arguments go.
#define VISTARO_TEXT_KEYS(X)                                                                                 \
    X(appName, "appName", 0)                                                                                 \
    X(languageName, "languageName", 0)                                                                       \
    X(deviceTypeAndroid, "deviceTypeNames.0", 0)                                                             \
    X(deviceTypeIos, "deviceTypeNames.1", 0)                                                                 \
    X(deviceTypeMac, "deviceTypeNames.2", 0)                                                                 \
    X(deviceTypeWindows, "deviceTypeNames.3", 0)                                                             \
    X(deviceTypeUnknown, "deviceTypeNames.4", 0)                                                             \
    X(deviceTypeThisDevice, "deviceTypeNames.5", 0)                                                          \
    X(commonCancel, "common.cancel", 0)                                                                      \
    X(commonOpen, "common.open", 0)                                                                          \
    X(commonOk, "common.ok", 0)                                                                              \
    X(commonNext, "common.next", 0)                                                                          \
    X(commonYes, "common.yes", 0)                                                                            \
    X(commonDone, "common.done", 0)                                                                          \
    X(commonNo, "common.no", 0)                                                                              \
    X(commonMenu, "common.menu", 0)                                                                          \
    X(commonNavigationBar, "common.navigationBar", 0)                                                        \
    X(commonSubmit, "common.submit", 0)                                                                      \
    X(commonClose, "common.close", 0)                                                                        \
    X(commonPlay, "common.play", 0)                                                                          \
    X(errorCouldNotPairWith, "error.couldNotPairWith", 1)                                                    \
    X(errorCouldNotRestartServer, "error.couldNotRestartServer", 0)                                          \
    X(errorWebcamCommandFailed, "error.webcamCommandFailed", 1)                                              \
    X(errorIdentityNotVerified, "error.identityNotVerified", 0)                                              \
    X(errorCameraAccessDisabled, "error.cameraAccessDisabled", 0)                                            \
    X(errorViewWebcamNotAllowed, "error.viewWebcamNotAllowed", 0)                                            \
    X(errorCaptureNotAllowed, "error.captureNotAllowed", 0)                                                  \
    X(errorWebcamBusy, "error.webcamBusy", 0)                                                                \
    X(errorPairingInvalidResponse, "error.pairingInvalidResponse", 1)                                        \
    X(errorError, "error.error", 0)                                                                          \
    X(errorDeviceOffline, "error.deviceOffline", 1)                                                          \
    X(errorDeleteSummary, "error.deleteSummary", 2)                                                          \
    X(errorConnectionNotRestored, "error.connectionNotRestored", 0)                                          \
    X(errorCouldNotConnect, "error.couldNotConnect", 0)                                                      \
    X(errorNotPaired, "error.notPaired", 0)                                                                  \
    X(errorSessionStartFailed, "error.sessionStartFailed", 0)                                                \
    X(errorNotAWebcamHost, "error.notAWebcamHost", 0)                                                        \
    X(errorPreviewConnectionFailed, "error.previewConnectionFailed", 0)                                      \
    X(errorSessionStopUnconfirmed, "error.sessionStopUnconfirmed", 0)                                        \
    X(errorPairingDeclined, "error.pairingDeclined", 1)                                                      \
    X(errorPairingBusy, "error.pairingBusy", 1)                                                              \
    X(errorPairingFailedWithCode, "error.pairingFailedWithCode", 2)                                          \
    X(errorUnsupportedFileType, "error.unsupportedFileType", 0)                                              \
    X(errorAutostartEditFailed, "error.autostartEditFailed", 0)                                              \
    X(errorWebcamListFailed, "error.webcamListFailed", 0)                                                    \
    X(errorCouldNotStartServer, "error.couldNotStartServer", 0)                                              \
    X(errorSaveSelectedFailed, "error.saveSelectedFailed", 0)                                                \
    X(errorSaveFileFailed, "error.saveFileFailed", 0)                                                        \
    X(errorSaveSelectedToGalleryFailed, "error.saveSelectedToGalleryFailed", 0)                              \
    X(errorFileUnavailable, "error.fileUnavailable", 0)                                                      \
    X(errorSaveFileToGalleryFailed, "error.saveFileToGalleryFailed", 0)                                      \
    X(errorWebcamUnavailable, "error.webcamUnavailable", 0)                                                  \
    X(errorShareSelectedFailed, "error.shareSelectedFailed", 0)                                              \
    X(errorTranslationSaveFailed, "error.translationSaveFailed", 0)                                          \
    X(errorShareFileFailed, "error.shareFileFailed", 0)                                                      \
    X(errorNoProgramOpens, "error.noProgramOpens", 1)                                                        \
    X(noticeCopiedToClipboard, "notice.copiedToClipboard", 0)                                                \
    X(noticePairedWith, "notice.pairedWith", 1)                                                              \
    X(noticeSavedTo, "notice.savedTo", 1)                                                                    \
    X(noticeSavedToGallery, "notice.savedToGallery", 0)                                                      \
    X(noticeDeletedPermanently, "notice.deletedPermanently", 0)                                              \
    X(noticeItemNotReady, "notice.itemNotReady", 1)                                                          \
    X(noticeDeletedPermanentlyCount, "notice.deletedPermanentlyCount", 1)                                    \
    X(noticeSavedToGalleryCount, "notice.savedToGalleryCount", 1)                                            \
    X(noticeSavedToCount, "notice.savedToCount", 2)                                                          \
    X(noticeServerRestarted, "notice.serverRestarted", 0)                                                    \
    X(noticeWaitingForApproval, "notice.waitingForApproval", 1)                                              \
    X(noticePairingRequestSent, "notice.pairingRequestSent", 1)                                              \
    X(confirmStopRecordingMessage, "confirmation.stopRecordingMessage", 0)                                   \
    X(confirmStopRecordingTitle, "confirmation.stopRecordingTitle", 0)                                       \
    X(confirmCancelTransferMessage, "confirmation.cancelTransferMessage", 0)                                 \
    X(confirmCancelTransferTitle, "confirmation.cancelTransferTitle", 0)                                     \
    X(confirmCannotBeUndone, "confirmation.cannotBeUndone", 0)                                               \
    X(confirmEndSessionTitle, "confirmation.endSessionTitle", 0)                                             \
    X(confirmResetSettingsMessage, "confirmation.resetSettingsMessage", 0)                                   \
    X(confirmResetSettingsTitle, "confirmation.resetSettingsTitle", 0)                                       \
    X(confirmEndSessionRecording, "confirmation.endSessionRecording", 0)                                     \
    X(confirmEndSessionTransfers, "confirmation.endSessionTransfers", 0)                                     \
    X(confirmDeleteItem, "confirmation.deleteItem", 1)                                                       \
    X(confirmOverwriteFiles, "confirmation.overwriteFiles", 0)                                               \
    X(confirmOverwriteFile, "confirmation.overwriteFile", 0)                                                 \
    X(confirmDeleteSelected, "confirmation.deleteSelected", 0)                                               \
    X(webcamTabBackToLive, "webcamTab.backToLive", 0)                                                        \
    X(webcamTabViewing, "webcamTab.viewing", 1)                                                              \
    X(webcamTabRecording, "webcamTab.recording", 1)                                                          \
    X(webcamTabDesktopHostsOnly, "webcamTab.desktopHostsOnly", 0)                                            \
    X(webcamTabShowLess, "webcamTab.showLess", 0)                                                            \
    X(webcamTabShowMore, "webcamTab.showMore", 0)                                                            \
    X(webcamTabSeenAs, "webcamTab.seenAs", 0)                                                                \
    X(webcamTabFilterDevices, "webcamTab.filterDevices", 0)                                                  \
    X(webcamTabNearbyDevices, "webcamTab.nearbyDevices", 0)                                                  \
    X(webcamTabSelectDeviceHint, "webcamTab.selectDeviceHint", 0)                                            \
    X(webcamTabTitle, "webcamTab.title", 0)                                                                  \
    X(webcamTabNoUnpairedDevices, "webcamTab.noUnpairedDevices", 0)                                          \
    X(webcamTabRefresh, "webcamTab.refresh", 0)                                                              \
    X(liveTryAgain, "live.tryAgain", 0)                                                                      \
    X(liveUnknownWebcam, "live.unknownWebcam", 0)                                                            \
    X(liveRecord, "live.record", 0)                                                                          \
    X(liveFinalizing, "live.finalizing", 0)                                                                  \
    X(liveSelectWebcam, "live.selectWebcam", 0)                                                              \
    X(liveQuickOptions, "live.quickOptions", 0)                                                              \
    X(liveFullscreen, "live.fullscreen", 0)                                                                  \
    X(liveConnected, "live.connected", 0)                                                                    \
    X(liveStreamInfo, "live.streamInfo", 4)                                                                  \
    X(liveStarting, "live.starting", 0)                                                                      \
    X(liveStopping, "live.stopping", 0)                                                                      \
    X(liveTakePhoto, "live.takePhoto", 0)                                                                    \
    X(liveWebcamNumber, "live.webcamNumber", 1)                                                              \
    X(liveReconnecting, "live.reconnecting", 0)                                                              \
    X(liveRecording, "live.recording", 0)                                                                    \
    X(liveSessionEnded, "live.sessionEnded", 0)                                                              \
    X(liveMirror, "live.mirror", 0)                                                                          \
    X(liveSwitchWebcam, "live.switchWebcam", 0)                                                              \
    X(liveExitFullscreen, "live.exitFullscreen", 0)                                                          \
    X(liveConnectingToWebcam, "live.connectingToWebcam", 0)                                                  \
    X(liveLive, "live.live", 0)                                                                              \
    X(livePreparingWebcam, "live.preparingWebcam", 0)                                                        \
    X(livePreparingPreview, "live.preparingPreview", 0)                                                      \
    X(liveFailedToConnect, "live.failedToConnect", 0)                                                        \
    X(devicesTabNoPairedDevices, "devicesTab.noPairedDevices", 0)                                            \
    X(devicesTabAdd, "devicesTab.add", 0)                                                                    \
    X(devicesTabTitle, "devicesTab.title", 0)                                                                \
    X(addDeviceLookUpIpAddress, "addDevice.lookUpIpAddress", 0)                                              \
    X(addDeviceTitle, "addDevice.title", 0)                                                                  \
    X(addByIpAddressHint, "addByIp.addressHint", 0)                                                          \
    X(addByIpPortOptional, "addByIp.portOptional", 1)                                                        \
    X(addByIpInvalidAddress, "addByIp.invalidAddress", 0)                                                    \
    X(addByIpInvalidPort, "addByIp.invalidPort", 0)                                                          \
    X(pairConfirmSendRequest, "pairConfirm.sendRequest", 0)                                                  \
    X(pairConfirmExplanation, "pairConfirm.explanation", 0)                                                  \
    X(pairConfirmTitle, "pairConfirm.title", 1)                                                              \
    X(pairRequestApprove, "pairRequest.approve", 0)                                                          \
    X(pairRequestDecline, "pairRequest.decline", 0)                                                          \
    X(pairRequestTitle, "pairRequest.title", 0)                                                              \
    X(pairedDeviceEditName, "pairedDevice.editName", 0)                                                      \
    X(pairedDeviceHideFromList, "pairedDevice.hideFromList", 0)                                              \
    X(pairedDeviceUnavailableOn, "pairedDevice.unavailableOn", 1)                                            \
    X(pairedDeviceSwitchWebcams, "pairedDevice.switchWebcams", 0)                                            \
    X(pairedDeviceRecordVideo, "pairedDevice.recordVideo", 0)                                                \
    X(pairedDeviceTakePhotos, "pairedDevice.takePhotos", 0)                                                  \
    X(pairedDeviceLivePreview, "pairedDevice.livePreview", 0)                                                \
    X(pairedDevicePermissions, "pairedDevice.permissions", 0)                                                \
    X(recordsCancelTransfer, "records.cancelTransfer", 0)                                                    \
    X(recordsEmptyHint, "records.emptyHint", 0)                                                              \
    X(recordsFile, "records.file", 0)                                                                        \
    X(recordsRetryTransfer, "records.retryTransfer", 0)                                                      \
    X(recordsTitle, "records.title", 0)                                                                      \
    X(recordsUnknownDevice, "records.unknownDevice", 0)                                                      \
    X(recordsAll, "records.all", 0)                                                                          \
    X(recordsEmpty, "records.empty", 0)                                                                      \
    X(recordKindVideo, "records.kind.video", 0)                                                              \
    X(recordKindPhoto, "records.kind.photo", 0)                                                              \
    X(recordStatusCapturing, "records.status.capturing", 0)                                                  \
    X(recordStatusCanceled, "records.status.canceled", 0)                                                    \
    X(recordStatusMissingFile, "records.status.missingFile", 0)                                              \
    X(recordStatusFailed, "records.status.failed", 0)                                                        \
    X(recordStatusComplete, "records.status.complete", 0)                                                    \
    X(recordStatusAwaitingTransfer, "records.status.awaitingTransfer", 0)                                    \
    X(recordStatusRequested, "records.status.requested", 0)                                                  \
    X(recordStatusRecording, "records.status.recording", 0)                                                  \
    X(recordStatusFinalizing, "records.status.finalizing", 0)                                                \
    X(recordStatusTransferring, "records.status.transferring", 0)                                            \
    X(recordViewModeList, "records.viewMode.list", 0)                                                        \
    X(recordViewModeGrid, "records.viewMode.grid", 0)                                                        \
    X(recordGroupSave, "recordGroup.save", 0)                                                                \
    X(recordGroupInvertSelection, "recordGroup.invertSelection", 0)                                          \
    X(recordGroupSelect, "recordGroup.select", 0)                                                            \
    X(recordGroupDelete, "recordGroup.delete", 0)                                                            \
    X(recordGroupSelectAll, "recordGroup.selectAll", 0)                                                      \
    X(recordGroupShare, "recordGroup.share", 0)                                                              \
    X(settingsPreferredWebcam, "settings.preferredWebcam", 0)                                                \
    X(settingsKeepLocalCopies, "settings.keepLocalCopies", 0)                                                \
    X(settingsLimitPreviewTo720p, "settings.limitPreviewTo720p", 0)                                          \
    X(settingsAutomatic, "settings.automatic", 0)                                                            \
    X(settingsTheme, "settings.theme", 0)                                                                    \
    X(settingsLanguage, "settings.language", 0)                                                              \
    X(settingsAccentColor, "settings.accentColor", 0)                                                        \
    X(settingsHighQuality, "settings.highQuality", 0)                                                        \
    X(settingsDeviceName, "settings.deviceName", 0)                                                          \
    X(settingsTitle, "settings.title", 0)                                                                    \
    X(settingsCloseToTray, "settings.closeToTray", 0)                                                        \
    X(settingsPreviewMirror, "settings.previewMirror", 0)                                                    \
    X(settingsPortAndDiscovery, "settings.portAndDiscovery", 0)                                              \
    X(settingsHideUnpaired, "settings.hideUnpaired", 0)                                                      \
    X(settingsBlockUnpaired, "settings.blockUnpaired", 0)                                                    \
    X(settingsAutostart, "settings.autostart", 0)                                                            \
    X(settingsNetworkLog, "settings.networkLog", 0)                                                          \
    X(settingsShowWelcome, "settings.showWelcome", 0)                                                        \
    X(settingsFullScreen, "settings.fullScreen", 0)                                                          \
    X(settingsDynamicColor, "settings.dynamicColor", 0)                                                      \
    X(settingsFilePreviews, "settings.filePreviews", 0)                                                      \
    X(settingsPort, "settings.port", 0)                                                                      \
    X(accentColorDefault, "settings.accentColorChoice.default", 0)                                           \
    X(accentColorDynamic, "settings.accentColorChoice.dynamic", 0)                                           \
    X(accentColorCustom, "settings.accentColorChoice.custom", 0)                                             \
    X(languageChoiceSystem, "settings.languageChoice.system", 0)                                             \
    X(settingsSectionAdvanced, "settings.sectionTitles.advanced", 0)                                         \
    X(settingsSectionApplication, "settings.sectionTitles.application", 0)                                   \
    X(settingsSectionColorsAndUi, "settings.sectionTitles.colorsAndUi", 0)                                   \
    X(themeModeSystem, "settings.themeMode.system", 0)                                                       \
    X(themeModeLight, "settings.themeMode.light", 0)                                                         \
    X(themeModeDark, "settings.themeMode.dark", 0)                                                           \
    X(networkInvalidIpRange, "networkSettings.invalidIpRange", 0)                                            \
    X(networkIpRangeHelp, "networkSettings.ipRangeHelp", 0)                                                  \
    X(networkIpRangeHint, "networkSettings.ipRangeHint", 0)                                                  \
    X(networkScan, "networkSettings.networkScan", 0)                                                         \
    X(networkScanHelp, "networkSettings.networkScanHelp", 0)                                                 \
    X(networkMdnsDiscovery, "networkSettings.mdnsDiscovery", 0)                                              \
    X(networkMulticastGroupHelp, "networkSettings.multicastGroupHelp", 0)                                    \
    X(networkMulticastGroupHint, "networkSettings.multicastGroupHint", 0)                                    \
    X(networkMulticastDiscovery, "networkSettings.multicastDiscovery", 0)                                    \
    X(networkPortHelp, "networkSettings.portHelp", 0)                                                        \
    X(networkPortHint, "networkSettings.portHint", 0)                                                        \
    X(networkUpdateFirewallRules, "networkSettings.updateFirewallRules", 0)                                  \
    X(networkInvalidMulticastGroup, "networkSettings.invalidMulticastGroup", 0)                              \
    X(networkFirewallRefused, "networkSettings.firewallRefused", 1)                                          \
    X(languageEditTranslation, "language.editTranslation", 0)                                                \
    X(colorPickerPalette, "colorPicker.palette", 0)                                                          \
    X(customColorCustom, "customColor.custom", 0)                                                            \
    X(diagnosticsDisplays, "diagnostics.displays", 0)                                                        \
    X(diagnosticsSystemInfo, "diagnostics.systemInfo", 0)                                                    \
    X(diagnosticsCommandLine, "diagnostics.commandLine", 0)                                                  \
    X(diagnosticsOs, "diagnostics.os", 0)                                                                    \
    X(diagnosticsIp, "diagnostics.ip", 0)                                                                    \
    X(diagnosticsTitle, "diagnostics.title", 0)                                                              \
    X(diagnosticsClear, "diagnostics.clear", 0)                                                              \
    X(diagnosticsNetwork, "diagnostics.network", 0)                                                          \
    X(diagnosticsReset, "diagnostics.reset", 0)                                                              \
    X(diagnosticsCopy, "diagnostics.copy", 0)                                                                \
    X(aboutNeedHelp, "about.needHelp", 0)                                                                    \
    X(aboutSendFeedback, "about.sendFeedback", 0)                                                            \
    X(aboutHomepage, "about.homepage", 0)                                                                    \
    X(aboutTitle, "about.title", 0)                                                                          \
    X(aboutVersion, "about.version", 1)                                                                      \
    X(aboutDescription, "about.description", 0)                                                              \
    X(aboutAppStoreNote, "about.appStoreNote", 0)                                                            \
    X(aboutTermsOfUse, "about.termsOfUse", 0)                                                                \
    X(aboutPrivacyPolicy, "about.privacyPolicy", 0)                                                          \
    X(aboutLicenses, "about.licenses", 0)                                                                    \
    X(welcomePlatforms, "welcome.platforms", 0)                                                              \
    X(welcomeStartUsing, "welcome.startUsing", 0)                                                            \
    X(welcomeTitle, "welcome.title", 0)                                                                      \
    X(welcomeSubtitle, "welcome.subtitle", 0)                                                                \
    X(welcomeGetStarted, "welcome.getStarted", 0)                                                            \
    X(welcomePhotosVideosText, "welcome.features.photosVideos.text", 0)                                      \
    X(welcomePhotosVideosTitle, "welcome.features.photosVideos.title", 0)                                    \
    X(welcomePairOnceText, "welcome.features.pairOnce.text", 0)                                              \
    X(welcomePairOnceTitle, "welcome.features.pairOnce.title", 0)                                            \
    X(welcomeWatchLiveText, "welcome.features.watchLive.text", 0)                                            \
    X(welcomeWatchLiveTitle, "welcome.features.watchLive.title", 0)                                          \
    X(serverErrorRestartServer, "serverError.restartServer", 0)                                              \
    X(serverErrorMessage, "serverError.message", 0)                                                          \
    X(serverErrorTitle, "serverError.title", 0)                                                              \
    X(trayQuit, "tray.quit", 0)                                                                              \
    X(trayEndSession, "tray.endSession", 0)                                                                  \
    X(trayStopRecording, "tray.stopRecording", 0)                                                            \
    X(trayShow, "tray.show", 0)

// The enumerators get their values from the row order, starting at 0: appName is 0, languageName
// is 1, deviceTypeAndroid is 2 and commonCancel is 8. textKeyInfo uses the value directly as an
// array index, so no enumerator may be given an explicit value or be added outside the table.
// Inserting, removing or moving a row shifts the values of the rows behind it, so a number is no
// lasting name for a key; the path serves that purpose.
enum class TextKey {
// Takes all three columns because the table passes three to whatever macro it is given, but uses
// only the name. The trailing comma separates the enumerators, and C++ allows it after the last
// one. A new column in the table needs a new parameter here and in the matching macro of the
// source file.
#define VISTARO_TEXT_KEY_ENUM(name, path, arguments) name,
    // Each row becomes one enumerator, so a name used twice in the table fails to compile. A path
    // used twice is not noticed by the compiler. The helper macro is removed right after this use,
    // while VISTARO_TEXT_KEYS stays defined because the source file expands it again.
    VISTARO_TEXT_KEYS(VISTARO_TEXT_KEY_ENUM)
#undef VISTARO_TEXT_KEY_ENUM
};

// One row of the table as data. The source file fills it by position, in the order key, path,
// argument count, so a change in the order of the members has to be made there too. It must also
// stay usable in constant expressions, because the array that holds the rows is constexpr.
struct TextKeyInfo {
    // Repeats the row's own position as a key, so code that walks allTextKeys, such as the path
    // index behind textKeyForPath, gets the key without casting an index.
    TextKey key;
    // A view of a string literal from the table, so it owns nothing and stays valid for the whole
    // run. It is Latin-1, which is enough as long as paths are written in ASCII. The path can't be
    // worked out from the enumerator's name: confirmDeleteItem has "confirmation.deleteItem" and
    // recordKindVideo has "records.kind.video".
    QLatin1StringView path;
    // The highest placeholder number a text for this key is meant to hold, as numbers start at 1:
    // 4 for liveStreamInfo means {1} to {4}, and 0 means that the text takes no arguments. The
    // count is written by hand in the table and not derived from a text, so it has to be changed
    // together with the texts. If fillPlaceholders gets only three arguments for a text with {4},
    // that placeholder stays visible as written.
    int argumentCount;
};

// Every key in the table's order; a key's position equals its enumeration value.
std::span<const TextKeyInfo> allTextKeys();
// Reads the entry at the key's enumeration value, without a search. The reference points into a
// constant array that lives as long as the program, so callers may keep it. The key must be one of
// the enumerators, since the value is not checked against the table's size.
const TextKeyInfo& textKeyInfo(TextKey key);
// The key named by a path of the language files, if there is one.
std::optional<TextKey> textKeyForPath(QStringView path);
