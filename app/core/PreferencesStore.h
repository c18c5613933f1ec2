#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>

// Thrown when the preferences file cannot be read (open) or written (any setter).
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preferences store: typed values held in memory and written through to one JSON
// file on every change. A setter returns once the file has been replaced (temporary file, flush,
// rename). Keys are stored in the file with the store's own prefix "vistaro.".
class PreferencesStore {
public:
    // Loads the file; a missing file is an empty store. Throws PreferencesError when the file
    // exists but cannot be read or parsed.
    static PreferencesStore open(const QString& filePath);

    const QString& filePath() const { return filePath_; }

    bool contains(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

private:
    explicit PreferencesStore(QString filePath);
    void write() const;

    QString filePath_;
    QHash<QString, QVariant> values_; // bool, qint64, QString or QStringList, by key without prefix
};
