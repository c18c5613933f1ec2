/*
 * Turns the bytes of a language file into a vector of texts indexed by key. The factory parses the
 * JSON, then lends the new table's own vectors to a collector that recurses through the document,
 * building a dotted path on the way down. At each string the path is resolved to a key and the
 * text is either stored or reported.
 */
#include "i18n/TextTable.h"

#include "core/wire/StrictJson.h"
#include "i18n/Placeholders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

// Walks the parsed file once and puts every usable text at its key.
class EntryCollector {
public:
    EntryCollector(std::vector<QString>& texts, QStringList& problems)
        : texts_(texts)
        , problems_(problems) {}

    void collect(const QString& path, const QJsonValue& value) {
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // The root has an empty path, so no dot is put before the first part: {"common":
                // {"cancel": "X"}} arrives as "common", then "common.cancel".
                collect(path.isEmpty() ? it.key() : path + u'.' + it.key(), it.value());
            }
        } else if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                collect(path + u'.' + QString::number(i), array.at(i));
            }
        } else if (value.isString()) {
            put(path, value.toString());
        } else {
            problems_.append(path + QStringLiteral(": not a text"));
        }
    }

private:
    void put(const QString& path, const QString& text) {
        // Tested before the key lookup, so an empty entry at an unknown path is not reported
        // either.
        if (text.isEmpty()) {
            // An empty entry is one not translated yet: it reads the base language.
            return;
        }
        const std::optional<TextKey> key = textKeyForPath(path);
        if (!key) {
            problems_.append(path + QStringLiteral(": unknown key"));
            return;
        }
        const int arguments = textKeyInfo(*key).argumentCount;
        const QList<int> numbers = placeholderNumbers(text);
        // Placeholders count from 1: for a key with two arguments, 1 and 2 pass while 0 or 3 drops
        // the whole text. Leaving a placeholder out is accepted.
        if (std::any_of(numbers.begin(), numbers.end(),
                        [arguments](int n) { return n < 1 || n > arguments; })) {
            problems_.append(path + QStringLiteral(": a placeholder beyond its %1 arguments").arg(arguments));
            return;
        }
        texts_[static_cast<std::size_t>(*key)] = text;
    }

    std::vector<QString>& texts_;
    QStringList& problems_;
};

} // namespace

// Every slot starts as a null string, which is what marks a key as not worded.
TextTable::TextTable(AppLocale locale)
    : locale_(locale)
    , texts_(allTextKeys().size()) {}

std::optional<TextTable> TextTable::fromJson(const QByteArray& json, AppLocale locale, QString* error) {
    QJsonValue document;
    try {
        document = readJsonValue(json);
    } catch (const FormatError& failure) {
        *error = failure.message();
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the file does not hold a JSON object");
        return std::nullopt;
    }
    TextTable table(locale);
    EntryCollector(table.texts_, table.problems_).collect(QString(), document.toObject());
    return table;
}

int TextTable::wordedCount() const {
    return static_cast<int>(
        std::count_if(texts_.begin(), texts_.end(), [](const QString& t) { return !t.isNull(); }));
}
