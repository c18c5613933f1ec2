#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// Writes compact JSON keeping the key order in which fields are given (Qt's own writer sorts
// keys). Strings are written as UTF-8 with only the escapes JSON requires.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();

    JsonWriter& key(QStringView name);

    JsonWriter& value(QStringView text);
    JsonWriter& value(const QString& text) { return value(QStringView(text)); }
    JsonWriter& value(const char* text) { return value(QString::fromUtf8(text)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(std::int64_t(number)); }
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Inserts JSON that another writer produced.
    JsonWriter& raw(const QByteArray& json);

    template <typename T> JsonWriter& field(QStringView name, const T& v) {
        key(name);
        return value(v);
    }

    const QByteArray& bytes() const { return out_; }

    static QByteArray quoted(QStringView text);

private:
    void separate();

    QByteArray out_;
    std::vector<bool> first_; // one entry per open object or array: nothing written in it yet
    bool afterKey_ = false;
};
