/*
 * Expands the key table into an array and answers lookups by key and by path from it. The array
 * and the enumeration come from the same rows, so a key's value is also its index.
 */
#include "i18n/TextKey.h"

#include <QHash>
#include <array>

namespace {

constexpr TextKeyInfo keyInfos[] = {
#define VISTARO_TEXT_KEY_INFO(name, path, arguments) {TextKey::name, QLatin1StringView(path), arguments},
    VISTARO_TEXT_KEYS(VISTARO_TEXT_KEY_INFO)
#undef VISTARO_TEXT_KEY_INFO
};

} // namespace

std::span<const TextKeyInfo> allTextKeys() {
    return keyInfos;
}

const TextKeyInfo& textKeyInfo(TextKey key) {
    // There is no range check: a value cast from an integer outside the table would read past the
    // array.
    return keyInfos[static_cast<std::size_t>(key)];
}

std::optional<TextKey> textKeyForPath(QStringView path) {
    // Built once, at the first call, and only read afterwards. If two rows shared a path, the
    // later key would win.
    static const QHash<QString, TextKey> byPath = [] {
        QHash<QString, TextKey> keys;
        keys.reserve(std::size(keyInfos));
        for (const TextKeyInfo& info : keyInfos) {
            keys.insert(QString(info.path), info.key);
        }
        return keys;
    }();
    const auto found = byPath.constFind(path.toString());
    if (found == byPath.constEnd()) {
        return std::nullopt;
    }
    return *found;
}
