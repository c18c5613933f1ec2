/*
 * Tests the frame around the home tabs: narrow or wide layout, tab switching, the action button,
 * and the notice and restart for a server that is not running. The selected tab lives in a
 * notifier shared with the shell, so a change on either side must reach the other. Switching to
 * the webcam tab starts a quick scan, which the tests read from the fake's call log. Restarts
 * report back through a message signal.
 */
#include "ui/devices/HomeShellModel.h"

#include "ui/devices/ScreenFixture.h"

#include <QSignalSpy>
#include <cmath>

namespace {

class HomeShellModelTest : public ScreenFixture {
protected:
    HomeTabNotifier homeTab;
    HomeShellModel shell{homeTab, settings, services};
};

TEST_F(HomeShellModelTest, TheLayoutIsNarrowBelowSevenHundred) {
    const struct {
        double width;
        // The limit itself is wide: 699 is narrow and 700 is not. A width that is not a number
        // also gives the wide layout.
        bool narrow;
    } cases[] = {{699, true}, {700, false}, {320, true}, {1920, false}, {std::nan(""), false}};
    for (const auto& item : cases) {
        shell.setWindowWidth(item.width);
        EXPECT_EQ(shell.narrow(), item.narrow) << item.width;
    }
}

TEST_F(HomeShellModelTest, NarrowingFromSettingsFallsBackToWebcamAndScans) {
    shell.setWindowWidth(1000);
    shell.selectHomeTab(int(HomeTab::settings));
    // Settings has no entry of its own in the bottom bar, so the index rests at 0.
    EXPECT_EQ(shell.bottomIndex(), 0);
    services.calls.clear();
    // The narrow layout offers settings as a page and not as a tab, so the selection moves to
    // webcam. That counts as a switch from another tab, hence the one scan.
    shell.setWindowWidth(600);
    EXPECT_EQ(shell.tab(), int(HomeTab::webcam));
    EXPECT_EQ(homeTab.state(), HomeTab::webcam);
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("quickScan")});
}

TEST_F(HomeShellModelTest, OnlyASwitchToWebcamFromAnotherTabScans) {
    // Webcam is the starting tab, so choosing it again changes nothing and must not scan.
    shell.selectHomeTab(int(HomeTab::webcam));
    EXPECT_TRUE(services.calls.isEmpty());
    shell.selectHomeTab(int(HomeTab::records));
    EXPECT_TRUE(services.calls.isEmpty());
    shell.selectHomeTab(int(HomeTab::webcam));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("quickScan")});
}

TEST_F(HomeShellModelTest, TheDrawerOpensSettingsAndAboutAsPagesWithoutChangingTheTab) {
    shell.setWindowWidth(500);
    shell.selectHomeTab(int(HomeTab::devices));
    // The cases run in order on one shell, and tab is the tab expected after each step. Devices
    // stays selected through the first three, then records and about replace it.
    const struct {
        int index;
        bool drawer;
        int outcome;
        HomeTab tab;
    } cases[] = {
        {int(HomeTab::settings), true, HomeShellModel::OpenSettingsPage, HomeTab::devices},
        {int(HomeTab::about), true, HomeShellModel::OpenAboutPage, HomeTab::devices},
        {5, true, HomeShellModel::AskRestart, HomeTab::devices},
        {int(HomeTab::records), true, HomeShellModel::Switched, HomeTab::records},
        {int(HomeTab::about), false, HomeShellModel::Switched, HomeTab::about},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(shell.navigationSelected(item.index, item.drawer), item.outcome) << item.index;
        EXPECT_EQ(shell.tab(), int(item.tab)) << item.index;
    }
}

TEST_F(HomeShellModelTest, TheShellFollowsATabSetElsewhere) {
    homeTab.setHomeTab(HomeTab::devices);
    EXPECT_EQ(shell.tab(), int(HomeTab::devices));
    EXPECT_EQ(shell.title(), QStringLiteral("Devices"));
}

TEST_F(HomeShellModelTest, EachTabHasItsActionButton) {
    // The lambdas ask for the action anew on each call, so one set of them serves the whole
    // sequence of tabs.
    const auto kind = [this] { return shell.action().value(QStringLiteral("kind")).toString(); };
    const auto label = [this] { return shell.action().value(QStringLiteral("label")).toString(); };
    const auto icon = [this] { return shell.action().value(QStringLiteral("icon")).toString(); };
    EXPECT_EQ(kind(), QStringLiteral("quickOptions"));
    EXPECT_EQ(label(), QStringLiteral("Quick Options"));
    EXPECT_EQ(icon(), QStringLiteral("tune"));
    shell.selectHomeTab(int(HomeTab::records));
    // The button names the view it leads to: while the grid is shown it says "List view", and
    // after the toggle "Grid view".
    EXPECT_EQ(label(), QStringLiteral("List view"));
    EXPECT_EQ(icon(), QStringLiteral("view_list"));
    shell.toggleViewMode();
    EXPECT_FALSE(settings.state().gridView);
    EXPECT_EQ(label(), QStringLiteral("Grid view"));
    EXPECT_EQ(icon(), QStringLiteral("grid_view"));
    shell.setRecordsActionHidden(true);
    // An empty map means that no button is shown, here on request and below because settings has
    // none.
    EXPECT_TRUE(shell.action().isEmpty());
    shell.setRecordsActionHidden(false);
    EXPECT_EQ(kind(), QStringLiteral("viewMode"));
    shell.selectHomeTab(int(HomeTab::devices));
    EXPECT_EQ(label(), QStringLiteral("Add"));
    EXPECT_EQ(icon(), QStringLiteral("add"));
    shell.selectHomeTab(int(HomeTab::settings));
    EXPECT_TRUE(shell.action().isEmpty());
}

TEST_F(HomeShellModelTest, AMissingServerShowsOnlyAfterStartUp) {
    services.running = false;
    // During start-up a server that is not running yet is no failure; markStartupDone() ends that
    // grace.
    EXPECT_FALSE(shell.serverFailed());
    shell.markStartupDone();
    EXPECT_TRUE(shell.serverFailed());
    services.running = true;
    Q_EMIT services.changed();
    EXPECT_FALSE(shell.serverFailed());
}

TEST_F(HomeShellModelTest, ARestartTellsItsOutcome) {
    QSignalSpy messages(&shell, &HomeShellModel::messageShown);
    shell.restartServer();
    ASSERT_TRUE(waitUntil([&] { return messages.count() == 1; }));
    // The first signal argument is the error flag and the second the text.
    EXPECT_EQ(messages.at(0).at(0).toBool(), false);
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("Server restarted"));
    // A scan follows only a successful restart; the failing one below logs the restart alone.
    EXPECT_EQ(services.calls, (QStringList{QStringLiteral("restartServer"), QStringLiteral("quickScan")}));

    services.calls.clear();
    services.restartFails = true;
    shell.restartServer();
    ASSERT_TRUE(waitUntil([&] { return messages.count() == 2; }));
    // The spy keeps the earlier message, so the second outcome is at index 1.
    EXPECT_EQ(messages.at(1).at(0).toBool(), true);
    EXPECT_EQ(messages.at(1).at(1).toString(), QStringLiteral("Could not restart the server"));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("restartServer")});
}

} // namespace
