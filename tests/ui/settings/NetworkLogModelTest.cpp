/*
 * Covers the network log page's model and the text helpers it relies on. Log lines enter through
 * the notifier and come out in two forms, local times for the screen and UTC for the clipboard.
 * The information rows are built from the settings, the fake services and a description of the
 * system that the test supplies, so most values can be compared exactly. The remaining tests feed
 * the helpers fixed input for UTC times, the os-release format and the writing of maps.
 */
#include "ui/settings/NetworkLogModel.h"

#include "core/PreferenceKeys.h"
#include "ui/settings/SettingsFixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

class NetworkLogModelTest : public SettingsFixture {
protected:
    // Fixed answers in place of the real machine's, so the rows read the same wherever the tests
    // run. The arguments are read when this is called, so a test has to set them first.
    NetworkLogModel::System system() const {
        return {QStringLiteral("/opt/vistaro/vistaro"), arguments,
                [] {
                    return OsRelease{QStringLiteral("Debian GNU/Linux"), QStringLiteral("12 (bookworm)")};
                },
                [] { return QStringLiteral("de_DE"); }};
    }

    QStringList arguments;
    NetworkLogNotifier log;
};

TEST_F(NetworkLogModelTest, TheLogShowsLocalTimesAndCopiesUtcOnes) {
    NetworkLogModel model(log, settings, services, system());
    EXPECT_TRUE(model.logEmpty());
    // Copies while the log is still empty. The spy on infos starts after this, so the single
    // message expected below belongs to the second copy.
    model.copyLog();
    QSignalSpy infos(&model, &NetworkLogModel::infoRaised);
    QSignalSpy changed(&model, &NetworkLogModel::logChanged);

    log.addLog(QStringLiteral("Found Desk"));
    log.addLog(QStringLiteral("Paired"));
    // Each added line signals at once, within addLog, with no event loop in between.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(model.logEmpty());
    // The expected texts are built from the entries' own timestamps, so the test does not depend
    // on the clock.
    const QList<LogEntry> entries = log.state();
    const QVariantMap first = model.lines().at(0).toMap();
    EXPECT_EQ(first[QStringLiteral("time")].toString(),
              QLatin1Char('[') + entries[0].timestamp.toString(QStringLiteral("HH:mm:ss.zzz")) +
                  QStringLiteral("] "));
    EXPECT_EQ(first[QStringLiteral("text")].toString(), QStringLiteral("Found Desk"));
    // Lines are joined by a newline with none after the last, and each keeps its bracketed time.
    EXPECT_EQ(model.logClipboardText(),
              QLatin1Char('[') + logTimeUtcText(entries[0].timestamp) + QStringLiteral("] Found Desk\n[") +
                  logTimeUtcText(entries[1].timestamp) + QStringLiteral("] Paired"));
    model.copyLog();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.logClipboardText());
    ASSERT_EQ(infos.count(), 1);
    EXPECT_EQ(infos.at(0).at(0).toString(), QStringLiteral("Copied to clipboard"));

    model.clearLog();
    EXPECT_TRUE(model.logEmpty());
}

TEST(LogTimeTest, TheCopiedTimeIsUtcWithMilliseconds) {
    // 14:05:09.042 on a clock two hours ahead of UTC.
    const QDateTime at(QDate(2026, 3, 4), QTime(14, 5, 9, 42), QTimeZone(2 * 3600));
    // Two hours are taken off, 14:05 to 12:05, and 42 milliseconds are padded to 042.
    EXPECT_EQ(logTimeUtcText(at), QStringLiteral("2026-03-04T12:05:09.042Z"));
    // A time already in UTC stays as it is, and 999 milliseconds are not rounded up into the next
    // year.
    EXPECT_EQ(logTimeUtcText(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc())),
              QStringLiteral("2026-12-31T23:59:59.999Z"));
}

TEST_F(NetworkLogModelTest, TheInformationNamesThisInstallation) {
    struct Case {
        QStringList ips;
        QStringList arguments;
        QString ipValue;
        QString commandLine;
    };
    // Without an address the row shows a dash, and several addresses take a line each. Without
    // arguments the command line is the bare path, with no space after it.
    const Case cases[] = {
        {{}, {}, QStringLiteral("-"), QStringLiteral("/opt/vistaro/vistaro")},
        {{QStringLiteral("192.168.0.2"), QStringLiteral("10.0.0.5")},
         {QStringLiteral("/startup")},
         QStringLiteral("192.168.0.2\n10.0.0.5"),
         QStringLiteral("/opt/vistaro/vistaro /startup")},
    };
    for (const Case& c : cases) {
        services.ips = c.ips;
        arguments = c.arguments;
        // A new model for each case, because system() hands over the arguments of that moment.
        NetworkLogModel model(log, settings, services, system());
        const QVariantList rows = model.infoRows();
        ASSERT_EQ(rows.size(), 8);
        const auto value = [&](int row) { return rows[row].toMap()[QStringLiteral("value")].toString(); };
        EXPECT_EQ(rows[0].toMap()[QStringLiteral("label")].toString(), QStringLiteral("Device name"));
        EXPECT_EQ(value(0), QStringLiteral("My Device"));
        EXPECT_EQ(value(1), c.ipValue);
        EXPECT_EQ(value(2), QStringLiteral("41291"));
        EXPECT_EQ(value(3), QStringLiteral("Debian GNU/Linux\n12 (bookworm)\nde_DE"));
        EXPECT_EQ(value(4), c.commandLine);
        // These two rows describe the machine the test runs on, so only the presence of a key is
        // checked.
        EXPECT_TRUE(value(5).contains(QStringLiteral("kernelType: "))) << value(5).toStdString();
        EXPECT_TRUE(value(6).contains(QStringLiteral("scaleFactor: "))) << value(6).toStdString();
        EXPECT_EQ(value(7), model.settingsSummaryText());

        const QString copied = model.infoClipboardText();
        EXPECT_TRUE(copied.startsWith(QStringLiteral("Device name\nMy Device\n\nIP\n") + c.ipValue +
                                      QStringLiteral("\n\n")));
        EXPECT_TRUE(copied.endsWith(QStringLiteral("Settings\n") + model.settingsSummaryText()));
        // Each row is written as label, newline, value, and a blank line separates it from the
        // next. Eight rows give seven gaps, so the count also fails if a value contains a blank
        // line or one trails at the end.
        EXPECT_EQ(copied.count(QStringLiteral("\n\n")), 7);
    }
}

TEST_F(NetworkLogModelTest, TheSettingsTextListsEveryFieldInOrder) {
    NetworkLogModel model(log, settings, services, system());
    const QString text = model.settingsSummaryText();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("{deviceName: My Device, port: 41291, multicastScan: true, ")));
    EXPECT_TRUE(text.contains(QStringLiteral(", multicastPort: null, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(", hideUnpaired: false, hideDeviceTypes: 0}")));
    // Counts one separator per field, so a field added to the settings text raises this number. It
    // works because no value here contains a colon followed by a space.
    EXPECT_EQ(text.count(QStringLiteral(": ")), 26);
}

TEST(OsReleaseTest, TheFileIsReadAsItsFormatAsks) {
    // One line for each rule: a comment, both kinds of quotes, no quotes, a quote left open,
    // escaped quotes, a line without an equals sign and a control character.
    const QMap<QString, QString> values = OsRelease::parse(QStringLiteral(
        "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION='12 (bookworm)'\nID=debian\nBROKEN=\"open\n"
        "ESCAPED=\"say \\\"hi\\\"\"\nNOEQUALS\nCONTROL=\"a\x1b[31mb\"\n"));
    EXPECT_EQ(values.value(QStringLiteral("NAME")), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(values.value(QStringLiteral("VERSION")), QStringLiteral("12 (bookworm)"));
    EXPECT_EQ(values.value(QStringLiteral("ID")), QStringLiteral("debian"));
    // A value whose quote never closes is dropped whole, and it does not swallow the next line,
    // since ESCAPED is still read.
    EXPECT_FALSE(values.contains(QStringLiteral("BROKEN")));
    EXPECT_EQ(values.value(QStringLiteral("ESCAPED")), QStringLiteral("say \"hi\""));
    // Only the escape character itself is removed; the printable rest of the sequence stays in the
    // value.
    EXPECT_EQ(values.value(QStringLiteral("CONTROL")), QStringLiteral("a[31mb"));

    QTemporaryDir dir;
    const QString only = dir.filePath(QStringLiteral("os-release"));
    QFile file(only);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NAME=Fedora Linux\nVERSION_ID=40\n");
    // Closing writes out the buffered text before read opens the same path.
    file.close();
    // The paths are tried in order, so the missing first one leads on to the second.
    const OsRelease fromSecond = OsRelease::read({dir.filePath(QStringLiteral("missing")), only});
    EXPECT_EQ(fromSecond.name, QStringLiteral("Fedora Linux"));
    // This file has no VERSION, so the version comes from VERSION_ID.
    EXPECT_EQ(fromSecond.version, QStringLiteral("40"));
    // With no file to read, the name falls back to plain "Linux".
    EXPECT_EQ(OsRelease::read({dir.filePath(QStringLiteral("missing"))}).name, QStringLiteral("Linux"));
    // The machine's own file names a real system.
    EXPECT_FALSE(OsRelease::read().name.isEmpty());
}

TEST(MapTextTest, NestedMapsAndFractionsAreWrittenPlainly) {
    const QVariantMap map{
        {QStringLiteral("a"), 1920.0},
        {QStringLiteral("b"), QVariantMap{{QStringLiteral("c"), true}, {QStringLiteral("d"), 1.5}}},
        {QStringLiteral("e"), QStringLiteral("text")}};
    // A whole number held as a double keeps its ".0", so 1920.0 is not shortened to 1920.
    // QVariantMap sorts by key, which makes the order predictable, and the nested map is written
    // by the same rules.
    EXPECT_EQ(mapText(map), QStringLiteral("{a: 1920.0, b: {c: true, d: 1.5}, e: text}"));
}

TEST_F(NetworkLogModelTest, ResetReportsItsEnd) {
    NetworkLogModel model(log, settings, services, system());
    QSignalSpy done(&model, &NetworkLogModel::resetDone);
    model.resetAllData();
    // The signal comes once the services' task has ended; the fake only records the call and
    // erases nothing.
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("resetAllData")});
}

} // namespace
