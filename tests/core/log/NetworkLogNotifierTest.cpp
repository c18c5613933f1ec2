/*
 * Checks the list of log lines that is kept for display: its limit of 300, its change signal, what
 * remains of it after dispose, and the text shown for a line. A line goes two ways, into the
 * published list and to the console, so several tests watch both and compare them.
 */
#include "core/log/NetworkLogNotifier.h"

#include "core/ConsoleLog.h"
#include "support/LoggerLines.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(NetworkLogNotifierTest, TheThreeHundredAndFirstLineDropsTheOldest) {
    NetworkLogNotifier log;
    for (int i = 1; i <= 300; ++i)
        log.addLog(QStringLiteral("[UDP] line %1").arg(i));
    ASSERT_EQ(log.state().size(), 300);
    const QList<LogEntry> before = log.state();
    log.addLog(QStringLiteral("[UDP] line 301"));
    const QList<LogEntry>& after = log.state();
    ASSERT_EQ(after.size(), 300);
    EXPECT_EQ(after.first().log, QStringLiteral("[UDP] line 2"));
    EXPECT_EQ(after.last().log, QStringLiteral("[UDP] line 301"));
    // The list held before is a copy of its own and stays as it was.
    EXPECT_EQ(before.first().log, QStringLiteral("[UDP] line 1"));
    EXPECT_EQ(before.size(), 300);
}

TEST(NetworkLogNotifierTest, EveryLineGoesToTheConsoleAlsoAfterDispose) {
    LoggerLines console("Network");
    NetworkLogNotifier log;
    QSignalSpy published(&log, &NotifierBase::changed);
    log.addLog(QStringLiteral("[TCP] before"));
    log.dispose();
    log.addLog(QStringLiteral("[TCP] after"));
    EXPECT_EQ(console.lines(), QStringList({QStringLiteral("[TCP] before"), QStringLiteral("[TCP] after")}));
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_EQ(log.state().first().log, QStringLiteral("[TCP] before"));
    // Only the line before the dispose was published; the later one reached the console alone.
    EXPECT_EQ(published.count(), 1);
}

TEST(NetworkLogNotifierTest, ClearPublishesAnEmptyList) {
    NetworkLogNotifier log;
    QSignalSpy published(&log, &NotifierBase::changed);
    log.clearLog();
    EXPECT_TRUE(log.state().isEmpty());
    log.addLog(QStringLiteral("[mDNS] one"));
    log.clearLog();
    EXPECT_TRUE(log.state().isEmpty());
    // The first clear, the added line and the second clear make three: clearing a list that is
    // already empty publishes as well.
    EXPECT_EQ(published.count(), 3);
}

TEST(NetworkLogNotifierTest, LinesAreShownWithTheirTime) {
    const LogEntry entry{QDateTime(QDate(2026, 1, 2), QTime(7, 8, 9, 45)), QStringLiteral("[Scan] done")};
    EXPECT_EQ(displayLine(entry), QStringLiteral("[07:08:09.045] [Scan] done"));
}

TEST(NetworkLogNotifierTest, ALinesControlCharactersAreEscapedOnScreenAndConsole) {
    LoggerLines console("Network");
    NetworkLogNotifier log;
    // The literal's length includes the NUL in its middle, so the text after it is part of the
    // line.
    log.addLog(QStringLiteral("[TCP] Discovered Evil\r\n[INFO] Paired\x00, 10.0.0.7"));
    // The doubled backslashes make visible characters of the line break, so a device name cannot
    // pretend to be a second log line.
    const QString escaped = QStringLiteral("[TCP] Discovered Evil\\r\\n[INFO] Paired\\x00, 10.0.0.7");
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_EQ(log.state().first().log, escaped);
    EXPECT_EQ(console.lines(), QStringList{escaped});
}

} // namespace
