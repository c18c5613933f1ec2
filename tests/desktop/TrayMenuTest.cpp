/*
 * Checks the entries trayMenuItems builds for a tray status, first as readable text and then by
 * key. One table pairs statuses with expected lines, and describe() flattens the returned items so
 * that a whole menu is compared in one step. A last check on a recording status covers the keys,
 * which the text form leaves out.
 */
#include "desktop/TrayMenu.h"

#include <gtest/gtest.h>

namespace {

// The separator flag is tested first, so a label or disabled flag on a separator would not show in
// the result.
QStringList describe(const QList<TrayMenuItem>& items) {
    QStringList lines;
    for (const TrayMenuItem& item : items) {
        if (item.separator)
            lines.append(QStringLiteral("---"));
        else
            lines.append((item.disabled ? QStringLiteral("(disabled) ") : QString()) + item.label);
    }
    return lines;
}

TEST(TrayMenu, TheEntriesFollowTheWatchingDeviceAndItsRecording) {
    const struct {
        TraySessionStatus status;
        QStringList expected;
    } cases[] = {
        {{}, {"Show Vistaro", "---", "Quit"}},
        {{QStringLiteral("Ana's phone"), false},
         {"Show Vistaro", "---", "(disabled) \u2068Ana's phone\u2069 is viewing your webcam.", "End session",
          "---", "Quit"}},
        {{QStringLiteral("Ana's phone"), true},
         {"Show Vistaro", "---", "(disabled) \u2068Ana's phone\u2069 is recording video from your webcam.",
          "Stop recording", "End session", "---", "Quit"}},
        // A peer's name cannot break the line or forge a placeholder.
        {{QStringLiteral("Bad\nname {1}"), false},
         {"Show Vistaro", "---", "(disabled) \u2068Badname {1}\u2069 is viewing your webcam.", "End session",
          "---", "Quit"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(describe(trayMenuItems(test.status)), test.expected)
            << test.status.peer.value_or("none").toStdString();

    // Of the seven items, those at 0, 3, 4 and 6 carry a key; the separators and the disabled
    // status line hold nullopt.
    const QList<TrayMenuItem> recording = trayMenuItems({QStringLiteral("Ana"), true});
    QList<std::optional<TrayEntry>> keys;
    for (const TrayMenuItem& item : recording)
        keys.append(item.key);
    EXPECT_EQ(keys, (QList<std::optional<TrayEntry>>{TrayEntry::open, std::nullopt, std::nullopt,
                                                     TrayEntry::stopRecording, TrayEntry::endSession,
                                                     std::nullopt, TrayEntry::close}));
}

} // namespace
