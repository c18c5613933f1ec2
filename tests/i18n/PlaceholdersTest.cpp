#include "i18n/Placeholders.h"

#include <gtest/gtest.h>

TEST(Placeholders, FilledInOnePass) {
    const struct {
        const char* text;
        QStringList arguments;
        const char* expected;
    } cases[] = {
        // Each argument goes in isolated; a number as it is.
        {"Paired with {1}", {"Desk"}, "Paired with \u2068Desk\u2069"},
        {"{2}: Pairing failed (error #{1})",
         {"500", "Desk"},
         "\u2068Desk\u2069: Pairing failed (error #500)"},
        // An argument that looks like a placeholder is never substituted again.
        {"{1} and {2}", {"{2}", "x"}, "\u2068{2}\u2069 and \u2068x\u2069"},
        {"{1}{1}", {"{1}"}, "\u2068{1}\u2069\u2068{1}\u2069"},
        {"({2}) Saved to {1}", {"/home/a", "3"}, "(3) Saved to \u2068/home/a\u2069"},
        {"no placeholders", {"a"}, "no placeholders"},
        // Placeholders without an argument, and braces that are no placeholder, stay as written.
        {"{1} {3} {0} {} {x} {", {"7"}, "7 {3} {0} {} {x} {"},
        {"{{1}}", {"7"}, "{7}"},
        {"{12}", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "12"}, "12"},
        {"{99999999999}", {"a"}, "{99999999999}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.text), c.arguments), QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(Placeholders, NumbersInOrder) {
    EXPECT_EQ(placeholderNumbers(u"{4}\u00d7{2} @ {1} fps \u2022 {3}"), (QList<int>{4, 2, 1, 3}));
    EXPECT_EQ(placeholderNumbers(u"{} {a} {0}"), (QList<int>{0}));
}
