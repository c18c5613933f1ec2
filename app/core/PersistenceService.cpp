/*
 * Puts the per-device settings and the full reset on top of the preferences store. A per-device
 * key is a prefix followed by the fingerprint, and `hasDeviceKeys` is asked before such a key is
 * built. The savers write through to the file at once, so they can throw PreferencesError. The
 * free readers at the end supply the default when a setting is absent or holds another type.
 */
#include "core/PersistenceService.h"

#include "core/PreferenceKeys.h"

#include <QDir>

PersistenceService::PersistenceService(PreferencesStore preferences, QString recordsDirectory,
                                       QString captureTempDirectory, LocaleControl locales)
    : preferences_(std::move(preferences))
    , recordsDirectory_(std::move(recordsDirectory))
    , captureTempDirectory_(std::move(captureTempDirectory))
    , locales_(std::move(locales)) {}

bool PersistenceService::hasDeviceKeys(const QString& fingerprint) {
    if (fingerprint.size() != 40)
        return false;
    // Upper-case digits fail, so a fingerprint has just one spelling and cannot end up with two
    // sets of keys.
    for (const QChar c : fingerprint) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

void PersistenceService::saveDevicePreviewMirror(const QString& fingerprint, bool value) {
    if (hasDeviceKeys(fingerprint))
        preferences_.setBool(PreferenceKeys::previewMirrorOfDevicePrefix + fingerprint, value);
}

void PersistenceService::saveDeviceHighQuality(const QString& fingerprint, bool value) {
    if (hasDeviceKeys(fingerprint))
        preferences_.setBool(PreferenceKeys::highQualityOfDevicePrefix + fingerprint, value);
}

bool PersistenceService::readDevicePreviewMirror(const QString& fingerprint) const {
    if (hasDeviceKeys(fingerprint)) {
        // The optional is tested, not the flag: a stored false is the device's own choice and wins
        // over a global true.
        if (const auto own = preferences_.getBool(PreferenceKeys::previewMirrorOfDevicePrefix + fingerprint))
            return *own;
    }
    return preferences_.getBool(PreferenceKeys::previewMirror).value_or(true);
}

std::optional<bool> PersistenceService::readDeviceHighQuality(const QString& fingerprint) const {
    if (!hasDeviceKeys(fingerprint))
        return std::nullopt;
    return preferences_.getBool(PreferenceKeys::highQualityOfDevicePrefix + fingerprint);
}

bool PersistenceService::eraseAll() {
    // An empty path would make QDir mean the current directory, so it must be ruled out before
    // anything is deleted. A folder that does not exist counts as gone.
    const bool recordsGone = recordsDirectory_.isEmpty() || QDir(recordsDirectory_).removeRecursively();
    // When this throws, the records are already deleted and their result is lost to the caller.
    preferences_.clearAndSeal();
    return recordsGone;
}

QString readDeviceAlias(const PersistenceService& service) {
    return service.preferences().getString(PreferenceKeys::alias).value_or(QStringLiteral("My Device"));
}

bool readKeepLocalCopies(const PersistenceService& service) {
    return service.preferences().getBool(PreferenceKeys::keepLocalCopies).value_or(false);
}

void saveWelcomeCompleted(PersistenceService& service) {
    service.preferences().setBool(PreferenceKeys::welcomeCompleted, true);
}
