#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// Thrown when the preferences file cannot be read (open) or written (any setter).
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preferences store: typed values held in memory and written through to one JSON
// file on every change. A setter returns once the file has been replaced (temporary file, flush,
// rename); when the write fails it throws and the store keeps its previous contents. Keys are
// stored in the file with the store's own prefix "vistaro.".
class PreferencesStore {
public:
    // Loads the file; a missing file is an empty store. Throws PreferencesError when the file
    // exists but cannot be read or parsed.
    static PreferencesStore open(const QString& filePath);

    static constexpr QStringView keyPrefix = u"vistaro.";

    const QString& filePath() const { return filePath_; }

    bool contains(const QString& key) const;
    // A typed read gives nothing for an absent key and for a value of another type.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    // Removes every key of ours (entries of other writers stay) from memory and from the file, then
    // refuses every later write with PreferencesError, so that nothing still running writes a key back
    // before the next start.
    void clearAndSeal();
    bool sealed() const { return sealed_; }

private:
    explicit PreferencesStore(QString filePath);
    QJsonValue value(const QString& key) const;
    void replace(const QString& key, const QJsonValue& value);
    void commit(QJsonObject next);

    QString filePath_;
    // The file's object as read and written: our keys carry the prefix; entries of other writers
    // are kept as they are.
    QJsonObject entries_;
    bool sealed_ = false;
};
