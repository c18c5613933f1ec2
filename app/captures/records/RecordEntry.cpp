/*
 * Makes, checks, writes and reads the entry of one record. New and changed entries pass
 * validateRecordEntry before they are returned, while the reading functions check only form and
 * types and leave validation to their caller. Reading from text tries readWrittenForm on the raw
 * bytes and falls back to a JSON document; both ways fill the same array of FieldValue, which
 * recordFromFields turns into an entry. Positions in the keys table are the indexes used
 * throughout, so the table, recordToJson and recordFromFields must change together.
 */
#include "captures/records/RecordEntry.h"

#include "captures/records/RecordErrors.h"
#include "captures/records/RecordNames.h"
#include "core/wire/FormatError.h"
#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <QVariant>
#include <array>
#include <iterator>

namespace {

using Code = RecordValidationCode;

// Inclusive upper bounds: 32 MiB for a photo, 4 GiB for a video and 30 minutes (30 * 60 * 1000
// ms). 4 GiB is one more than 32 unsigned bits can hold, so sizes need qint64.
constexpr qint64 maxPhotoBytes = 33'554'432;
constexpr qint64 maxVideoBytes = 4'294'967'296;
constexpr qint64 maxDurationMs = 1'800'000;

[[noreturn]] void broken(Code code) {
    throw RecordValidationError(code);
}

// Upper-case digits fail, so an id or a hash has exactly one accepted spelling and can be compared
// as text.
bool isLowerHex(const QString& text, qsizetype length) {
    if (text.size() != length)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Set texts are non-empty, at most 128 code points, without control characters.
bool obeysTextRule(const std::optional<QString>& text) {
    // An unset text passes here; whether a field must be set is decided by the rules on status and
    // media name.
    if (!text)
        return true;
    if (text->isEmpty())
        return false;
    qsizetype points = 0;
    for (qsizetype i = 0; i < text->size(); ++i) {
        const QChar c = text->at(i);
        if (c.unicode() <= 0x1f || c.unicode() == 0x7f)
            return false;
        // A surrogate pair is one code point, so the second half is skipped: 128 emoji of two
        // units each have size 256 and still pass. An unpaired surrogate counts as one point.
        if (c.isHighSurrogate() && i + 1 < text->size() && text->at(i + 1).isLowSurrogate())
            ++i;
        ++points;
    }
    return points <= 128;
}

// Unset passes here too, so the caller needs a separate check where a time is required.
bool isUtcTime(const std::optional<Instant>& time) {
    return !time || time->isUtc();
}

// The pattern is compiled once and kept. "transfer-expired" matches; "-expired" does not, as the
// first character must be a letter or digit.
bool isErrorCode(const QString& code) {
    static const QRegularExpression form(QStringLiteral("^[a-z0-9][a-z0-9-]{0,63}$"));
    return form.match(code).hasMatch();
}

// For the statuses under default, such as failed, a capture time is not demanded but still
// allowed, so an entry that fails after its capture can keep it.
bool needsCapturedAt(RecordStatus status) {
    switch (status) {
    case RecordStatus::capturing:
    case RecordStatus::recording:
    case RecordStatus::finalizing:
    case RecordStatus::awaitingTransfer:
    case RecordStatus::transferring:
    case RecordStatus::complete:
    case RecordStatus::missingFile:
        return true;
    default:
        return false;
    }
}

// The outer optional says whether to touch the field. The inner one is assigned as it is, so
// cleared<T>() empties the field while a change not given leaves it alone.
template <typename T> void apply(std::optional<T>& field, const RecordFieldChange<T>& change) {
    if (change)
        field = *change;
}

// Keys of the index file, in the order written.
constexpr QStringView keys[] = {u"schemaVersion",
                                u"id",
                                u"kind",
                                u"quality",
                                u"status",
                                u"requestedAt",
                                u"mediaFileName",
                                u"posterFileName",
                                u"fileSize",
                                u"sha256",
                                u"capturedAt",
                                u"completedAt",
                                u"captureFingerprint",
                                u"captureAlias",
                                u"webcamName",
                                u"width",
                                u"height",
                                u"durationMs",
                                u"errorCode"};

// The message is the same whichever field is at fault, so callers cannot tell from it which one
// failed.
[[noreturn]] void unreadable() {
    throw FormatError("Invalid record");
}

// One value of an index object as read: absent, null, a text, an integer, or anything else. A text
// is a view into storage the reader keeps while the record is made.
struct FieldValue {
    // The text and integer members mean something only under their own kind; check kind before
    // reading them.
    enum class Kind { absent, null, text, integer, other };
    Kind kind = Kind::absent;
    QStringView text;
    qint64 integer = 0;
};
using RecordFields = std::array<FieldValue, std::size(keys)>;

// A missing key and an explicit null read alike: optional fields become unset, required ones fail.
bool isUnset(const FieldValue& value) {
    return value.kind == FieldValue::Kind::absent || value.kind == FieldValue::Kind::null;
}

std::optional<QString> optionalText(const FieldValue& value) {
    if (isUnset(value))
        return std::nullopt;
    if (value.kind != FieldValue::Kind::text)
        unreadable();
    return value.text.toString();
}

QString requiredText(const FieldValue& value) {
    if (isUnset(value))
        unreadable();
    // The value is set at this point, so optionalText either returns a text or throws, and the
    // dereference always has something to read.
    return *optionalText(value);
}

// Integers must be written as JSON integers; 1.0 is a real and does not read as one.
std::optional<qint64> optionalInteger(const FieldValue& value) {
    if (isUnset(value))
        return std::nullopt;
    if (value.kind != FieldValue::Kind::integer)
        unreadable();
    return value.integer;
}

// A time is any ISO-8601 date-time text (without zone: local), or milliseconds since the epoch in
// local time. Local times then fail validation.
std::optional<Instant> optionalTime(const FieldValue& value) {
    if (isUnset(value))
        return std::nullopt;
    if (value.kind == FieldValue::Kind::text) {
        const std::optional<Instant> time = parseIsoDateTime(value.text);
        if (!time)
            unreadable();
        return time;
    }
    // The value is known to be set, so optionalInteger returns a number or throws; a fraction or a
    // boolean ends here as an invalid record.
    const qint64 millis = *optionalInteger(value);
    // The range is tested in milliseconds, before the multiplication by 1000 below, so that the
    // product stays within maxMicroseconds and cannot overflow.
    if (millis > Instant::maxMicroseconds / 1000 || millis < -Instant::maxMicroseconds / 1000)
        unreadable();
    return Instant::fromMicroseconds(millis * 1000, false);
}

template <typename Enum> Enum requiredEnum(const FieldValue& value) {
    // An absent or null value has another kind than text, so it fails here as well; there is no
    // default for an enumeration.
    if (value.kind != FieldValue::Kind::text)
        unreadable();
    const std::optional<Enum> named = enumFromName<Enum>(value.text);
    if (!named)
        unreadable();
    return *named;
}

// Fields are taken in key order and the first unreadable one throws. Ranges are not looked at:
// schema version 2 or a width of 0 gets through and is refused only by validateRecordEntry.
RecordEntry recordFromFields(const RecordFields& fields) {
    RecordEntry e;
    const std::optional<qint64> schema = optionalInteger(fields[0]);
    if (!schema)
        unreadable();
    e.schemaVersion = *schema;
    e.id = requiredText(fields[1]);
    e.kind = requiredEnum<RecordKind>(fields[2]);
    e.quality = requiredEnum<CaptureQuality>(fields[3]);
    e.status = requiredEnum<RecordStatus>(fields[4]);
    const std::optional<Instant> requestedAt = optionalTime(fields[5]);
    if (!requestedAt)
        unreadable();
    e.requestedAt = *requestedAt;
    e.mediaFileName = optionalText(fields[6]);
    e.posterFileName = optionalText(fields[7]);
    e.fileSize = optionalInteger(fields[8]);
    e.sha256 = optionalText(fields[9]);
    e.capturedAt = optionalTime(fields[10]);
    e.completedAt = optionalTime(fields[11]);
    e.captureFingerprint = optionalText(fields[12]);
    e.captureAlias = optionalText(fields[13]);
    e.webcamName = optionalText(fields[14]);
    e.width = optionalInteger(fields[15]);
    e.height = optionalInteger(fields[16]);
    e.durationMs = optionalInteger(fields[17]);
    e.errorCode = optionalText(fields[18]);
    return e;
}

// The fields of an index file in the form this program writes it: compact, the 19 keys once each in
// their order, texts of printable ASCII without escapes, null, and integers of up to 15 digits without
// sign. Nothing for any other text, which the general JSON reading then decides; whatever is read here
// reads the same there. Texts are widened into wide, which holds as many characters as text has bytes.
std::optional<RecordFields> readWrittenForm(QByteArrayView text, char16_t* wide) {
    const char* const data = text.data();
    const qsizetype size = text.size();
    // The cursor into the bytes. take moves it only on a match, so a failed try, such as for a
    // quote before null, leaves it in place for the next alternative.
    qsizetype at = 0;
    auto take = [&](char c) {
        if (at < size && data[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    auto isDigit = [&](qsizetype i) { return i < size && data[i] >= '0' && data[i] <= '9'; };
    RecordFields fields;
    if (!take('{'))
        return std::nullopt;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0 && !take(','))
            return std::nullopt;
        const QStringView key = keys[i];
        // The remaining length is checked before the key is compared, because the loop below reads
        // data[at++] without a bound of its own.
        if (!take('"') || size - at < key.size())
            return std::nullopt;
        for (QChar c : key)
            if (data[at++] != char(c.unicode()))
                return std::nullopt;
        if (!take('"') || !take(':'))
            return std::nullopt;
        FieldValue& value = fields[i];
        if (take('"')) {
            const qsizetype begin = at;
            while (at < size && data[at] != '"') {
                // Bytes of 0x80 and above are refused whether char is signed (they are negative,
                // below 0x20) or not (they exceed 0x7e). UTF-8 texts and escapes therefore go to
                // the general reading.
                if (data[at] < 0x20 || data[at] > 0x7e || data[at] == '\\')
                    return std::nullopt;
                // Each character keeps the index it has in the source, so the texts never overlap
                // in wide and need no count of their own.
                wide[at] = char16_t(data[at]);
                ++at;
            }
            // Fails when the bytes ended before the closing quote.
            if (!take('"'))
                return std::nullopt;
            value.kind = FieldValue::Kind::text;
            // The cursor already stands behind the closing quote, hence the 1. With begin 40 and
            // the text "ab" the quote is at 42, at is 43, and the length is 43 - 1 - 40 = 2.
            value.text = QStringView(wide + begin, at - 1 - begin);
        } else if (size - at >= 4 && QByteArrayView(data + at, 4) == "null") {
            // Nothing is checked after the four letters; "nullx" is refused when the next comma or
            // the closing brace is expected.
            at += 4;
            value.kind = FieldValue::Kind::null;
        } else if (isDigit(at)) {
            const qsizetype begin = at;
            // A zero stands alone. In "012" the cursor stops after the 0, the next digit is seen
            // below and the text is left to the general reading.
            if (data[at] == '0')
                ++at;
            else
                while (isDigit(at) && at - begin < 15)
                    value.integer = value.integer * 10 + (data[at++] - '0');
            // More digits, a fraction or an exponent: the general reading decides.
            if (isDigit(at) || (at < size && (data[at] == '.' || data[at] == 'e' || data[at] == 'E')))
                return std::nullopt;
            // At most 15 digits were taken, so the value is no more than 999,999,999,999,999 and
            // the sum above cannot overflow qint64.
            value.kind = FieldValue::Kind::integer;
        } else {
            // Anything else, such as a minus sign, a space, true or a nested object, is left to
            // the general reading and not treated as an error.
            return std::nullopt;
        }
    }
    // The object must end the text: even a trailing line break sends it to the general reading.
    if (!take('}') || at != size)
        return std::nullopt;
    return fields;
}

// The caller has already written the key, so exactly one value must follow; null for an unset text
// keeps the key in the file, which readWrittenForm relies on.
void writeText(JsonWriter& out, const std::optional<QString>& text) {
    if (text)
        out.value(*text);
    else
        out.null();
}

void writeInteger(JsonWriter& out, const std::optional<qint64>& number) {
    if (number)
        out.value(std::int64_t(*number));
    else
        out.null();
}

void writeTime(JsonWriter& out, const std::optional<Instant>& time) {
    // Converted to UTC before formatting, so a local time is written as the same moment in UTC.
    if (time)
        out.value(formatUtcTimestamp(time->toUtc()));
    else
        out.null();
}

} // namespace

QString mediaExtensionOf(RecordKind kind) {
    return kind == RecordKind::photo ? QStringLiteral("jpg") : QStringLiteral("mp4");
}

// Rules for single fields come first, then those that depend on the kind, then those that depend
// on the status. The first broken rule decides the code thrown, so reordering changes what callers
// see for an entry with several faults.
void validateRecordEntry(const RecordEntry& e) {
    if (e.schemaVersion != 1)
        broken(Code::schemaVersion);
    // The id also becomes part of the poster's path below; with hex digits alone it can hold no
    // separator or point.
    if (!isLowerHex(e.id, 32))
        broken(Code::id);
    if (!e.requestedAt.isUtc())
        broken(Code::requestedAt);
    if (!isUtcTime(e.capturedAt))
        broken(Code::capturedAt);
    if (!isUtcTime(e.completedAt))
        broken(Code::completedAt);
    if (!obeysTextRule(e.captureFingerprint))
        broken(Code::captureFingerprint);
    if (!obeysTextRule(e.captureAlias))
        broken(Code::captureAlias);
    if (!obeysTextRule(e.webcamName))
        broken(Code::webcamName);
    if (e.errorCode && !isErrorCode(*e.errorCode))
        broken(Code::errorCode);
    // Both or neither. The next check relies on this when it reads height after testing only
    // width.
    if (e.width.has_value() != e.height.has_value())
        broken(Code::dimensions);
    const bool photo = e.kind == RecordKind::photo;
    // Width and height have separate limits, and they are not swapped for upright pictures: a
    // video of 1920 x 1080 passes, one of 1080 x 1920 fails on its height. A photo may have up to
    // 4096 on either side.
    if (e.width && (*e.width < 1 || *e.height < 1 || *e.width > (photo ? 4096 : 1920) ||
                    *e.height > (photo ? 4096 : 1080)))
        broken(Code::dimensions);
    // An empty file is refused, as the least size is 1 byte.
    if (e.fileSize && (*e.fileSize < 1 || *e.fileSize > (photo ? maxPhotoBytes : maxVideoBytes)))
        broken(Code::fileSize);
    if (e.sha256 && !isLowerHex(*e.sha256, 64))
        broken(Code::sha256);
    if (photo && e.durationMs)
        broken(Code::duration);
    if (photo && e.posterFileName)
        broken(Code::posterFileName);
    if (!photo && e.durationMs && (*e.durationMs < 1 || *e.durationMs > maxDurationMs))
        broken(Code::duration);
    // The order of the conditions matters: alias and capture time are tested before they are
    // dereferenced for isMediaNameFor. A media name thus needs both, and must fit them and the
    // extension of the kind.
    if (e.mediaFileName &&
        (!isPlainFileName(*e.mediaFileName) || !e.captureAlias || !e.capturedAt ||
         !isMediaNameFor(*e.mediaFileName, *e.captureAlias, mediaExtensionOf(e.kind), *e.capturedAt)))
        broken(Code::mediaFileName);
    // There is one valid poster name per record, derived from its id, so two records with
    // different ids cannot share a poster file.
    if (e.posterFileName && *e.posterFileName != QLatin1String("posters/") + e.id + QLatin1String(".jpg"))
        broken(Code::posterFileName);
    if (needsCapturedAt(e.status) && !e.capturedAt)
        broken(Code::capturedAt);
    // A missingFile entry needs the same fields as a complete one. A complete entry whose file has
    // gone can thus change status without any other change.
    if (e.status == RecordStatus::complete || e.status == RecordStatus::missingFile) {
        if (!e.mediaFileName)
            broken(Code::mediaFileName);
        if (!e.fileSize)
            broken(Code::fileSize);
        if (!e.sha256)
            broken(Code::sha256);
        if (!e.width)
            broken(Code::dimensions);
        if (!e.completedAt)
            broken(Code::completedAt);
        // Photos are exempt, since a duration on a photo was refused above.
        if (!photo && !e.durationMs)
            broken(Code::duration);
    } else {
        // Leaving complete or missingFile for another status requires clearing the media name and
        // the completion time in the same copyWith call. Size, hash and dimensions may be set
        // under any status.
        if (e.mediaFileName)
            broken(Code::mediaFileName);
        if (e.completedAt)
            broken(Code::completedAt);
    }
    // A poster is optional even for a finished video, but allowed only under these three statuses.
    if (e.posterFileName &&
        (photo || !(e.status == RecordStatus::transferring || e.status == RecordStatus::complete ||
                    e.status == RecordStatus::missingFile)))
        broken(Code::posterFileName);
}

// All changes are made on a copy and checked together at the end, so fields that depend on each
// other must come in one call: the step to complete needs the media name, size, hash, dimensions
// and completion time to be there at once. When validation throws, this entry is unchanged.
RecordEntry RecordEntry::copyWith(RecordStatus next, const RecordChanges& changes) const {
    RecordEntry copy = *this;
    copy.status = next;
    apply(copy.mediaFileName, changes.mediaFileName);
    apply(copy.posterFileName, changes.posterFileName);
    apply(copy.fileSize, changes.fileSize);
    apply(copy.sha256, changes.sha256);
    apply(copy.capturedAt, changes.capturedAt);
    apply(copy.completedAt, changes.completedAt);
    apply(copy.webcamName, changes.webcamName);
    apply(copy.width, changes.width);
    apply(copy.height, changes.height);
    apply(copy.durationMs, changes.durationMs);
    apply(copy.errorCode, changes.errorCode);
    validateRecordEntry(copy);
    return copy;
}

RecordEntry newRequestedRecord(const QString& id, RecordKind kind, CaptureQuality quality,
                               Instant requestedAt, const std::optional<QString>& captureFingerprint,
                               const std::optional<QString>& captureAlias,
                               const std::optional<QString>& webcamName) {
    // Schema version 1 and the status requested come from the member defaults of RecordEntry;
    // changing those defaults changes what is made here.
    RecordEntry entry;
    entry.id = id;
    entry.kind = kind;
    entry.quality = quality;
    entry.requestedAt = requestedAt;
    entry.captureFingerprint = captureFingerprint;
    entry.captureAlias = captureAlias;
    entry.webcamName = webcamName;
    validateRecordEntry(entry);
    return entry;
}

// Writes without validating. The order must stay that of keys: otherwise readWrittenForm would
// refuse the output and each read would build a JSON document.
QByteArray recordToJson(const RecordEntry& e) {
    JsonWriter out;
    out.beginObject();
    out.field(keys[0], std::int64_t(e.schemaVersion)).field(keys[1], e.id);
    out.field(keys[2], QString(nameOf(e.kind))).field(keys[3], QString(nameOf(e.quality)));
    out.field(keys[4], QString(nameOf(e.status))).field(keys[5], formatUtcTimestamp(e.requestedAt.toUtc()));
    writeText(out.key(keys[6]), e.mediaFileName);
    writeText(out.key(keys[7]), e.posterFileName);
    writeInteger(out.key(keys[8]), e.fileSize);
    writeText(out.key(keys[9]), e.sha256);
    writeTime(out.key(keys[10]), e.capturedAt);
    writeTime(out.key(keys[11]), e.completedAt);
    writeText(out.key(keys[12]), e.captureFingerprint);
    writeText(out.key(keys[13]), e.captureAlias);
    writeText(out.key(keys[14]), e.webcamName);
    writeInteger(out.key(keys[15]), e.width);
    writeInteger(out.key(keys[16]), e.height);
    writeInteger(out.key(keys[17]), e.durationMs);
    writeText(out.key(keys[18]), e.errorCode);
    out.endObject();
    return out.bytes();
}

RecordEntry recordFromJson(const QJsonObject& object) {
    RecordFields fields;
    // Owns the strings that the views in fields point into; it must live until recordFromFields
    // has copied them into the entry.
    std::array<QString, std::size(keys)> texts;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QJsonValue value = object.value(keys[i]);
        FieldValue& field = fields[i];
        if (value.isUndefined()) {
            field.kind = FieldValue::Kind::absent;
        } else if (value.isNull()) {
            field.kind = FieldValue::Kind::null;
        } else if (value.isString()) {
            texts[i] = value.toString();
            field.kind = FieldValue::Kind::text;
            // The view is taken from the stored string and not from the result of toString, which
            // is gone after its statement.
            field.text = texts[i];
        } else if (const QVariant exact = value.toVariant();
                   value.isDouble() && exact.typeId() == QMetaType::LongLong) {
            // toVariant gives a LongLong for a number held as an integer and a double otherwise.
            // Taking the integer from there avoids a detour through double, which is exact only up
            // to 2^53.
            field.kind = FieldValue::Kind::integer;
            field.integer = exact.toLongLong();
        } else {
            // Booleans, arrays, objects and fractions. This kind does not count as unset, so it
            // fails even for an optional field.
            field.kind = FieldValue::Kind::other;
        }
    }
    return recordFromFields(fields);
}

RecordEntry recordFromJsonText(QByteArrayView text, const char* failure) {
    // One unit per byte is enough, since the quick form accepts only ASCII. Up to 1024 units stay
    // on the stack. The buffer must outlive recordFromFields, as the texts are views into it.
    QVarLengthArray<char16_t, 1024> wide(text.size());
    // Only a different form leads to the general reading. An error thrown by recordFromFields,
    // such as for an unknown status name, goes straight to the caller, since the other way would
    // end in the same error.
    if (const std::optional<RecordFields> fields = readWrittenForm(text, wide.data()))
        return recordFromFields(*fields);
    return recordFromJson(readJsonObject(text.toByteArray(), failure));
}

// Equal entries write the same bytes and so hash alike, as a hash table requires. Each call
// serialises the whole entry, so hashing many entries has its price.
size_t qHash(const RecordEntry& entry, size_t seed) {
    return ::qHash(recordToJson(entry), seed);
}

QString toText(const RecordEntry& e) {
    auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    auto number = [](const std::optional<qint64>& v) {
        return v ? QString::number(*v) : QStringLiteral("null");
    };
    auto time = [](const std::optional<Instant>& v) {
        // Unlike in the JSON, a local time is not converted but marked, so that the text shows why
        // such an entry fails validation.
        return v ? formatUtcTimestamp(*v) + (v->isUtc() ? QString() : QStringLiteral(" (local)"))
                 : QStringLiteral("null");
    };
    const QStringList fields = {
        QStringLiteral("schemaVersion: ") + QString::number(e.schemaVersion),
        QStringLiteral("id: ") + e.id,
        QStringLiteral("kind: ") + toText(e.kind),
        QStringLiteral("quality: ") + toText(e.quality),
        QStringLiteral("status: ") + toText(e.status),
        QStringLiteral("requestedAt: ") + time(e.requestedAt),
        QStringLiteral("mediaFileName: ") + text(e.mediaFileName),
        QStringLiteral("posterFileName: ") + text(e.posterFileName),
        QStringLiteral("fileSize: ") + number(e.fileSize),
        QStringLiteral("sha256: ") + text(e.sha256),
        QStringLiteral("capturedAt: ") + time(e.capturedAt),
        QStringLiteral("completedAt: ") + time(e.completedAt),
        QStringLiteral("captureFingerprint: ") + text(e.captureFingerprint),
        QStringLiteral("captureAlias: ") + text(e.captureAlias),
        QStringLiteral("webcamName: ") + text(e.webcamName),
        QStringLiteral("width: ") + number(e.width),
        QStringLiteral("height: ") + number(e.height),
        QStringLiteral("durationMs: ") + number(e.durationMs),
        QStringLiteral("errorCode: ") + text(e.errorCode),
    };
    return QStringLiteral("RecordEntry(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}
