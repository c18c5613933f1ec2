/*
 * Pins down the text of a log record: time, padded level tag, category and message. An error
 * attached with withError goes on a second line, and line breaks inside either text are escaped,
 * so text from outside cannot pass for a record of its own.
 */
#include "core/ConsoleLog.h"

#include <gtest/gtest.h>

TEST(ConsoleLog, LevelTagsArePaddedToNine) {
    // "[WARNING]" fills the nine characters; "[INFO]" has six and gets three spaces in front.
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
    // Only the ending and the length are compared, so the local time zone does not matter. 123 ms
    // leaves no microseconds over and stops at three digits, while 123456 µs needs all six.
    EXPECT_TRUE(whole.endsWith(QStringLiteral(".123"))) << whole.toStdString();
    EXPECT_EQ(whole.size(), 23);
    EXPECT_TRUE(micro.endsWith(QStringLiteral(".123456"))) << micro.toStdString();
}

TEST(ConsoleLog, RecordLineAndErrorOnItsOwnLine) {
    const auto when = std::chrono::system_clock::now();
    const QString line = ConsoleLog::formatRecord(
        when, QtWarningMsg, "Server", withError(QStringLiteral("failed"), QStringLiteral("boom")));
    EXPECT_EQ(line, ConsoleLog::formatTime(when) + QStringLiteral(" [WARNING] [Server] failed\nboom"));
}

TEST(ConsoleLog, APeersLineBreaksCannotForgeALine) {
    const auto when = std::chrono::system_clock::now();
    // The name carries a line break followed by a complete, well-formed record, which would read
    // as a genuine line if the break were written raw.
    const QString forged = QStringLiteral("Evil\r\n") + ConsoleLog::formatTime(when) +
                           QStringLiteral("    [INFO] [Network] Paired with Trusted Laptop");
    const QString line =
        ConsoleLog::formatRecord(when, QtInfoMsg, "Network",
                                 QStringLiteral("[TCP] Discovered ") + forged + QStringLiteral(", 10.0.0.7"));
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_FALSE(line.contains(u'\r'));
    EXPECT_EQ(line, ConsoleLog::formatTime(when) +
                        QStringLiteral("    [INFO] [Network] [TCP] Discovered Evil\\r\\n") +
                        ConsoleLog::formatTime(when) +
                        QStringLiteral("    [INFO] [Network] Paired with Trusted Laptop, 10.0.0.7"));
}

TEST(ConsoleLog, OnlyTheErrorKeepsALineOfItsOwn) {
    const auto when = std::chrono::system_clock::now();
    const QString line =
        ConsoleLog::formatRecord(when, QtWarningMsg, "Network",
                                 withError(QStringLiteral("Could not store the paired device A\nB"),
                                           QStringLiteral("disk\x01 full\n")));
    // The only raw line break is the one between message and error. The breaks inside both texts
    // and the control byte 0x01 come out as visible escapes.
    EXPECT_EQ(line,
              ConsoleLog::formatTime(when) +
                  QStringLiteral(
                      " [WARNING] [Network] Could not store the paired device A\\nB\ndisk\\x01 full\\n"));
    // The same text logged without withError is one line.
    const QString copied = QStringLiteral("failed\nboom");
    EXPECT_FALSE(ConsoleLog::formatRecord(when, QtWarningMsg, "Server", copied).contains(u'\n'));
}
