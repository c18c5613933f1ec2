/*
 * Appends JSON text piece by piece to one buffer, with separate() run before a key or value to
 * decide whether a comma is due. The stack of open containers answers that, and a key suspends the
 * question for the one value after it. Callers must pair every begin with its own end and give a
 * key before each value in an object, since the writer does not check this.
 */
#include "core/wire/JsonWriter.h"

#include <QLocale>
#include <cmath>

void JsonWriter::separate() {
    // The value right after a key takes no comma; in {"a":1,"b":2} the comma comes from key("b"),
    // which found the object's flag already cleared by key("a").
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    // The parent's flag was cleared when this object began, so a sibling that follows gets its
    // comma.
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(QStringView name) {
    separate();
    out_ += quoted(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(QStringView text) {
    separate();
    out_ += quoted(text);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    out_ += QByteArray::number(qlonglong(number));
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(number)) {
        out_ += "null";
        return *this;
    }
    QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    // A whole number keeps a fraction so that readers see a floating-point value.
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") && !text.contains("nan"))
        text += ".0";
    out_ += text;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(const QByteArray& json) {
    separate();
    out_ += json;
    return *this;
}

QByteArray JsonWriter::quoted(QStringView text) {
    static const char hex[] = "0123456789abcdef";
    QByteArray result;
    result.reserve(text.size() + 2);
    result += '"';
    qsizetype runStart =
        0; // characters that need no escape are converted in runs (keeps surrogate pairs whole)
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            result += text.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\')
            continue;
        flushRun(i);
        runStart = i + 1;
        switch (u) {
        case u'"':
            result += "\\\"";
            break;
        case u'\\':
            result += "\\\\";
            break;
        case u'\b':
            result += "\\b";
            break;
        case u'\f':
            result += "\\f";
            break;
        case u'\n':
            result += "\\n";
            break;
        case u'\r':
            result += "\\r";
            break;
        case u'\t':
            result += "\\t";
            break;
        default:
            result += "\\u00";
            result += hex[u >> 4];
            result += hex[u & 0xf];
        }
    }
    // Writes the tail after the last escape, or the whole text when nothing was escaped.
    flushRun(text.size());
    result += '"';
    return result;
}
