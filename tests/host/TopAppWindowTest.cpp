/*
 * Checks the decision whether the program's window counts as topmost, using hand-built window
 * stacks so that no window system is needed. A stack is listed from top to bottom;
 * `findTopAppWindow` gets the own window, the own process id and that list. The helpers build an
 * ordinary window and vary one property at a time, so each case isolates one rule.
 */
#include "host/TopAppWindow.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 ownPid = 100;
constexpr qint64 otherPid = 200;

// A window made with the id alone belongs to another process and is not skipped by any rule, so it
// blocks the own window unless a case changes it.
StackedWindow window(quint32 id, std::optional<qint64> pid = otherPid) {
    StackedWindow w;
    w.id = id;
    w.size = QSize(300, 200);
    w.processId = pid;
    return w;
}

// Works on its own copy and returns it, so a case can state its one deviation inside an
// initialiser.
template <typename Change> StackedWindow with(StackedWindow w, Change change) {
    change(w);
    return w;
}

} // namespace

TEST(TopAppWindow, WalksFromTheTopApplyingTheSkipRules) {
    const StackedWindow own = window(1, ownPid);
    struct Case {
        const char* name;
        QList<StackedWindow> above;
        bool onTop;
    };
    // The first window that no rule skips settles the answer. With tool window 2, own-process
    // window 3 and foreign window 4 above, 2 is skipped and 3 gives true before 4 counts; with 4
    // ahead of 3 the answer is false.
    const Case cases[] = {
        {"nothing above", {}, true},
        {"another program's window above", {window(2)}, false},
        {"own process's other window above", {window(2, ownPid)}, true},
        {"window without a process id above", {window(2, std::nullopt)}, false},
        {"gone window skipped", {with(window(2), [](auto& w) { w.exists = false; })}, true},
        {"hidden window skipped", {with(window(2), [](auto& w) { w.visible = false; })}, true},
        {"minimised window skipped", {with(window(2), [](auto& w) { w.minimized = true; })}, true},
        {"window on another desktop skipped", {with(window(2), [](auto& w) { w.cloaked = true; })}, true},
        {"panel or desktop skipped", {with(window(2), [](auto& w) { w.shell = true; })}, true},
        {"tool window skipped", {with(window(2), [](auto& w) { w.toolWindow = true; })}, true},
        {"unreadable geometry skipped", {with(window(2), [](auto& w) { w.size = QSize(); })}, true},
        {"empty area skipped", {with(window(2), [](auto& w) { w.size = QSize(0, 200); })}, true},
        {"first survivor decides",
         {with(window(2), [](auto& w) { w.toolWindow = true; }), window(3, ownPid), window(4)},
         true},
        {"first survivor decides against", {window(4), window(3, ownPid)}, false},
    };
    for (const Case& c : cases) {
        QList<StackedWindow> stack = c.above;
        // The own window follows those above it, and foreign window 9 lies beneath: it must not
        // affect any result.
        stack.append(own);
        stack.append(window(9));
        EXPECT_EQ(findTopAppWindow(own, ownPid, stack), c.onTop) << c.name;
    }
}

TEST(TopAppWindow, UnseenOwnWindowIsNeverOnTop) {
    struct Case {
        const char* name;
        StackedWindow own;
    };
    const Case cases[] = {
        {"gone", with(window(1, ownPid), [](auto& w) { w.exists = false; })},
        {"hidden", with(window(1, ownPid), [](auto& w) { w.visible = false; })},
        {"minimised", with(window(1, ownPid), [](auto& w) { w.minimized = true; })},
        {"on another desktop", with(window(1, ownPid), [](auto& w) { w.cloaked = true; })},
    };
    // The own window is alone in the stack, so only its own state can make the answer false.
    for (const Case& c : cases)
        EXPECT_FALSE(findTopAppWindow(c.own, ownPid, {c.own})) << c.name;
}

TEST(TopAppWindow, OwnWindowMissingFromTheStackIsNotOnTop) {
    EXPECT_FALSE(findTopAppWindow(window(1, ownPid), ownPid, {}));
    // Reaching the end of the list after skipping everything must not count as being on top.
    EXPECT_FALSE(
        findTopAppWindow(window(1, ownPid), ownPid, {with(window(2), [](auto& w) { w.visible = false; })}));
}
