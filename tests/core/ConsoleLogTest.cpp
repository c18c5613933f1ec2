#include "core/ConsoleLog.h"

#include <gtest/gtest.h>

TEST(ConsoleLog, LevelTagsArePaddedToNine) {
    EXPECT_EQ(ConsoleLog::levelTag(QtInfoMsg), QStringLiteral("   [INFO]"));
    EXPECT_EQ(ConsoleLog::levelTag(QtDebugMsg), QStringLiteral("   [FINE]"));
    EXPECT_EQ(ConsoleLog::levelTag(QtWarningMsg), QStringLiteral("[WARNING]"));
    EXPECT_EQ(ConsoleLog::levelTag(QtCriticalMsg), QStringLiteral(" [SEVERE]"));
}

TEST(ConsoleLog, TimeShowsMicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    const auto base = system_clock::from_time_t(0);
    const QString whole = ConsoleLog::formatTime(base + milliseconds(123));
    const QString micro = ConsoleLog::formatTime(base + microseconds(123456));
    EXPECT_TRUE(whole.endsWith(QStringLiteral(".123"))) << whole.toStdString();
    EXPECT_EQ(whole.size(), 23);
    EXPECT_TRUE(micro.endsWith(QStringLiteral(".123456"))) << micro.toStdString();
}

TEST(ConsoleLog, RecordLineAndErrorOnItsOwnLine) {
    const auto when = std::chrono::system_clock::now();
    const QString line = ConsoleLog::formatRecord(when, QtWarningMsg, "Server", withError(QStringLiteral("failed"),
                                                                                            QStringLiteral("boom")));
    EXPECT_EQ(line, ConsoleLog::formatTime(when) + QStringLiteral(" [WARNING] [Server] failed\nboom"));
}
