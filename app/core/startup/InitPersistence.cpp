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

// Moves an unreadable preferences file aside under a name that says so, never over an earlier one, so
// that the paired devices and the identity it may still hold can be recovered by hand.
void moveAside(const QString& filePath) {
    const QString base = filePath + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // The system call moves a folder standing in the file's place as well.
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(target).constData()) != 0)
        throw PreferencesError(QStringLiteral("Cannot move the unreadable preferences file %1 aside: %2")
                                   .arg(filePath, QString::fromLocal8Bit(std::strerror(errno)))
                                   .toStdString());
    qCWarning(logInit).noquote() << QStringLiteral("Unreadable preferences kept as %1").arg(target);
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

    if (const std::optional<QString> tag = preferences.getString(Keys::locale))
        co_await locales.applyStoredLocale(*tag);
    else
        co_await locales.applyDeviceLocale();

    migrate(preferences);

    const QDir folder(supportFolder);
    QString recordsDirectory = folder.filePath(QStringLiteral("Records"));
    QString captureTempDirectory = folder.filePath(QStringLiteral("capture-temp"));

    const bool complete = preferences.getString(Keys::fingerprint) &&
                          preferences.getString(Keys::privateKey) && preferences.getString(Keys::certificate);
    if (!complete || (identity.opens && !identity.opens(preferences))) {
        const GeneratedIdentity made = co_await identity.generate();
        preferences.setString(Keys::privateKey, identity.seal(made.privateKey));
        preferences.setString(Keys::certificate, made.certificate);
        preferences.setString(Keys::fingerprint, made.fingerprint);
    }

    if (!preferences.contains(Keys::alias))
        preferences.setString(Keys::alias, identity.defaultDeviceName());

    co_return std::make_shared<PersistenceService>(std::move(preferences), std::move(recordsDirectory),
                                                   std::move(captureTempDirectory), std::move(locales));
}
