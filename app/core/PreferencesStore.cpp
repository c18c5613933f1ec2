/*
 * Holds the preferences as one JSON object in memory and rewrites the whole file on a change.
 * `open` loads the file, and the typed getters look up the prefixed key and check the value's
 * type. `replace`, `remove` and `clearAndSeal` change a copy of `entries_` and pass it to
 * `commit`, which writes the file first and takes the copy over last, so a failed write leaves
 * memory as it was. No lock is taken, so one store must not be used from several threads at once.
 */
#include "core/PreferencesStore.h"

#include "core/wire/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>

namespace {

QString storedKey(const QString& key) {
    return PreferencesStore::keyPrefix.toString() + key;
}

// Marked noreturn because callers carry on below it as if the failed case were ruled out.
[[noreturn]] void fail(const QString& text) {
    throw PreferencesError(text.toStdString());
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath)
    : filePath_(std::move(filePath)) {}

PreferencesStore PreferencesStore::open(const QString& filePath) {
    PreferencesStore store(filePath);
    QFile file(filePath);
    if (!file.exists())
        return store;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read preferences file %1: %2").arg(filePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this test a partial read would
    // be reported as malformed JSON.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read preferences file %1: %2").arg(filePath, file.errorString()));
    QJsonValue document;
    try {
        document = readJsonValue(bytes);
    } catch (const FormatError& error) {
        // Rethrown as PreferencesError, so that callers of `open` have one type to catch for
        // unreadable and malformed files alike.
        fail(QStringLiteral("Preferences file %1 is %2").arg(filePath, QString::fromUtf8(error.what())));
    }
    if (!document.isObject())
        fail(QStringLiteral("Preferences file %1 does not hold a JSON object").arg(filePath));
    store.entries_ = document.toObject();
    return store;
}

// An absent key gives an undefined value, which fails every getter's type test; absence needs no
// test of its own there.
QJsonValue PreferencesStore::value(const QString& key) const {
    return entries_.value(storedKey(key));
}

bool PreferencesStore::contains(const QString& key) const {
    return entries_.contains(storedKey(key));
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    const QJsonValue found = value(key);
    if (!found.isBool())
        return std::nullopt;
    return found.toBool();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    const QJsonValue found = value(key);
    if (!found.isDouble())
        return std::nullopt;
    const double number = found.toDouble();
    // JSON has a single number type, so whole numbers are told by their value: 3.0 reads as 3,
    // while 2.5 gives nothing.
    if (std::trunc(number) != number)
        return std::nullopt;
    // Integers are read exactly, also beyond the 53 bits a double holds.
    return found.toInteger(qint64(number));
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    const QJsonValue found = value(key);
    if (!found.isString())
        return std::nullopt;
    return found.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    const QJsonValue found = value(key);
    if (!found.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : found.toArray()) {
        // One item of another type voids the whole list, so a caller never gets a shortened one.
        if (!item.isString())
            return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

void PreferencesStore::setBool(const QString& key, bool value) {
    replace(key, QJsonValue(value));
}

void PreferencesStore::setInt(const QString& key, qint64 value) {
    replace(key, QJsonValue(value));
}

void PreferencesStore::setString(const QString& key, const QString& value) {
    replace(key, QJsonValue(value));
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    replace(key, QJsonValue(QJsonArray::fromStringList(value)));
}

void PreferencesStore::remove(const QString& key) {
    // An absent key costs no write. After clearAndSeal none of our keys is left, so a removal then
    // returns here instead of throwing.
    if (!contains(key))
        return;
    QJsonObject next = entries_;
    next.remove(storedKey(key));
    commit(std::move(next));
}

void PreferencesStore::clearAndSeal() {
    QJsonObject next = entries_;
    // These keys come from the file with their prefix on, so they are removed as they stand,
    // without storedKey.
    for (const QString& key : entries_.keys()) {
        if (key.startsWith(keyPrefix))
            next.remove(key);
    }
    commit(std::move(next));
    // Set only after the commit, which would refuse a sealed store; if the commit throws, the
    // store stays open and the reset can be tried again.
    sealed_ = true;
}

// The file is rewritten even when the value equals the stored one.
void PreferencesStore::replace(const QString& key, const QJsonValue& value) {
    QJsonObject next = entries_;
    next.insert(storedKey(key), value);
    commit(std::move(next));
}

void PreferencesStore::commit(QJsonObject next) {
    if (sealed_)
        fail(QStringLiteral("The preferences were reset; nothing is stored before the next start"));
    const QString folder = QFileInfo(filePath_).absolutePath();
    // QSaveFile does not create folders, so a first start needs this; an existing folder counts as
    // success.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Cannot create the preferences folder %1").arg(folder));
    // QSaveFile writes a temporary file beside the target and renames it over the target on
    // commit, so a crash leaves either the old or the new file, never a torn one.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write preferences file %1: %2").arg(filePath_, file.errorString()));
    const QByteArray bytes = jsonText(next, QJsonDocument::Indented);
    // A short write counts as a failure. The throw destroys the uncommitted QSaveFile, which drops
    // the temporary file and leaves the target untouched.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Cannot write preferences file %1: %2").arg(filePath_, file.errorString()));
    if (!file.commit())
        fail(QStringLiteral("Cannot write preferences file %1: %2").arg(filePath_, file.errorString()));
    // Taken over last: assigned any earlier, a failed write would leave memory ahead of the file.
    entries_ = std::move(next);
}
