#include "i18n/Placeholders.h"

#include <gtest/gtest.h>

TEST(Placeholders, FilledInOnePass) {
    const struct {
        const char* text;
        QStringList arguments;
        const char* expected;
    } cases[] = {
        {"Paired with {1}", {"Desk"}, "Paired with Desk"},
        {"{2}: Pairing failed (error #{1})", {"500", "Desk"}, "Desk: Pairing failed (error #500)"},
        // An argument that looks like a placeholder is never substituted again.
        {"{1} and {2}", {"{2}", "x"}, "{2} and x"},
        {"{1}{1}", {"{1}"}, "{1}{1}"},
        {"({2}) Saved to {1}", {"/home/a", "3"}, "(3) Saved to /home/a"},
        {"no placeholders", {"a"}, "no placeholders"},
        // Placeholders without an argument, and braces that are no placeholder, stay as written.
        {"{1} {3} {0} {} {x} {", {"a"}, "a {3} {0} {} {x} {"},
        {"{{1}}", {"a"}, "{a}"},
        {"{12}", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"}, "L"},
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
