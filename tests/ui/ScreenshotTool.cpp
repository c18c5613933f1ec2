// Renders every screen and dialog of the program into PNG files, so that anyone can look at them
// without clicking through the program: each screen is reached as a user reaches it (clicks on the
// controls by their names) in a window of the chosen width, language and brightness.
//
//   ui_ScreenshotTool --out DIR [--language TAG] [--width W] [--height H] [--theme light|dark]
//                     [--only NAME,...]
//   ui_ScreenshotTool --check-fit [--language TAG,...] [--width W] [--only NAME,...] [--part K/N]
//   ui_ScreenshotTool --check-names [--language TAG,...] [--width W] [--only NAME,...] [--part K/N]
//
// With --check-fit it saves nothing: it looks at every text on every screen, in each language given,
// and fails, listing them, when a text is cut off, runs past its box or past the window's edge
// (tests/ui/fit), apart from the cuts that are the design (FitExceptions.cpp). CTest runs it for every
// language at the narrowest width, the screens shared out among several programs (--part). With
// --check-names it fails on every control without a name for screen readers and every icon that the
// icon font does not draw (ControlNames.h).
//
// The view models are the real ones over fake network services, with two computers and a phone
// nearby, so the screens show the same devices on every run. scripts/screenshots runs it under Xvfb
// for a set of languages, widths and brightnesses.

#include "core/PreferenceKeys.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/FakeShell.h"
#include "ui/QuickItems.h"
#include "ui/fit/ControlNames.h"
#include "ui/fit/FitExceptions.h"
#include "ui/fit/TextFit.h"
#include "ui/records/RecordThumbnailProvider.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QUrl rootUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml"));

// The time given to a screen's transitions (dialogs, sheets, pages, scrolling) before it is taken.
constexpr int settleMs = 900;

struct Options {
    QString out;
    AppLocale locale = AppLocale::en;
    // With --check-fit: every language to look at, each screen made once and shown in each in turn.
    QList<AppLocale> fitLocales;
    int width = 700;
    int height = 800;
    ThemeMode theme = ThemeMode::light;
    QStringList only;
    // With --part K/N: only the K-th of every N screens (K from 1), so that N programs share them.
    int part = 1;
    int parts = 1;
    bool checkFit = false;
    bool checkNames = false;

    bool checking() const { return checkFit || checkNames; }
};

// One program in one window, driven by the names of its controls.
class Screen {
public:
    Screen(const Options& options, bool completedWelcome, bool withDevices)
        : shell(completedWelcome)
        , options_(options) {
        if (withDevices) {
            shell.addSampleDevices();
            shell.addSampleRecords();
        }
        shell.settings.setThemeMode(options.theme);
        shell.registerForQml();
        engine_.addImageProvider(QLatin1String(RecordThumbnailProvider::providerId),
                                 new RecordThumbnailProvider(shell.records.folder()));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        view_.resize(options.width, options.height);
        view_.setSource(rootUrl);
        for (const QQmlError& error : view_.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        view_.show();
        if (!QTest::qWaitForWindowExposed(&view_))
            std::fprintf(stderr, "The window was not shown\n");
        settle();
    }
    // A pairing held open for its screen ends before the shell goes.
    ~Screen() {
        shell.services.release();
        settle(100);
    }

    bool narrow() const { return options_.width < HomeShellModel::breakpoint; }

    QQuickItem* item(const QString& name) { return findItem(view_.contentItem(), name); }

    // Clicks the shown control of that name once it is there; false when it never showed.
    bool click(const QString& name) {
        QQuickItem* control = nullptr;
        if (!waitUntil([&] { return (control = item(name)) != nullptr; })) {
            std::fprintf(stderr, "No control named %s\n", qPrintable(name));
            return false;
        }
        // A click turns a checkable button (a tab, a chip) before its handlers run, as the control
        // itself does; a checked button of an exclusive group stays checked.
        if (control->property("checkable").toBool() &&
            !(control->property("checked").toBool() && control->property("autoExclusive").toBool()))
            control->setProperty("checked", !control->property("checked").toBool());
        clickItem(control);
        settle();
        return true;
    }

    bool type(const QString& name, const QString& text) {
        QQuickItem* field = nullptr;
        if (!waitUntil([&] { return (field = item(name)) != nullptr; }))
            return false;
        field->setProperty("text", text);
        return true;
    }

    // Shows a tab as a user picks it: the side panel in a wide window; the bottom bar, or the drawer
    // for Settings and About, in a narrow one.
    bool openTab(int index) {
        if (!narrow())
            return click(QStringLiteral("navigation_%1").arg(index));
        if (index < 3)
            return click(QStringLiteral("bottom_%1").arg(index));
        if (!click(QStringLiteral("menuButton")) || !click(QStringLiteral("navigation_%1").arg(index)))
            return false;
        // The drawer slides away before the page is taken.
        // The drawer is a popup, not an item: it is found among the page's objects.
        const QObject* drawer = view_.rootObject()->findChild<QObject*>(QStringLiteral("navigationDrawer"));
        const bool closed =
            drawer && waitUntil([&] { return !drawer->property("visible").toBool(); }, 10'000);
        settle();
        return closed;
    }

    // Waits for the transitions to run, then for every page stack to stand still (a loaded machine
    // draws them slower than their nominal time).
    void settle(int ms = settleMs) {
        QTest::qWait(ms);
        const auto moving = [](const auto& self, const QQuickItem* item) -> bool {
            if (item->inherits("QQuickStackView") && item->property("busy").toBool())
                return true;
            const QList<QQuickItem*> children = item->childItems();
            return std::any_of(children.begin(), children.end(),
                               [&](const QQuickItem* child) { return self(self, child); });
        };
        if (!waitUntil([&] { return !moving(moving, view_.contentItem()); }, 10'000))
            std::fprintf(stderr, "A page was still moving\n");
    }

    // Pictures decode off the screen's thread (record thumbnails): a screen is taken once none is
    // still loading.
    void awaitPictures() {
        const auto loading = [](const auto& self, const QQuickItem* item) -> bool {
            // Image.Loading
            if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2)
                return true;
            const QList<QQuickItem*> children = item->childItems();
            return std::any_of(children.begin(), children.end(),
                               [&](const QQuickItem* child) { return self(self, child); });
        };
        if (!loading(loading, view_.contentItem()))
            return;
        if (!waitUntil([&] { return !loading(loading, view_.contentItem()); }, 20'000))
            std::fprintf(stderr, "Pictures were still loading\n");
        // They fade in.
        settle(600);
    }

    bool save(const QString& name) {
        const QString file = QDir(options_.out)
                                 .filePath(QStringLiteral("%1_%2_%3_%4.png")
                                               .arg(name, languageTag(options_.locale))
                                               .arg(options_.width)
                                               .arg(enumName(options_.theme)));
        if (!view_.grabWindow().save(file)) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    }

    // Every text of the shown screen that does not fit, written to stderr; false when there was one.
    bool checkFit(const QString& name, AppLocale locale) {
        int count = 0;
        for (const TextFitProblem& problem : findUnfittingTexts(view_.contentItem())) {
            if (isAcceptedCut(name, problem))
                continue;
            std::fprintf(stderr, "%s [%s]: %s\n", qPrintable(name), qPrintable(languageTag(locale)),
                         qPrintable(problem.describe()));
            ++count;
        }
        return count == 0;
    }

    // Every control of the shown screen without a name and every icon not drawn, written to stderr;
    // false when there was one.
    bool checkNames(const QString& name, AppLocale locale) {
        const QStringList problems =
            findUnnamedControlsAndBrokenIcons(view_.contentItem(), QStringLiteral("Material Icons"));
        for (const QString& problem : problems)
            std::fprintf(stderr, "%s [%s]: %s\n", qPrintable(name), qPrintable(languageTag(locale)),
                         qPrintable(problem));
        return problems.isEmpty();
    }

    FakeShell shell;

private:
    const Options& options_;
    QQmlEngine engine_;
    QQuickView view_{&engine_, nullptr};
};

struct Shot {
    const char* name;
    bool completedWelcome;
    bool withDevices;
    bool narrowOnly;
    // Reaches the screen; false when a step failed.
    std::function<bool(Screen&)> reach;
};

// The fingerprints of the sample devices (FakeShell::addSampleDevices): their letter repeated.
QString fingerprintOf(QChar letter) {
    return QString(letter).repeated(40);
}

// Opens the live screen of the paired computer Office-PC, in whatever state its session stands.
bool openOfficeLive(Screen& s) {
    if (!s.openTab(0))
        return false;
    s.shell.webcamTab.openDevice(fingerprintOf(u'b'));
    s.settle(1500);
    return s.item(QStringLiteral("shellPages")) != nullptr;
}

Device officeDevice(Screen& s) {
    for (const Device& device : s.shell.services.nearby().devices)
        if (device.fingerprint == fingerprintOf(u'b'))
            return device;
    return {};
}

bool openSettingsRow(Screen& s, const char* row) {
    return s.openTab(3) && s.click(QString::fromLatin1(row));
}

bool openNetworkInfo(Screen& s) {
    return openSettingsRow(s, "networkLogRow") && s.click(QStringLiteral("infoTab"));
}

// Office-PC asks to pair; the request page shows over the Webcam tab.
bool openPairingRequest(Screen& s) {
    FavoriteDevice asking = pairedDevice(officeDevice(s));
    asking.pairId.reset();
    s.shell.pairingScreen.openRequestPage(std::make_shared<PairingRequest>(asking, std::chrono::minutes(5)));
    return s.openTab(0);
}

const std::vector<Shot>& shots() {
    static const std::vector<Shot> all{
        {"welcome", false, true, false, [](Screen&) { return true; }},
        {"welcome-last", false, true, false,
         [](Screen& s) {
             return s.click(QStringLiteral("welcome_next_page")) &&
                    s.click(QStringLiteral("welcome_next_page"));
         }},
        {"webcam", true, true, false, [](Screen& s) { return s.openTab(0); }},
        {"webcam-empty", true, false, false, [](Screen& s) { return s.openTab(0); }},
        {"webcam-filter", true, true, false,
         [](Screen& s) { return s.openTab(0) && s.click(QStringLiteral("filterButton")); }},
        {"webcam-hidden", true, true, false,
         [](Screen& s) {
             s.shell.settings.setHideUnpaired(true);
             return s.openTab(0) && s.click(QStringLiteral("showMoreToggle")) && (s.settle(1200), true);
         }},
        {"webcam-session", true, true, false,
         [](Screen& s) {
             s.shell.services.incoming = DeviceServices::IncomingSession{QStringLiteral("Office-PC"), true};
             Q_EMIT s.shell.services.changed();
             return s.openTab(0);
         }},
        {"quick-options", true, true, false,
         [](Screen& s) { return s.openTab(0) && s.click(QStringLiteral("tabAction")); }},
        {"devices", true, true, false, [](Screen& s) { return s.openTab(2); }},
        {"devices-empty", true, false, false, [](Screen& s) { return s.openTab(2); }},
        {"rename", true, true, false,
         [](Screen& s) { return s.openTab(2) && s.click(QStringLiteral("editName")); }},
        {"edit-device", true, true, false,
         [](Screen& s) { return s.openTab(2) && s.click(QStringLiteral("pairedDevice_0")); }},
        {"delete-device", true, true, false,
         [](Screen& s) { return s.openTab(2) && s.click(QStringLiteral("deleteDevice")); }},
        {"add-device", true, true, false,
         [](Screen& s) { return s.openTab(2) && s.click(QStringLiteral("tabAction")); }},
        {"add-by-ip", true, true, false,
         [](Screen& s) {
             return s.openTab(2) && s.click(QStringLiteral("tabAction")) &&
                    s.click(QStringLiteral("lookUpIpAddress"));
         }},
        {"add-by-ip-error", true, true, false,
         [](Screen& s) {
             return s.openTab(2) && s.click(QStringLiteral("tabAction")) &&
                    s.click(QStringLiteral("lookUpIpAddress")) &&
                    s.type(QStringLiteral("addressField"), QStringLiteral("192.168.1.300")) &&
                    s.click(QStringLiteral("submitAddress"));
         }},
        {"about", true, true, false, [](Screen& s) { return s.openTab(4); }},
        {"licences", true, true, false,
         [](Screen& s) { return s.openTab(4) && s.click(QStringLiteral("licencesButton")); }},
        {"drawer", true, true, true, [](Screen& s) { return s.click(QStringLiteral("menuButton")); }},
        {"server-error", true, true, false,
         [](Screen& s) {
             s.shell.services.running = false;
             s.shell.homeShell.markStartupDone();
             return s.openTab(0);
         }},
        {"identity-renewed", true, true, false,
         [](Screen& s) {
             if (!s.openTab(0))
                 return false;
             s.shell.errorSnack.show(text(TextKey::errorIdentityRenewed));
             s.settle();
             return true;
         }},
        {"restart-server", true, true, false,
         [](Screen& s) {
             s.shell.services.running = false;
             s.shell.homeShell.markStartupDone();
             return s.openTab(0) && s.click(s.narrow() ? QStringLiteral("serverErrorButton")
                                                       : QStringLiteral("restartEntry"));
         }},
        {"records", true, true, false, [](Screen& s) { return s.openTab(1); }},
        {"records-list", true, true, false,
         [](Screen& s) {
             s.shell.settings.setGridView(false);
             return s.openTab(1);
         }},
        {"records-empty", true, false, false, [](Screen& s) { return s.openTab(1); }},
        {"records-selection", true, true, false,
         [](Screen& s) {
             if (!s.openTab(1))
                 return false;
             s.shell.recordsTab.enterSelectionMode(QStringLiteral("%1").arg(1, 32, 16, QLatin1Char('0')));
             s.settle();
             return true;
         }},
        {"settings", true, true, false, [](Screen& s) { return s.openTab(3); }},
        {"settings-device-name", true, true, false,
         [](Screen& s) { return openSettingsRow(s, "deviceNameRow"); }},
        {"settings-network", true, true, false, [](Screen& s) { return openSettingsRow(s, "portRow"); }},
        // The same dialog with its fields emptied, so that each shows its hint.
        {"settings-network-hints", true, true, false,
         [](Screen& s) {
             const bool emptied = openSettingsRow(s, "portRow") && s.type(QStringLiteral("portField"), {}) &&
                                  s.type(QStringLiteral("groupField"), {}) &&
                                  s.type(QStringLiteral("rangeField"), {});
             s.settle();
             return emptied;
         }},
        {"settings-language", true, true, false, [](Screen& s) { return openSettingsRow(s, "languageRow"); }},
        {"settings-theme", true, true, false, [](Screen& s) { return openSettingsRow(s, "themeRow"); }},
        {"settings-accent", true, true, false, [](Screen& s) { return openSettingsRow(s, "accentRow"); }},
        {"settings-accent-shades", true, true, false,
         [](Screen& s) { return openSettingsRow(s, "accentRow") && s.click(QStringLiteral("swatch_21")); }},
        {"settings-accent-custom", true, true, false,
         [](Screen& s) { return openSettingsRow(s, "accentRow") && s.click(QStringLiteral("customTab")); }},
        {"network-log", true, true, false, [](Screen& s) { return openSettingsRow(s, "networkLogRow"); }},
        {"network-info", true, true, false, openNetworkInfo},
        {"reset", true, true, false,
         [](Screen& s) { return openNetworkInfo(s) && s.click(QStringLiteral("resetButton")); }},
        {"live-connecting", true, true, false,
         [](Screen& s) {
             s.shell.liveServices.state.outgoing =
                 outgoingSession(officeDevice(s), WebcamSessionPhase::connecting);
             return openOfficeLive(s);
         }},
        {"live", true, true, false,
         [](Screen& s) {
             s.shell.liveServices.state.outgoing = outgoingSession(officeDevice(s));
             return openOfficeLive(s);
         }},
        {"live-reconnecting", true, true, false,
         [](Screen& s) {
             s.shell.liveServices.state.outgoing =
                 outgoingSession(officeDevice(s), WebcamSessionPhase::reconnecting);
             return openOfficeLive(s);
         }},
        {"live-busy", true, true, false,
         [](Screen& s) {
             // Another computer holds the webcam.
             OutgoingWebcamSession other = outgoingSession(officeDevice(s));
             other.host.fingerprint = fingerprintOf(u'a');
             s.shell.liveServices.state.outgoing = other;
             return openOfficeLive(s);
         }},
        {"live-local", true, true, false,
         [](Screen& s) {
             s.shell.liveServices.state.local = readyLocalSession();
             if (!s.openTab(0))
                 return false;
             s.shell.webcamTab.openThisDevice();
             s.settle(1500);
             return true;
         }},
        {"pairing-confirm", true, true, false,
         [](Screen& s) {
             if (!s.openTab(0))
                 return false;
             Q_EMIT s.shell.pairingScreen.confirmationRequested(1, QStringLiteral("Studio Mac"));
             s.settle();
             return true;
         }},
        {"pairing-waiting", true, true, false,
         [](Screen& s) {
             // Studio Mac is no longer paired: a tap asks it, and its card waits for the answer.
             s.shell.favorites.remove(fingerprintOf(u'a'));
             if (!s.openTab(0))
                 return false;
             s.shell.services.holdPair = true;
             s.shell.webcamTab.openDevice(fingerprintOf(u'a'));
             s.shell.pairingScreen.showInfo(
                 text(TextKey::noticePairingRequestSent, QStringLiteral("Studio Mac")));
             s.settle();
             return true;
         }},
        {"paired", true, true, false,
         [](Screen& s) {
             if (!s.openTab(0))
                 return false;
             s.shell.pairingScreen.showInfo(text(TextKey::noticePairedWith, QStringLiteral("Studio Mac")));
             s.settle();
             return true;
         }},
        {"pairing-request", true, true, false, openPairingRequest},
        {"pairing-advanced", true, true, false,
         [](Screen& s) { return openPairingRequest(s) && s.click(QStringLiteral("advancedButton")); }},
    };
    return all;
}

std::optional<Options> parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the program's screens into PNG files."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("The folder of the files."), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("language"),
         QStringLiteral("A language tag (en, ar, zh-Hans, ...); with --check-fit, several joined "
                        "by commas."),
         QStringLiteral("tag"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("The window's width."), QStringLiteral("px"),
                      QStringLiteral("700")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("The window's height."), QStringLiteral("px"),
                      QStringLiteral("800")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"),
                      QStringLiteral("light")});
    parser.addOption({QStringLiteral("check-fit"),
                      QStringLiteral("Save nothing; fail on every text that does not fit (see above).")});
    parser.addOption({QStringLiteral("check-names"),
                      QStringLiteral("Save nothing; fail on every control without a name and every icon not "
                                     "drawn (see above).")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only these screens (names joined by commas)."),
                      QStringLiteral("names")});
    parser.addOption(
        {QStringLiteral("part"),
         QStringLiteral("Only the K-th of every N screens (K from 1), so that N runs share them."),
         QStringLiteral("K/N"), QStringLiteral("1/1")});
    parser.process(arguments);

    Options options;
    options.out = parser.value(QStringLiteral("out"));
    options.checkFit = parser.isSet(QStringLiteral("check-fit"));
    options.checkNames = parser.isSet(QStringLiteral("check-names"));
    const QStringList tags = parser.value(QStringLiteral("language")).split(u',', Qt::SkipEmptyParts);
    for (const QString& tag : tags) {
        if (const std::optional<AppLocale> each = appLocaleForTag(tag))
            options.fitLocales.append(*each);
    }
    const bool languagesRead = !tags.isEmpty() && options.fitLocales.size() == tags.size() &&
                               (options.checking() || tags.size() == 1);
    const std::optional<AppLocale> locale =
        languagesRead ? std::optional<AppLocale>(options.fitLocales.first()) : std::nullopt;
    const std::optional<ThemeMode> theme = enumFromName<ThemeMode>(parser.value(QStringLiteral("theme")));
    bool widthRead = false;
    bool heightRead = false;
    options.width = parser.value(QStringLiteral("width")).toInt(&widthRead);
    options.height = parser.value(QStringLiteral("height")).toInt(&heightRead);
    const QStringList part = parser.value(QStringLiteral("part")).split(u'/');
    bool partRead = part.size() == 2;
    if (partRead) {
        bool partsRead = false;
        options.part = part[0].toInt(&partRead);
        options.parts = part[1].toInt(&partsRead);
        partRead =
            partRead && partsRead && options.parts >= 1 && options.part >= 1 && options.part <= options.parts;
    }
    if ((options.out.isEmpty() && !options.checking()) || !locale || !theme || *theme == ThemeMode::system ||
        !widthRead || !heightRead || options.width < 200 || options.height < 200 || !partRead) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return std::nullopt;
    }
    options.locale = *locale;
    options.theme = *theme;
    if (parser.isSet(QStringLiteral("only")))
        options.only = parser.value(QStringLiteral("only")).split(u',', Qt::SkipEmptyParts);
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    useSourceLanguageFolder();
    QGuiApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options)
        return 2;
    if (!options->checking() && !QDir().mkpath(options->out)) {
        std::fprintf(stderr, "Cannot make %s\n", qPrintable(options->out));
        return 1;
    }
    awaitTask(loadLanguageTable(options->locale));
    awaitTask(applyGivenLocale(options->locale));

    int failed = 0;
    int index = 0;
    for (const Shot& shot : shots()) {
        if ((!options->only.isEmpty() && !options->only.contains(QString::fromLatin1(shot.name))) ||
            (shot.narrowOnly && options->width >= HomeShellModel::breakpoint))
            continue;
        if (index++ % options->parts != options->part - 1)
            continue;
        Screen screen(*options, shot.completedWelcome, shot.withDevices);
        const QString name = QString::fromLatin1(shot.name);
        const bool reached = shot.reach(screen);
        screen.awaitPictures();
        if (!reached) {
            std::fprintf(stderr, "Screen %s could not be reached\n", shot.name);
            ++failed;
        } else if (options->checking()) {
            // Making a screen costs far more than switching its language, so each is made once.
            for (const AppLocale locale : options->fitLocales) {
                if (locale != options->fitLocales.first()) {
                    awaitTask(loadLanguageTable(locale));
                    awaitTask(applyGivenLocale(locale));
                    screen.settle(300);
                    screen.awaitPictures();
                }
                if ((options->checkFit && !screen.checkFit(name, locale)) ||
                    (options->checkNames && !screen.checkNames(name, locale))) {
                    std::fprintf(stderr, "Screen %s failed\n", shot.name);
                    ++failed;
                }
            }
            awaitTask(loadLanguageTable(options->locale));
            awaitTask(applyGivenLocale(options->locale));
        } else if (!screen.save(name)) {
            std::fprintf(stderr, "Screen %s failed\n", shot.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
