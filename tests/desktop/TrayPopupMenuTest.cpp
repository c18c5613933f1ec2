// The X11 tray's own menu, driven with the keyboard and the pointer as a person does.
#include "desktop/TrayPopupMenu.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The menu of a session that records: open, a separator, the status line, stop recording, end the
// session, a separator, quit.
const QList<TrayMenuItem> recordingMenu = {
    {TrayEntry::open, false, QStringLiteral("Show Vistaro"), false},
    {std::nullopt, true, QString(), false},
    {std::nullopt, false, QStringLiteral("Recording for Phone"), true},
    {TrayEntry::stopRecording, false, QStringLiteral("Stop recording"), false},
    {TrayEntry::endSession, false, QStringLiteral("End session"), false},
    {std::nullopt, true, QString(), false},
    {TrayEntry::close, false, QStringLiteral("Quit"), false},
};

constexpr QPoint openedAt(60, 50);

// What the menu told of, after it opened and took these keys.
std::optional<TrayEntry> chosenAfter(TrayPopupMenu& menu, const QList<Qt::Key>& keys) {
    std::optional<TrayEntry> chosen;
    QObject::connect(&menu, &TrayPopupMenu::chosen, [&](TrayEntry entry) { chosen = entry; });
    menu.popup(openedAt);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    for (Qt::Key key : keys)
        QTest::keyClick(&menu, key);
    return chosen;
}

TEST(TrayPopupMenu, TheKeyboardMovesAmongTheEntriesThatCanBeChosenAndWraps) {
    const struct {
        QList<Qt::Key> keys;
        std::optional<TrayEntry> chosen;
    } cases[] = {
        {{Qt::Key_Down, Qt::Key_Return}, TrayEntry::open},
        {{Qt::Key_Up, Qt::Key_Return}, TrayEntry::close},
        // The separator and the status line are passed over.
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, TrayEntry::stopRecording},
        {{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Space}, TrayEntry::stopRecording},
        {{Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}, TrayEntry::open},
        {{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, TrayEntry::close},
        {{Qt::Key_End, Qt::Key_Return}, TrayEntry::close},
        {{Qt::Key_Up, Qt::Key_Home, Qt::Key_Return}, TrayEntry::open},
        // Nothing is chosen before an entry is marked, nor once Escape closed the menu.
        {{Qt::Key_Return}, std::nullopt},
        {{Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
    };
    for (const auto& test : cases) {
        TrayPopupMenu menu;
        menu.setItems(recordingMenu);
        EXPECT_EQ(chosenAfter(menu, test.keys), test.chosen) << test.keys.size() << " keys";
        EXPECT_EQ(menu.isVisible(), !test.chosen && test.keys.last() != Qt::Key_Escape);
    }
}

// The menu of a session that records, open at its place and shown.
class OpenTrayMenu : public ::testing::Test {
protected:
    void SetUp() override {
        menu.setItems(recordingMenu);
        menu.popup(openedAt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    TrayPopupMenu menu;
    QSignalSpy chosen{&menu, &TrayPopupMenu::chosen};
};

TEST_F(OpenTrayMenu, ThePointerChoosesWhereItIsReleasedOnceItHasMoved) {

    // The release of the button that opened the menu, a hair from where it was pressed, lands on the
    // first entry: it chooses nothing.
    QTest::mouseRelease(&menu, Qt::RightButton, {}, menu.mapFromGlobal(openedAt) + QPoint(2, 6));
    EXPECT_TRUE(menu.isVisible());
    // Nor does the status line, which cannot be chosen.
    QTest::mouseMove(&menu, menu.lineRect(2).center());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.lineRect(2).center());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(chosen.count(), 0);

    QTest::mouseMove(&menu, menu.lineRect(4).center());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.lineRect(4).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<TrayEntry>(), TrayEntry::endSession);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(OpenTrayMenu, AClickOutsideClosesItAndNewEntriesCloseItToo) {
    QTest::mousePress(&menu, Qt::LeftButton, {}, QPoint(menu.width() + 30, menu.height() + 30));
    EXPECT_FALSE(menu.isVisible());

    menu.popup(openedAt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const int tallerMenu = menu.height();
    menu.setItems(recordingMenu.mid(0, 1) + recordingMenu.mid(5));
    EXPECT_FALSE(menu.isVisible());
    // Opened again, it fits its fewer entries.
    menu.popup(openedAt);
    EXPECT_LT(menu.height(), tallerMenu);
    EXPECT_EQ(chosen.count(), 0);
}

// A menu opened near a screen's corner opens towards the screen's middle and stays on the screen.
TEST(TrayPopupMenu, OpensTowardsTheMiddleOfTheScreen) {
    TrayPopupMenu menu;
    menu.setItems(recordingMenu);
    const QRect screen = menu.screen()->availableGeometry();
    menu.popup(screen.topRight() + QPoint(-2, 2));
    EXPECT_LE(menu.geometry().right(), screen.right());
    EXPECT_EQ(menu.geometry().top(), screen.top() + 2);
    menu.popup(screen.bottomLeft() + QPoint(2, -2));
    EXPECT_GE(menu.geometry().left(), screen.left());
    EXPECT_LE(menu.geometry().bottom(), screen.bottom());
}

} // namespace
