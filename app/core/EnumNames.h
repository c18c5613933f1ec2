#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

// Enumerations that are stored and sent by their value names. Each enumeration specialises
// EnumNames with its names in declaration order (the value's index is its position).
template <typename E> struct EnumNames;

template <typename E> QString enumName(E value) {
    return QString::fromLatin1(EnumNames<E>::names[std::size_t(value)]);
}

// The value whose name equals the text exactly (letter case counts), or nothing.
template <typename E> std::optional<E> enumFromName(QStringView name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (name == QLatin1StringView(names[index]))
            return E(index);
    }
    return std::nullopt;
}
