#pragma once

#include "core/LocaleControl.h"
#include "core/PersistenceService.h"
#include "core/startup/IdentitySteps.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

// The current schema version of the preferences and the accent colour that a new schema starts with.
inline constexpr qint64 preferencesSchemaVersion = 2;
inline constexpr qint64 defaultPrimaryColor = 0xff546e7a;

// The application-support folder: <XDG data home>/Vistaro/Vistaro.
QString applicationSupportFolder();
// The preferences file inside that folder.
QString preferencesFilePath(const QString& supportFolder);

// Opens the preferences (an unreadable file is moved aside, kept as
// "preferences.json.unreadable-<UTC time>", and a fresh store begun), applies the stored
// or the system's language, migrates the store to the current schema, fixes the records and
// capture-temp folders, and on the first start makes the identity and the device name. A stored
// identity that cannot be used is replaced by a new one, the file that held it copied aside first as
// "preferences.json.unusable-identity-<UTC time>", and the service says so (identityRenewed). Every
// write is done before the next step; a failure ends the start-up.
QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(QString supportFolder, LocaleControl locales,
                                                                 IdentitySteps identity);
