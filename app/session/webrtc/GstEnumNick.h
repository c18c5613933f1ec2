#pragma once

#include <QString>
#include <glib-object.h>

// The short name GStreamer gives a value of an enumeration type ("connected", "outbound-rtp", ...),
// or "unknown".
inline QString gstEnumNick(GType type, int value) {
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(type));
    const GEnumValue* entry = g_enum_get_value(klass, value);
    const QString nick = entry ? QString::fromUtf8(entry->value_nick) : QStringLiteral("unknown");
    g_type_class_unref(klass);
    return nick;
}
