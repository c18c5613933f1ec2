#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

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

// The value's name, without a copy.
template <typename E>
requires std::is_enum_v<E> QLatin1String nameOf(E value) {
    return QLatin1String(EnumNames<E>::names[std::size_t(value)]);
}

// The text form of a value: the type's name, "." and the value's name (for enumerations whose
// EnumNames also give `typeName`).
template <typename E>
requires std::is_enum_v<E> && requires {
    EnumNames<E>::typeName;
}
QString toText(E value) {
    return QLatin1String(EnumNames<E>::typeName) + QLatin1Char('.') + nameOf(value);
}
