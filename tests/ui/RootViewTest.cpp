/*
 * Loads the real root QML over a FakeShell and checks what it shows and does: inherited language
 * and theme, layout by width, parts made on demand, dialogs and live screens. The fixture first
 * creates the root without a window, together with a probe control for the inherited values. Tests
 * that need layout, clicks or keys call showInWindow, which replaces both with a root in a
 * QQuickView on the same engine. They then find items by object name, press them, and compare the
 * items, the view models and the calls the fakes have recorded. Changes that arrive through events
 * or animations are awaited with waitUntil, while a direct check states that the change is
 * immediate.
 */
#include "core/PreferenceKeys.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/FakeShell.h"
#include "ui/QuickItems.h"
#include "ui/live/FakeLiveServices.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Used for the detached root and for the window, so both load the same view.
const QUrl rootUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml"));

// The root view as the program loads it, over fake view models, with a control placed inside it that
// reads what every screen inherits from the root: text direction (its `mirrored`), locale, Material
// theme and accent, and a translated text.
class RootViewTest : public ::testing::Test {
protected:
    // Once per process, before any QML loads.
    static void SetUpTestSuite() {
        // This function runs once for each test suite, and FirstStartTest is a suite of its own.
        // The static variable limits the call to the first run, since the style of Qt Quick
        // Controls has to be chosen before any of its QML is loaded.
        static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Material")), true);
        Q_UNUSED(styled);
    }

    // The order matters: language, then shell, then registration, then engine. Each test gets a
    // new engine, because an engine keeps the singletons it has read and those belong to one
    // shell.
    void SetUp() override {
        awaitTask(applyGivenLocale(AppLocale::en));
        // Reads completedWelcome here, so a derived fixture has to set it earlier, in its
        // constructor.
        shell = std::make_unique<FakeShell>(completedWelcome);
        shell->registerForQml();
        engine = std::make_unique<QQmlEngine>();
        QQmlComponent rootComponent(engine.get(), rootUrl);
        // The caller owns what create returns. The cast gives null when loading failed or the root
        // is no item, and the assertion then prints the component's errors.
        root.reset(qobject_cast<QQuickItem*>(rootComponent.create()));
        ASSERT_TRUE(root) << rootComponent.errorString().toStdString();

        QQmlComponent probeComponent(engine.get());
        // These properties are bindings, not copies: they follow a later change of language or
        // theme, so a test can read them again without building a new probe.
        probeComponent.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import Vistaro.I18n
            Control {
                property string localeName: locale.name
                property bool dark: Material.theme === Material.Dark
                property color accent: Material.accent
                property string cancel: I18n.tr.text("common.cancel")
            }
        )",
                               QUrl());
        // Creation is split in two so that the probe has its parent before its bindings are first
        // evaluated. With a plain create it would start outside the root and take its first values
        // from the defaults.
        probe.reset(qobject_cast<QQuickItem*>(probeComponent.beginCreate(engine->rootContext())));
        ASSERT_TRUE(probe) << probeComponent.errorString().toStdString();
        // Sets the visual parent, from which the control inherits. Ownership stays with the
        // unique_ptr, so the probe has to be released before the root.
        probe->setParentItem(root.get());
        probeComponent.completeCreate();
    }

    // Goes from the users to the used: items, window, engine, and last the shell whose objects the
    // engine refers to. The language is global to the process and is put back for the next test.
    // The resets also hold when SetUp stopped early and some pointers are null.
    void TearDown() override {
        probe.reset();
        root.reset();
        view.reset();
        engine.reset();
        shell.reset();
        awaitTask(applyGivenLocale(AppLocale::en));
    }

    // Shows the root in a window of that width instead of the detached root.
    void showInWindow(int width) {
        // The probe goes first because it lies in the root. After this call both pointers are
        // null, so a test with a window cannot read the probe.
        probe.reset();
        root.reset();
        // The view borrows the fixture's engine and with it the registered models. A second call
        // in the same test replaces the window, which makes item pointers from the earlier one
        // invalid.
        view = std::make_unique<QQuickView>(engine.get(), nullptr);
        // The root takes the window's size, so resizing the view is what changes the layout.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, 800);
        view->setSource(rootUrl);
        ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Needs showInWindow first. It finds shown items only, so null means either hidden or not
    // made; tests that must tell these apart call findItem with false.
    QQuickItem* item(const QString& name) { return findItem(view->contentItem(), name); }

    // Presses a shown control the way a user's click reaches its handlers.
    void click(const QString& name) { ASSERT_TRUE(clickItem(item(name))) << name.toStdString(); }

    // Returned as a plain QObject so that tests read its values by property name, as QML does.
    QObject* homeShell() { return &shell->homeShell; }

    bool completedWelcome = true;
    // Declared in the order of dependence. Destruction runs the other way round, so even without
    // TearDown the items would go before the engine and the engine before the shell.
    std::unique_ptr<FakeShell> shell;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<QQuickItem> probe;
    std::unique_ptr<QQuickView> view;
};

class FirstStartTest : public RootViewTest {
protected:
    // Set in the constructor because SetUp, which builds the shell from it, runs afterwards.
    FirstStartTest() { completedWelcome = false; }
};

// The language changes under a root that is already loaded, so this checks live updates and not
// just the values at the start. English comes last and shows that the direction also turns back
// after Arabic.
TEST_F(RootViewTest, TheLanguageSetsDirectionLocaleAndTextsBelowTheRoot) {
    struct Case {
        AppLocale locale;
        bool mirrored;
        const char* localeName;
        QString cancel;
    };
    for (const Case& c : {Case{AppLocale::ar, true, "ar", QStringLiteral("إلغاء")},
                          Case{AppLocale::de, false, "de", QStringLiteral("Abbrechen")},
                          Case{AppLocale::en, false, "en", QStringLiteral("Cancel")}}) {
        awaitTask(applyGivenLocale(c.locale));
        const QString name = languageTag(c.locale);
        EXPECT_EQ(probe->property("mirrored").toBool(), c.mirrored) << name.toStdString();
        // Compares the beginning only, because a locale name can carry a territory after the
        // language, as in de_DE.
        EXPECT_TRUE(probe->property("localeName").toString().startsWith(QLatin1StringView(c.localeName)))
            << probe->property("localeName").toString().toStdString();
        EXPECT_EQ(probe->property("cancel").toString(), c.cancel) << name.toStdString();
    }
}

// The settings are changed directly and the probe is read without waiting: the new theme has to be
// in place when the setter returns. The change back to light shows that dark does not stick.
TEST_F(RootViewTest, TheThemeReachesTheControlsBelowTheRoot) {
    shell->settings.setThemeMode(ThemeMode::dark);
    shell->settings.setPrimaryColor(QColor(0x00, 0x96, 0x88));
    EXPECT_TRUE(probe->property("dark").toBool());
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor(0x00, 0x96, 0x88));

    shell->settings.setThemeMode(ThemeMode::light);
    EXPECT_FALSE(probe->property("dark").toBool());
}

TEST_F(RootViewTest, ARaisedErrorShowsInTheKitsSnackBarOverTheWindow) {
    // Only the root in the window hears the error: the fixture's root has no window to show it in.
    showInWindow(800);

    shell->errorSnack.show(QStringLiteral("Could not start the server"));
    QQuickItem* host = nullptr;
    // Looks at the direct children of the content item and no deeper, so the host has to lie at
    // the top level of the window.
    for (QQuickItem* child : view->contentItem()->childItems())
        if (child->objectName() == u"snackHost")
            host = child;
    ASSERT_NE(host, nullptr);
    // The bar is read through the host's current property, which has to hold the message that was
    // just raised.
    const auto* bar = host->property("current").value<QObject*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Could not start the server"));
    EXPECT_EQ(bar->property("icon").toString(), QStringLiteral("error"));
    EXPECT_TRUE(bar->property("showCloseIcon").toBool());
}

TEST_F(FirstStartTest, TheWelcomeTourCoversTheRunningShellUntilItIsEnded) {
    showInWindow(800);
    // The shell runs beneath from the first frame: it has already taken the window's width.
    ASSERT_NE(item(QStringLiteral("homePage")), nullptr);
    EXPECT_FALSE(homeShell()->property("narrow").toBool());
    // Searched with hidden items included and kept, since the gate itself outlasts the tour: its
    // active property is read again after the tour has been closed.
    QQuickItem* gate = findItem(view->contentItem(), QStringLiteral("welcomeGate"), false);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->opacity(), 1.0);

    click(QStringLiteral("welcomeClose"));
    // An absent preference counts as false, so the check passes only if closing the tour really
    // stored the value.
    EXPECT_TRUE(shell->persistence.preferences().getBool(PreferenceKeys::welcomeCompleted).value_or(false));
    // The tour fades away and is dropped, uncovering the shell.
    EXPECT_TRUE(waitUntil([&] { return !gate->property("active").toBool(); }));
    EXPECT_EQ(item(QStringLiteral("welcomeClose")), nullptr);
}

TEST_F(RootViewTest, TheWindowWidthPicksTheSidePanelOrTheBarsAtSevenHundred) {
    struct Case {
        int width;
        bool narrow;
    };
    showInWindow(800);
    // Starting from 800, each step crosses the limit, so each one switches the layout: 699 is
    // narrow, 700 already wide, 420 narrow again and 1200 wide.
    for (const Case c : {Case{699, true}, Case{700, false}, Case{420, true}, Case{1200, false}}) {
        view->resize(c.width, 800);
        // The new size reaches the root through window events, so the checks wait until the root
        // has it.
        ASSERT_TRUE(waitUntil([&] { return view->rootObject()->width() == c.width; }));
        SCOPED_TRACE(c.width);
        EXPECT_EQ(homeShell()->property("narrow").toBool(), c.narrow);
        EXPECT_EQ(item(QStringLiteral("sidePanel")) != nullptr, !c.narrow);
        EXPECT_EQ(item(QStringLiteral("appBar")) != nullptr, c.narrow);
        EXPECT_EQ(item(QStringLiteral("bottomBar")) != nullptr, c.narrow);
        // The Webcam tab's action button stands in both layouts.
        EXPECT_NE(item(QStringLiteral("tabAction")), nullptr);
    }
}

TEST_F(RootViewTest, TheFirstFrameMakesOnlyTheLayoutItShowsAndTheOtherWhenFirstWanted) {
    struct Case {
        int width;
        const char* made;
        const char* notMade;
    };
    // Each case opens a new window, because a layout once made is kept and would spoil the next
    // case. The search includes hidden items: null here means never made, not merely out of sight.
    for (const Case c : {Case{800, "sidePanel", "appBar"}, Case{800, "sidePanel", "bottomBar"},
                         Case{699, "appBar", "sidePanel"}, Case{699, "bottomBar", "sidePanel"}}) {
        SCOPED_TRACE(c.width);
        showInWindow(c.width);
        EXPECT_NE(findItem(view->contentItem(), QString::fromLatin1(c.made), false), nullptr) << c.made;
        EXPECT_EQ(findItem(view->contentItem(), QString::fromLatin1(c.notMade), false), nullptr) << c.notMade;
    }
    // The drawer's list is made when the drawer first opens, beside the bars of the narrow layout.
    showInWindow(699);
    // At 699 the drawer belongs to the layout but has not been opened, so even a hidden entry must
    // be absent.
    EXPECT_EQ(findItem(view->contentItem(), QStringLiteral("navigation_0"), false), nullptr);
    click(QStringLiteral("menuButton"));
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("navigation_0")) != nullptr; }));
    // Widened, the side panel is made and shown, the bars are kept hidden.
    view->resize(800, 800);
    // The shown search finds the side panel and not the bar, while the search with hidden items
    // still finds the bar.
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("sidePanel")) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("appBar")), nullptr);
    EXPECT_NE(findItem(view->contentItem(), QStringLiteral("appBar"), false), nullptr);
}

// The Webcam tab's filter menu, hidden section and pull spinner are not made for the first frame; each
// is made the first time it is wanted.
TEST_F(RootViewTest, TheWebcamTabMakesItsHiddenPartsWhenFirstWanted) {
    struct Case {
        const char* trigger;
        const char* made;
    };
    showInWindow(800);
    // Searches the tree of QObjects instead of the visual items, because a menu is a popup and no
    // item, so findItem would pass over it.
    const auto made = [&](const char* name) {
        return view->contentItem()->findChild<QObject*>(QString::fromLatin1(name)) != nullptr;
    };
    EXPECT_FALSE(made("refreshSpinner"));
    for (const Case c :
         {Case{"filterButton", "filterMenu"}, Case{"showMoreToggle", "hiddenThisDeviceCard"}}) {
        SCOPED_TRACE(c.made);
        // Checked just before the click, so the part cannot have come from an earlier step of the
        // test.
        EXPECT_FALSE(made(c.made));
        click(QString::fromLatin1(c.trigger));
        EXPECT_TRUE(waitUntil([&] { return made(c.made); }));
    }
}

TEST_F(RootViewTest, ATabPageIsMadeWhenFirstShownAndKeptWhileAnotherTabShows) {
    showInWindow(800);
    // Finds a page whether it is shown or not, which separates a page that is hidden from one that
    // was never made.
    const auto anywhere = [&](const char* name) {
        return findItem(view->contentItem(), QString::fromLatin1(name), false);
    };
    EXPECT_NE(anywhere("webcamList"), nullptr);
    EXPECT_EQ(anywhere("settingsList"), nullptr);

    click(QStringLiteral("navigation_3"));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("settingsList")) != nullptr; }));
    // A QPointer turns null when its object is destroyed. If the page were thrown away and made
    // again, the last comparison would set null against a new item and fail.
    const QPointer<QQuickItem> settings = item(QStringLiteral("settingsList"));
    click(QStringLiteral("navigation_0"));
    ASSERT_TRUE(waitUntil([&] { return homeShell()->property("tab").toInt() == int(HomeTab::webcam); }));
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("webcamList")) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("settingsList")), nullptr);
    EXPECT_EQ(anywhere("settingsList"), settings.data());
}

TEST_F(RootViewTest, NarrowingTheWindowOnSettingsFallsBackToWebcamWithAQuickScan) {
    showInWindow(800);
    click(QStringLiteral("navigation_3"));
    ASSERT_EQ(homeShell()->property("tab").toInt(), int(HomeTab::settings));
    // Drops the calls from loading and from the tab change, so the comparison below sees just what
    // the narrowing caused: one quick scan and nothing else.
    shell->services.calls.clear();

    view->resize(699, 800);
    EXPECT_TRUE(waitUntil([&] { return homeShell()->property("tab").toInt() == int(HomeTab::webcam); }));
    EXPECT_EQ(shell->services.calls, QStringList{QStringLiteral("quickScan")});
    EXPECT_NE(item(QStringLiteral("bottomBar")), nullptr);
}

// This computer's card opens its live screen also from the hidden section, where the filter put it.
TEST_F(RootViewTest, ThisComputersHiddenCardOpensTheLocalLiveScreen) {
    // Hidden before the window opens, so the card is absent from the main list and has to be
    // uncovered with the toggle.
    shell->settings.setHideDeviceTypes({DeviceType::thisDevice});
    showInWindow(800);
    click(QStringLiteral("showMoreToggle"));
    QQuickItem* card = nullptr;
    // The condition also stores the item it finds, so card is valid as soon as the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (card = item(QStringLiteral("hiddenThisDeviceCard"))) != nullptr; }));
    QQuickItem* pages = item(QStringLiteral("shellPages"));
    clickItem(card);
    // The model is busy directly after the click, while the new page may still be on its way.
    // Depth 2 is the live screen on top of the shell.
    EXPECT_TRUE(shell->webcamTab.busy());
    EXPECT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
}

// Between lists that hold cards the placeholder fades in and out; from an empty list it switches at
// once.
TEST_F(RootViewTest, ThePlaceholderFadesBetweenListsThatHoldCards) {
    showInWindow(800);
    QQuickItem* slot = item(QStringLiteral("devicePlaceholderSlot"));
    ASSERT_EQ(slot, nullptr) << "hidden while this computer's card is listed";
    // The same name is looked up again with hidden items included: the slot exists, it is just not
    // shown.
    slot = findItem(view->contentItem(), QStringLiteral("devicePlaceholderSlot"), false);
    ASSERT_NE(slot, nullptr);
    const auto reveal = [&] { return slot->property("reveal").toDouble(); };

    shell->services.setNearby({}, true);
    // Read without waiting: a value below 1 directly after the change shows that the placeholder
    // did not jump to its end state.
    EXPECT_LT(reveal(), 1.0) << "a scan beside a listed card fades the placeholder in";
    EXPECT_TRUE(waitUntil([&] { return reveal() == 1.0; }));
    // It grew from the top to its full height.
    EXPECT_TRUE(waitUntil([&] { return std::abs(slot->height() - 88.0) < 0.5; })) << slot->height();

    // With this computer's card hidden and no device nearby, the list holds no card. The
    // placeholder must then be fully there at once, so no wait is used in the following checks.
    shell->settings.setHideDeviceTypes({DeviceType::thisDevice});
    shell->services.setNearby({});
    EXPECT_EQ(reveal(), 1.0);
    shell->settings.setHideDeviceTypes({});
    EXPECT_EQ(reveal(), 0.0) << "leaving an empty list it goes at once";
}

// The list is pulled down past its top: the spinner shows and stays after the list has sprung back,
// until the scan the pull started has ended.
TEST_F(RootViewTest, ThePullToRefreshSpinnerStaysUntilTheScanEnds) {
    // Keeps the scan from ending by itself, so the test decides with release when it is over.
    shell->services.holdScan = true;
    showInWindow(800);
    QQuickItem* list = item(QStringLiteral("webcamList"));
    ASSERT_NE(list, nullptr);
    // The mouse functions take window coordinates, so the point is mapped from the list: the
    // middle of its width, 100 below its top.
    const QPoint start = list->mapToScene(QPointF(list->width() / 2, 100)).toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    // Twenty steps of 15 make a pull of 300, and the release follows at the same point. Moving in
    // small timed steps lets the list see a drag instead of a single jump.
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(view.get(), start + QPoint(0, step * 15), 16);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(0, 300), 16);
    ASSERT_TRUE(
        waitUntil([&] { return shell->services.calls.contains(QStringLiteral("triggerSmartScan")); }));
    // The position 0 means that the list is back at its top. The spinner is looked up after that,
    // so it is the running scan that keeps it visible.
    EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toDouble() == 0.0; }));
    QQuickItem* spinner = item(QStringLiteral("refreshSpinner"));
    ASSERT_NE(spinner, nullptr) << "still shown after the list sprang back";
    EXPECT_GE(spinner->y(), 0.0);
    shell->services.release();
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("refreshSpinner")) == nullptr; }));
}

// The list of the Webcam tab is a column of at most 500 in a wide window or a tab of 500 or more, else
// it spans the tab with small margins.
TEST_F(RootViewTest, TheWebcamListIsAColumnOfAtMostFiveHundred) {
    struct Case {
        int window;
        double column;
    };
    // At 800 the column reaches its limit of 500. At 710 the side panel leaves a tab too small for
    // that and the card gets 490. At 699 there is no panel and 500 fits again, and 450 leaves 426,
    // the window less 24 of margins.
    for (const Case& each : {Case{800, 500}, Case{710, 490}, Case{699, 500}, Case{450, 426}}) {
        showInWindow(each.window);
        QQuickItem* card = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (card = item(QStringLiteral("thisDeviceCard"))) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return std::abs(card->width() - each.column) < 0.5; }))
            << each.window << ": " << card->width();
    }
}

// The first type is already stored while the menu is still open, so a tick takes effect by itself
// and not when the menu closes. The final value covers both ticks, so the second did not replace
// the first.
TEST_F(RootViewTest, TheFilterMenuStaysOpenWhileTypesAreTicked) {
    showInWindow(800);
    click(QStringLiteral("filterButton"));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("filter_mac")) != nullptr; }));
    click(QStringLiteral("filter_mac"));
    EXPECT_TRUE(waitUntil([&] { return shell->settings.state().hidesDeviceType(DeviceType::mac); }));
    // Still open: the next type is ticked in the same go.
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("filter_windows")) != nullptr; }));
    click(QStringLiteral("filter_windows"));
    EXPECT_TRUE(waitUntil([&] { return shell->settings.state().hidesDeviceType(DeviceType::windows); }));
    EXPECT_EQ(shell->settings.state().hideDeviceTypes, 12);
}

TEST_F(RootViewTest, AboutFromTheDrawerIsAPageOverTheShellThatEscapeLeaves) {
    showInWindow(699);
    QQuickItem* pages = item(QStringLiteral("shellPages"));
    ASSERT_NE(pages, nullptr);
    click(QStringLiteral("menuButton"));
    QQuickItem* drawer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (drawer = item(QStringLiteral("navigation_4"))) != nullptr; }));
    clickItem(drawer);

    // The page is pushed within the click, so the depth is read at once. The drawer needs time to
    // close and is awaited further down.
    EXPECT_EQ(pages->property("depth").toInt(), 2);
    // The tab stays; About is a page of its own in the narrow layout.
    EXPECT_EQ(homeShell()->property("tab").toInt(), 0);
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("aboutBack")) != nullptr; }));

    // The drawer has to be gone before the key is sent, or Escape could close the drawer instead
    // of leaving the page.
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("navigationDrawer")) == nullptr; }));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 1; }));
    // On the shell itself Escape does nothing.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(pages->property("depth").toInt(), 1);
}

TEST_F(RootViewTest, TheAddressDialogNamesABadAddressAndAFailedLookUp) {
    showInWindow(800);
    shell->homeShell.selectHomeTab(int(HomeTab::devices));
    click(QStringLiteral("tabAction"));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("lookUpIpAddress")) != nullptr; }));
    click(QStringLiteral("lookUpIpAddress"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = item(QStringLiteral("addressField"))) != nullptr; }));

    struct Case {
        QString typed;
        QString message;
        QString lookUp;
    };
    // The first two inputs are refused without a look-up: 300 is too large for a part of an
    // address and 70000 is above the highest port, 65535. The third is well formed, so the fake
    // service is asked, and its failure gives the message.
    for (const Case& c :
         {Case{QStringLiteral("300.1.1.1"), text(TextKey::addByIpInvalidAddress), QString()},
          Case{QStringLiteral("192.168.0.20:70000"), text(TextKey::addByIpInvalidPort), QString()},
          Case{QStringLiteral("192.168.0.20:50000"), text(TextKey::liveFailedToConnect),
               QStringLiteral("fetchDeviceInfo 192.168.0.20 50000")}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case compares the whole list of calls, so the calls of the case before have to go
        // first.
        shell->services.calls.clear();
        field->setProperty("text", c.typed);
        click(QStringLiteral("submitAddress"));
        QQuickItem* error = nullptr;
        // Waits for the text and not just for the item, since the message of the previous case may
        // still be showing. The pointer is kept outside the condition so that a failure can print
        // the last text.
        ASSERT_TRUE(waitUntil([&] {
            error = item(QStringLiteral("addressError"));
            return error && error->property("text").toString() == c.message;
        })) << (error ? error->property("text").toString().toStdString() : std::string("no message"));
        EXPECT_EQ(shell->services.calls.join(u','), c.lookUp);
        // The dialog stays for another try, its field and button usable again.
        EXPECT_TRUE(field->isEnabled());
        EXPECT_TRUE(item(QStringLiteral("submitAddress"))->isEnabled());
    }
}

TEST_F(RootViewTest, RenamingThroughThePromptRestartsTheServerWithTheTrimmedName) {
    showInWindow(800);
    shell->homeShell.selectHomeTab(int(HomeTab::devices));
    click(QStringLiteral("editName"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = item(QStringLiteral("promptField"))) != nullptr; }));
    // The prompt opens with the current name, so a user edits it and does not start from nothing.
    EXPECT_EQ(field->property("text").toString(), shell->settings.state().deviceName);

    field->setProperty("text", QStringLiteral("  Attic  "));
    click(QStringLiteral("promptOk"));
    EXPECT_TRUE(waitUntil([&] { return shell->settings.state().deviceName == u"Attic"; }));
    // The expected call is built with the port from the settings: renaming changes the name the
    // server is started with and leaves the port alone.
    EXPECT_TRUE(shell->services.calls.contains(
        QStringLiteral("restartServerWith Attic %1").arg(shell->settings.state().port)));
}

TEST_F(RootViewTest, DeletingAPairedDeviceAsksFirst) {
    shell->addSampleDevices();
    showInWindow(800);
    shell->homeShell.selectHomeTab(int(HomeTab::devices));
    ASSERT_EQ(shell->favorites.state().size(), 3);

    struct Case {
        QString answer;
        qsizetype left;
    };
    // Cancelling comes first and must leave all three devices, so the confirmed deletion then
    // starts from the full list and leaves two.
    for (const Case& c :
         {Case{QStringLiteral("cancelButton"), 3}, Case{QStringLiteral("confirmButton"), 2}}) {
        SCOPED_TRACE(c.answer.toStdString());
        click(QStringLiteral("deleteDevice"));
        ASSERT_TRUE(waitUntil([&] { return item(c.answer) != nullptr; }));
        click(c.answer);
        EXPECT_TRUE(waitUntil([&] { return shell->favorites.state().size() == c.left; }));
        // The dialog has to be gone before the next round clicks the delete button beneath it.
        ASSERT_TRUE(waitUntil([&] { return item(c.answer) == nullptr; }));
    }
    // Counted over both rounds: one clean-up in total means that the cancelled question caused
    // none.
    EXPECT_EQ(shell->services.calls.filter(QStringLiteral("cleanupUnpairedDevice")).size(), 1);
}

TEST_F(RootViewTest, TheDevicesTabListsPairedDevicesAddedBeforeOrAfterItsPageIsMade) {
    struct Case {
        const char* name;
        bool pairedFirst;
    };
    for (const Case c :
         {Case{"page made after the pairing", true}, Case{"page made before the pairing", false}}) {
        SCOPED_TRACE(c.name);
        // Each case needs its own shell and page, so the fixture is taken down and built again by
        // hand, including once for the first case.
        TearDown();
        SetUp();
        if (c.pairedFirst)
            shell->addSampleDevices();
        showInWindow(800);
        shell->homeShell.selectHomeTab(int(HomeTab::devices));
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("thisDeviceHeader")) != nullptr; }));
        if (!c.pairedFirst)
            shell->addSampleDevices();
        for (const int index : {0, 1}) {
            const QString name = QStringLiteral("pairedDevice_%1").arg(index);
            QQuickItem* row = nullptr;
            // A row must also have a height: an item that exists but was never laid out would not
            // be visible to a user.
            EXPECT_TRUE(waitUntil([&] { return (row = item(name)) != nullptr && row->height() > 0; }))
                << name.toStdString();
        }
        EXPECT_EQ(item(QStringLiteral("noPairedDevices")), nullptr);
    }
}

TEST_F(RootViewTest, TheQuickOptionsSwitchesStoreAtOnce) {
    showInWindow(800);
    const bool limit = shell->settings.state().limitPreviewTo720p;
    click(QStringLiteral("tabAction"));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("limitPreviewTo720p")) != nullptr; }));
    click(QStringLiteral("limitPreviewTo720p"));
    // Read straight after the click, without a wait and with the options still open: there is no
    // separate step that saves.
    EXPECT_EQ(shell->settings.state().limitPreviewTo720p, !limit);
    EXPECT_EQ(
        findItem(item(QStringLiteral("limitPreviewTo720p")), QStringLiteral("switch"))->property("checked"),
        !limit);
}

// Escape on a remote live screen is the close button: while a session runs it asks first, and only
// a confirmed end stops the session and leaves the screen.
TEST_F(RootViewTest, EscapeOnARemoteLiveScreenAsksBeforeItEndsTheSession) {
    shell->addSampleDevices();
    Device office;
    // The device is taken from the nearby list by its alias, so its fingerprint is the one the
    // Webcam tab knows.
    for (const Device& device : shell->services.nearby().devices)
        if (device.alias == u"Office-PC")
            office = device;
    // Set before the screen opens, so the live screen finds a session that is already running and
    // Escape has something to ask about.
    shell->liveServices.state.outgoing = outgoingSession(office);
    showInWindow(800);
    QQuickItem* pages = item(QStringLiteral("shellPages"));
    ASSERT_NE(pages, nullptr);
    // Opening the device leads to the live screen over the connection that FakeShell makes between
    // the Webcam tab and the remote live model.
    shell->webcamTab.openDevice(office.fingerprint);
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("recordButton")) != nullptr; }));

    struct Case {
        const char* answer;
        int depth;
    };
    // Cancelling comes first because it keeps the screen, at depth 2, for the second question.
    // Confirming then returns to the shell at depth 1.
    for (const Case c : {Case{"cancelButton", 2}, Case{"confirmButton", 1}}) {
        SCOPED_TRACE(c.answer);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return item(QString::fromLatin1(c.answer)) != nullptr; }));
        // Still on the live screen while the question stands, the session untouched.
        EXPECT_EQ(pages->property("depth").toInt(), 2);
        // Also checked in the second round, so neither the first question nor its cancelled answer
        // has stopped the session.
        EXPECT_FALSE(shell->liveServices.calls.contains(QStringLiteral("stop s1")));
        click(QString::fromLatin1(c.answer));
        EXPECT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == c.depth; }));
    }
    // The full list is compared, so the confirmed end stops the session exactly once and stops no
    // other.
    EXPECT_EQ(shell->liveServices.calls.filter(QStringLiteral("stop ")),
              QStringList{QStringLiteral("stop s1")});
}

} // namespace
