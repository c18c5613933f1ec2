#pragma once

#include "core/Container.h"
#include "core/LocaleControl.h"
#include "core/PreferencesStore.h"

#include <QString>
#include <optional>

// The opened preferences and the folders that the records and the captures use. One per process,
// made at start-up and handed to the container through persistenceProvider.
class PersistenceService {
public:
    PersistenceService(PreferencesStore preferences, QString recordsDirectory, QString captureTempDirectory,
                       LocaleControl locales);

    PreferencesStore& preferences() { return preferences_; }
    const PreferencesStore& preferences() const { return preferences_; }
    const QString& recordsDirectory() const { return recordsDirectory_; }
    const QString& captureTempDirectory() const { return captureTempDirectory_; }
    // The translations' language operations, for the language setting.
    const LocaleControl& locales() const { return locales_; }
    // Whether this start replaced a stored identity that could not be used with a new one.
    bool identityRenewed() const { return identityRenewed_; }
    void setIdentityRenewed() { identityRenewed_ = true; }

    // Per paired device. Only a fingerprint of exactly 40 lower-case hexadecimal characters has
    // keys of its own: the writers ignore any other, and the readers give the fallback.
    void saveDevicePreviewMirror(const QString& fingerprint, bool value);
    void saveDeviceHighQuality(const QString& fingerprint, bool value);
    // The device's own mirror flag, else the global one (default true).
    bool readDevicePreviewMirror(const QString& fingerprint) const;
    // The device's own quality choice, or nothing; there is no global fallback here.
    std::optional<bool> readDeviceHighQuality(const QString& fingerprint) const;

    static bool hasDeviceKeys(const QString& fingerprint);

    // Deletes the records folder with everything in it and every stored preference (settings, paired
    // devices, identity, window, welcome), so that the next start is a first start; preferences are
    // refused from then on (PreferencesStore::clearAndSeal). The capture fragments' folder is left
    // alone. False when some records could not be deleted; the preferences are cleared regardless.
    // Throws PreferencesError when the preferences file cannot be written.
    bool eraseAll();

private:
    PreferencesStore preferences_;
    QString recordsDirectory_;
    QString captureTempDirectory_;
    LocaleControl locales_;
    bool identityRenewed_ = false;
};

// The device name: the preference alias, or "My Device".
QString readDeviceAlias(const PersistenceService& service);
// Whether captures are also kept on the host: the preference keep_local_copies, default false.
bool readKeepLocalCopies(const PersistenceService& service);
// Marks the welcome pages as completed; returns once written.
void saveWelcomeCompleted(PersistenceService& service);

inline const Provider<PersistenceService> persistenceProvider =
    requiredProvider<PersistenceService>("persistenceProvider");
