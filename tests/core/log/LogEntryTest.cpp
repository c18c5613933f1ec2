/*
 * Checks the JSON form of a log entry in both directions, and the errors for objects that do not
 * hold one. The cases are written as JSON text, parsed to an object and handed to the reader,
 * whose FormatError message must name the key at fault.
 */
#include "core/log/LogEntry.h"

#include "core/wire/FormatError.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(LogEntryTest, TheJsonFormHoldsTheTimeAndTheLineAndReadsBackEqual) {
    const LogEntry entry{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10)),
                         QStringLiteral("[TCP] Discovered \"Desk\", 10.0.0.5")};
    const QByteArray json = entry.toJson();
    // The text is compared as a whole, which fixes the key order, the escaped quotes and the three
    // digits of the milliseconds: 10 ms reads .010.
    EXPECT_EQ(json, R"({"timestamp":"2024-05-06T07:08:09.010","log":"[TCP] Discovered \"Desk\", 10.0.0.5"})");
    EXPECT_EQ(LogEntry::fromJson(object(json)), entry);
    // Other keys are no part of it.
    EXPECT_EQ(LogEntry::fromJson(object(R"({"log":"x","timestamp":"2024-05-06T07:08:09.010","level":1})")),
              (LogEntry{entry.timestamp, QStringLiteral("x")}));
}

TEST(LogEntryTest, AnEntryWithoutItsTwoKeysIsNoEntry) {
    // A value of the wrong type, such as 7 or null, counts as a missing key; only a string that is
    // no time is called malformed.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"log":"x"})", "LogEntry without timestamp"},
        {R"({"timestamp":"2024-05-06T07:08:09.010"})", "LogEntry without log"},
        {R"({"timestamp":"2024-05-06T07:08:09.010","log":7})", "LogEntry without log"},
        {R"({"timestamp":"yesterday","log":"x"})", "LogEntry with a malformed timestamp"},
        {R"({"timestamp":null,"log":"x"})", "LogEntry without timestamp"},
    };
    for (const auto& [json, message] : cases) {
        try {
            LogEntry::fromJson(object(json));
            ADD_FAILURE() << json;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(message)) << json;
        }
    }
}

} // namespace
