/*
 * Compares JsonWriter's compact output byte for byte, for a nested document written in one chain
 * and for single quoted strings.
 */
#include "core/wire/JsonWriter.h"

#include <gtest/gtest.h>

TEST(JsonWriter, KeepsKeyOrderAndNests) {
    JsonWriter w;
    // "z" comes before "a" to show that keys stay in call order and are not sorted.
    w.beginObject().field(u"z", 1).field(u"a", QStringLiteral("x")).key(u"list").beginArray();
    // A double keeps its fraction, so 2.0 is written as 2.0 while the integer 1 stays 1.
    w.value(true).null().beginObject().endObject().endArray().field(u"d", 2.0).field(u"e", 0.25).endObject();
    EXPECT_EQ(w.bytes(), R"({"z":1,"a":"x","list":[true,null,{}],"d":2.0,"e":0.25})");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    struct Case {
        QString text;
        QByteArray json;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), R"("plain")"},
        {QStringLiteral("quote\" back\\ slash/"), R"("quote\" back\\ slash/")"},
        {QStringLiteral("\n\r\t\b\f"), R"("\n\r\t\b\f")"},
        {QString(QChar(0x01)) + QChar(0x1f), R"("\u0001\u001f")"},
        {QStringLiteral("é日本"), "\"\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\""},
        {QString::fromUcs4(U"😀 x"), "\"\xf0\x9f\x98\x80 x\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonWriter::quoted(c.text), c.json) << c.text.toStdString();
}
