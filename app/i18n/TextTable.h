#pragma once

#include "i18n/AppLocale.h"
#include "i18n/TextKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The texts of one language, read from its language file: a JSON object whose nested objects are the
// sections and whose strings are the texts, at the paths of the key table. A key the file does not
// word (or words with a placeholder beyond the key's arguments) is absent and reads the base language;
// the entries left out that way are named in `problems`.
class TextTable {
public:
    // Reads a language file in one pass. A file that is not a JSON object is refused with the reason in
    // `error`; single unusable entries are left out and listed in `problems`.
    static std::optional<TextTable> fromJson(const QByteArray& json, AppLocale locale, QString* error);

    AppLocale locale() const { return locale_; }
    // The text of a key, or a null text when this table does not word it.
    const QString& value(TextKey key) const { return texts_[static_cast<std::size_t>(key)]; }
    // How many keys this table words.
    int wordedCount() const;
    // One line per entry of the file that was left out: its path and why.
    const QStringList& problems() const { return problems_; }

private:
    TextTable(AppLocale locale);

    AppLocale locale_;
    std::vector<QString> texts_;
    QStringList problems_;
};
