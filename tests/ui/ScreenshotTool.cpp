// Renders every screen and dialog of the program into PNG files, so that anyone can look at them
// without clicking through the program: each screen is reached as a user reaches it (clicks on the
// controls by their names) in a window of the chosen width, language and brightness.
//
//   ui_ScreenshotTool --out DIR [--language TAG] [--width W] [--height H] [--theme light|dark]
//                     [--only NAME,...]
//
// The view models are the real ones over fake network services, with two computers and a phone
// nearby, so the screens show the same devices on every run. scripts/screenshots runs it under Xvfb
// for a set of languages, widths and brightnesses.

#include "core/PreferenceKeys.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/FakeShell.h"
#include "ui/QuickItems.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {

const QUrl rootUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml"));

// The time given to a screen's transitions (dialogs, sheets, pages, scrolling) before it is taken.
constexpr int settleMs = 900;

struct Options {
    QString out;
    AppLocale locale = AppLocale::en;
    int width = 700;
    int height = 800;
    ThemeMode theme = ThemeMode::light;
    QStringList only;
};

// One program in one window, driven by the names of its controls.
class Screen {
public:
    Screen(const Options& options, bool completedWelcome, bool withDevices)
        : shell(completedWelcome)
        , options_(options) {
        if (withDevices)
            shell.addSampleDevices();
        shell.settings.setThemeMode(options.theme);
        shell.registerForQml();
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

    bool narrow() const { return options_.width < HomeShellModel::breakpoint; }

    QQuickItem* item(const QString& name) { return findItem(view_.contentItem(), name); }

    // Clicks the shown control of that name once it is there; false when it never showed.
    bool click(const QString& name) {
        QQuickItem* control = nullptr;
        if (!waitUntil([&] { return (control = item(name)) != nullptr; }, 3000)) {
            std::fprintf(stderr, "No control named %s\n", qPrintable(name));
            return false;
        }
        clickItem(control);
        settle();
        return true;
    }

    bool type(const QString& name, const QString& text) {
        QQuickItem* field = nullptr;
        if (!waitUntil([&] { return (field = item(name)) != nullptr; }, 3000))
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
        const bool closed =
            waitUntil([&] { return item(QStringLiteral("navigationDrawer")) == nullptr; }, 5000);
        settle();
        return closed;
    }

    void settle(int ms = settleMs) { QTest::qWait(ms); }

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
             s.shell.services.incoming =
                 DeviceServices::IncomingSession{QStringLiteral("Ana's iPhone"), true};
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
        {"restart-server", true, true, false,
         [](Screen& s) {
             s.shell.services.running = false;
             s.shell.homeShell.markStartupDone();
             return s.openTab(0) && s.click(s.narrow() ? QStringLiteral("serverErrorButton")
                                                       : QStringLiteral("restartEntry"));
         }},
    };
    return all;
}

std::optional<Options> parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the program's screens into PNG files."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("The folder of the files."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("A language tag (en, ar, zh-Hans, ...)."),
                      QStringLiteral("tag"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("The window's width."), QStringLiteral("px"),
                      QStringLiteral("700")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("The window's height."), QStringLiteral("px"),
                      QStringLiteral("800")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"),
                      QStringLiteral("light")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only these screens (names joined by commas)."),
                      QStringLiteral("names")});
    parser.process(arguments);

    Options options;
    options.out = parser.value(QStringLiteral("out"));
    const std::optional<AppLocale> locale = appLocaleForTag(parser.value(QStringLiteral("language")));
    const std::optional<ThemeMode> theme = enumFromName<ThemeMode>(parser.value(QStringLiteral("theme")));
    bool widthRead = false;
    bool heightRead = false;
    options.width = parser.value(QStringLiteral("width")).toInt(&widthRead);
    options.height = parser.value(QStringLiteral("height")).toInt(&heightRead);
    if (options.out.isEmpty() || !locale || !theme || *theme == ThemeMode::system || !widthRead ||
        !heightRead || options.width < 200 || options.height < 200) {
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
    QGuiApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options)
        return 2;
    if (!QDir().mkpath(options->out)) {
        std::fprintf(stderr, "Cannot make %s\n", qPrintable(options->out));
        return 1;
    }
    awaitTask(loadLanguageTable(options->locale));
    awaitTask(applyGivenLocale(options->locale));

    int failed = 0;
    for (const Shot& shot : shots()) {
        if ((!options->only.isEmpty() && !options->only.contains(QString::fromLatin1(shot.name))) ||
            (shot.narrowOnly && options->width >= HomeShellModel::breakpoint))
            continue;
        Screen screen(*options, shot.completedWelcome, shot.withDevices);
        if (!shot.reach(screen) || !screen.save(QString::fromLatin1(shot.name))) {
            std::fprintf(stderr, "Screen %s failed\n", shot.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
