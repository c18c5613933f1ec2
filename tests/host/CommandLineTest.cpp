/*
 * Runs a table of argument vectors through commandLineArguments and compares the resulting lists,
 * covering order, text beyond ASCII and malformed bytes.
 */
#include "host/CommandLine.h"

#include <gtest/gtest.h>
#include <vector>

TEST(CommandLine, PassesEverythingAfterTheProgramPathAsStrictUtf8) {
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        QStringList arguments;
    };
    // A malformed argument keeps its place as an empty string, so later ones do not shift. The
    // split literal stops the b from being read as another digit of the \xff escape.
    const Case cases[] = {
        {"program only", {"/usr/bin/lumiview"}, {}},
        {"order kept", {"lumiview", "-v", "/startup", "-platform"}, {"-v", "/startup", "-platform"}},
        {"utf-8 text", {"lumiview", "K\xc3\xa4se \xe6\x97\xa5"}, {QStringLiteral("Käse 日")}},
        {"empty argument", {"lumiview", "", "x"}, {"", "x"}},
        {"invalid utf-8 becomes empty",
         {"lumiview",
          "a\xff"
          "b",
          "ok"},
         {"", "ok"}},
        {"truncated sequence becomes empty", {"lumiview", "\xe6\x97"}, {""}},
        {"overlong encoding becomes empty", {"lumiview", "\xc0\xaf"}, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandLineArguments(int(c.argv.size()), c.argv.data()), c.arguments) << c.name;
}
