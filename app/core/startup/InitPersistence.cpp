#include "core/startup/InitPersistence.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/PreferenceKeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A name beside the preferences file that says what happened and when, never that of an earlier one.
QString asideName(const QString& filePath, const QString& what) {
    const QString base = filePath + QLatin1Char('.') + what + QLatin1Char('-') +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

// Moves an unreadable preferences file aside, so that the paired devices and the identity it may
// still hold can be recovered by hand.
void moveAside(const QString& filePath) {
    const QString target = asideName(filePath, QStringLiteral("unreadable"));
    // The system call moves a folder standing in the file's place as well.
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(target).constData()) != 0)
        throw PreferencesError(QStringLiteral("Cannot move the unreadable preferences file %1 aside: %2")
                                   .arg(filePath, QString::fromLocal8Bit(std::strerror(errno)))
                                   .toStdString());
    qCWarning(logInit).noquote() << QStringLiteral("Unreadable preferences kept as %1").arg(target);
}

// Copies the preferences file whose identity is about to be replaced aside, so that the old identity
// can be restored by hand (its key may open again once its sealing key is back).
QString copyAside(const QString& filePath) {
    const QString target = asideName(filePath, QStringLiteral("unusable-identity"));
    QFile file(filePath);
    if (!file.copy(target))
        throw PreferencesError(QStringLiteral("Cannot keep the preferences file %1 aside: %2")
                                   .arg(filePath, file.errorString())
                                   .toStdString());
    return target;
}

PreferencesStore openRecovering(const QString& filePath) {
    try {
        return PreferencesStore::open(filePath);
    } catch (const PreferencesError& error) {
        qCWarning(logInit).noquote() << withError(
            QStringLiteral("Preferences file unreadable, starting afresh"),
            QString::fromStdString(error.what()));
    }
    if (QFileInfo(filePath).exists() || QFileInfo(filePath).isSymLink())
        moveAside(filePath);
    // A real second read: the file is gone, so this starts an empty store.
    return PreferencesStore::open(filePath);
}

void migrate(PreferencesStore& preferences) {
    namespace Keys = PreferenceKeys;
    if (!preferences.contains(Keys::version)) {
        preferences.setInt(Keys::primaryColor, defaultPrimaryColor);
        preferences.setBool(Keys::welcomeCompleted, false);
        preferences.setInt(Keys::version, preferencesSchemaVersion);
        return;
    }
    const std::optional<qint64> version = preferences.getInt(Keys::version);
    if (version && *version >= preferencesSchemaVersion) {
        // A store of the current schema without the entry was made before the welcome pages existed.
        if (!preferences.contains(Keys::welcomeCompleted))
            preferences.setBool(Keys::welcomeCompleted, true);
        return;
    }
    preferences.setInt(Keys::primaryColor, defaultPrimaryColor);
    preferences.setBool(Keys::welcomeCompleted, false);
    preferences.setInt(Keys::version, preferencesSchemaVersion);
    // The old window geometry is dropped, not converted.
    for (const QString& key :
         {Keys::legacyWindowPosX, Keys::legacyWindowPosY, Keys::legacyWindowWidth, Keys::legacyWindowHeight})
        preferences.remove(key);
}

} // namespace

QString applicationSupportFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Vistaro/Vistaro"));
}

QString preferencesFilePath(const QString& supportFolder) {
    return QDir(supportFolder).filePath(QStringLiteral("preferences.json"));
}

QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(QString supportFolder, LocaleControl locales,
                                                                 IdentitySteps identity) {
    namespace Keys = PreferenceKeys;
    PreferencesStore preferences = openRecovering(preferencesFilePath(supportFolder));
    // Whether the stored identity can serve is known before anything is written, so that the file
    // kept aside is the file as it was found.
    const bool complete = preferences.getString(Keys::fingerprint) &&
                          preferences.getString(Keys::privateKey) && preferences.getString(Keys::certificate);
    const std::optional<QString> unusable =
        complete && identity.unusable ? identity.unusable(preferences) : std::nullopt;
    if (unusable) {
        const QString kept = copyAside(preferences.filePath());
        qCWarning(logInit).noquote() << withError(
            QStringLiteral(
                "Stored device identity unusable, making a new one; the preferences are kept as ") +
                kept,
            *unusable);
    }

    if (const std::optional<QString> tag = preferences.getString(Keys::locale))
        co_await locales.applyStoredLocale(*tag);
    else
        co_await locales.applyDeviceLocale();

    migrate(preferences);

    const QDir folder(supportFolder);
    QString recordsDirectory = folder.filePath(QStringLiteral("Records"));
    QString captureTempDirectory = folder.filePath(QStringLiteral("capture-temp"));

    if (!complete || unusable) {
        const GeneratedIdentity made = co_await identity.generate();
        preferences.setString(Keys::privateKey, identity.seal(made.privateKey));
        preferences.setString(Keys::certificate, made.certificate);
        preferences.setString(Keys::fingerprint, made.fingerprint);
    }

    if (!preferences.contains(Keys::alias))
        preferences.setString(Keys::alias, identity.defaultDeviceName());

    auto service = std::make_shared<PersistenceService>(std::move(preferences), std::move(recordsDirectory),
                                                        std::move(captureTempDirectory), std::move(locales));
    if (unusable)
        service->setIdentityRenewed();
    co_return service;
}
