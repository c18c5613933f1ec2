/*
 * Converts webrtcbin's statistics reply, a structure whose fields are themselves structures named
 * by entry id, into a list of RtcStatsEntry. rtcStatsEntriesOf walks the outer fields, and entryOf
 * copies each inner one with camelCase for the names and toVariant for the values. Corrections to
 * candidate types and fmtp lines follow that copy, because they work on the converted id and
 * names.
 */
#include "session/webrtc/RtcStatsEntry.h"

#include "session/webrtc/GstEnumNick.h"

#include <QRegularExpression>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace {

// "packets-sent" → "packetsSent".
QString camelCase(const char* name) {
    // A separator is dropped and marks the next character for upper case; several in a row act as
    // one.
    QString result;
    bool upper = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '-' || *c == '_') {
            upper = true;
            continue;
        }
        result.append(upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c));
        upper = false;
    }
    return result;
}

QVariant toVariant(const GValue* value) {
    // Each registered enum has a type of its own, so the switch goes by the fundamental type,
    // which is G_TYPE_ENUM for all of them.
    switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(value))) {
    case G_TYPE_INT:
        return g_value_get_int(value);
    case G_TYPE_UINT:
        return g_value_get_uint(value);
    case G_TYPE_INT64:
        return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64:
        return quint64(g_value_get_uint64(value));
    case G_TYPE_DOUBLE:
        return g_value_get_double(value);
    case G_TYPE_FLOAT:
        return double(g_value_get_float(value));
    case G_TYPE_BOOLEAN:
        return bool(g_value_get_boolean(value));
    case G_TYPE_STRING:
        return QString::fromUtf8(g_value_get_string(value));
    case G_TYPE_ENUM:
        return gstEnumNick(G_VALUE_TYPE(value), g_value_get_enum(value));
    default:
        // An invalid variant tells entryOf to leave the field out; nested structures end here, for
        // example.
        return {};
    }
}

RtcStatsEntry entryOf(const QString& id, const GstStructure* stat) {
    RtcStatsEntry entry;
    entry.id = id;
    GstWebRTCStatsType type;
    // When the field is missing, the type stays empty unless the candidate ids below supply one.
    if (gst_structure_get_enum(stat, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint*>(&type)))
        entry.type = gstEnumNick(GST_TYPE_WEBRTC_STATS_TYPE, type);
    double timestamp = 0;
    if (gst_structure_get_double(stat, "timestamp", &timestamp))
        entry.timestampUs = timestamp * 1000.0; // webrtcbin counts milliseconds
    for (int f = 0; f < gst_structure_n_fields(stat); ++f) {
        const gchar* name = gst_structure_nth_field_name(stat, f);
        const QVariant converted = toVariant(gst_structure_get_value(stat, name));
        // Type and timestamp have members of their own and are not repeated among the values.
        if (converted.isValid() && qstrcmp(name, "type") != 0 && qstrcmp(name, "timestamp") != 0)
            entry.values.insert(camelCase(name), converted);
    }
    // webrtcbin 1.22 gives each candidate the other side's type; its id says which it is.
    if (entry.id.startsWith(QStringLiteral("ice-candidate-local_")))
        entry.type = QStringLiteral("local-candidate");
    else if (entry.id.startsWith(QStringLiteral("ice-candidate-remote_")))
        entry.type = QStringLiteral("remote-candidate");
    // webrtcbin writes the fmtp attribute's value, payload type first; WebRTC names the parameters alone.
    static const QRegularExpression payloadType(QStringLiteral("^\\d+ "));
    // The key is the camel-case name, so this must follow the loop. "96 packetization-mode=1"
    // becomes "packetization-mode=1"; a line without leading digits and a blank stays as it is.
    const QString fmtp = QStringLiteral("sdpFmtpLine");
    if (entry.values.contains(fmtp))
        entry.values.insert(fmtp, entry.values.value(fmtp).toString().remove(payloadType));
    return entry;
}

} // namespace

QList<RtcStatsEntry> rtcStatsEntriesOf(const GstStructure* reply) {
    QList<RtcStatsEntry> entries;
    const int fields = gst_structure_n_fields(reply);
    for (int i = 0; i < fields; ++i) {
        const gchar* id = gst_structure_nth_field_name(reply, i);
        // Name and value are borrowed from the reply, which must outlive this loop; the entries
        // hold copies. Fields that are not structures are passed over.
        const GValue* value = gst_structure_get_value(reply, id);
        // The structure's type from its function: the stubs that load GStreamer reach no variable of it.
        if (G_VALUE_HOLDS(value, gst_structure_get_type()))
            entries.append(entryOf(QString::fromUtf8(id), gst_value_get_structure(value)));
    }
    return entries;
}
