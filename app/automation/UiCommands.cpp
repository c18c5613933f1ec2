#include "automation/UiCommands.h"

#include "automation/CommandArguments.h"
#include "core/Container.h"
#include "core/SettingsNotifier.h"
#include "ui/devices/HomeShellModel.h"
#include "ui/devices/WebcamTabModel.h"
#include "ui/live/LiveStripModel.h"
#include "ui/settings/LanguageModel.h"
#include "ui/settings/SettingsScreenModel.h"
#include "wiring/LiveScreenProviders.h"
#include "wiring/ShellProviders.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// How long a tapped card may take to open its page (pairing again may come first), a language to load
// and a live page to close (it ends its session first), before the command counts as failed.
constexpr std::chrono::seconds openLimit{60};
constexpr std::chrono::seconds languageLimit{30};
constexpr std::chrono::seconds closeLimit{60};
// How often a wait without a signal of its own looks again.
constexpr std::chrono::milliseconds pollInterval{100};
// Window sizes beyond any screen are a caller's mistake.
constexpr int largestSide = 8192;

int requiredSide(const QJsonObject& command, const char* key) {
    const QJsonValue value = command.value(QLatin1StringView(key));
    const int side = value.toInt(-1);
    if (!value.isDouble() || side < 1 || side > largestSide)
        throw std::invalid_argument(std::string("missing or out-of-range size ") + key);
    return side;
}

// The last item with that name drawn under `item` (the window's overlay and popups come last) that shows:
// visible, not fully transparent and not empty.
QQuickItem* shownItemNamed(QQuickItem* item, const QString& objectName, qreal opacity = 1) {
    opacity *= item->opacity();
    if (!item->isVisible() || opacity <= 0)
        return nullptr;
    QQuickItem* found = nullptr;
    if (item->objectName() == objectName && item->width() > 0 && item->height() > 0)
        found = item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* shown = shownItemNamed(child, objectName, opacity))
            found = shown;
    return found;
}

} // namespace

UiCommands::UiCommands(Container& container)
    : container_(container) {}

void UiCommands::setWindow(QQuickWindow* window) {
    window_ = window;
}

bool UiCommands::handles(const QString& name) {
    static const QStringList names = {
        QStringLiteral("screenshot"),  QStringLiteral("windowSize"),    QStringLiteral("openTab"),
        QStringLiteral("openDevice"),  QStringLiteral("openLocalLive"), QStringLiteral("setLanguage"),
        QStringLiteral("setTheme"),    QStringLiteral("recordsView"),   QStringLiteral("closePage"),
        QStringLiteral("liveState"),   QStringLiteral("livePhoto"),     QStringLiteral("liveRecord"),
        QStringLiteral("endWatching"), QStringLiteral("finishWelcome"), QStringLiteral("itemPosition")};
    return names.contains(name);
}

QCoro::Task<QJsonObject> UiCommands::run(QString name, QJsonObject command) {
    if (name == u"screenshot")
        co_return screenshot(requiredText(command, "path"));
    if (name == u"windowSize")
        co_return resizeWindow(requiredSide(command, "width"), requiredSide(command, "height"));
    if (name == u"itemPosition")
        co_return itemPosition(requiredText(command, "objectName"));
    if (name == u"openTab") {
        const int index = command.value(u"index").toInt(-1);
        if (index < 0 || index > 4)
            throw std::invalid_argument("missing or out-of-range tab index");
        HomeShellModel& shell = container_.read(homeShellModelProvider);
        shell.selectHomeTab(index);
        co_return QJsonObject{{QStringLiteral("tab"), shell.tab()}};
    }
    if (name == u"openDevice")
        co_return co_await openDevice(requiredText(command, "fingerprint"));
    if (name == u"openLocalLive")
        co_return co_await openLocalLive();
    if (name == u"setLanguage")
        co_return co_await setLanguage(requiredText(command, "tag"));
    if (name == u"setTheme")
        co_return setTheme(requiredText(command, "mode"));
    if (name == u"recordsView")
        co_return setRecordsView(requiredBool(command, "grid"));
    if (name == u"closePage")
        co_return co_await closePage();
    if (name == u"finishWelcome") {
        // The tour's last button; the shell shows once the tour has faded.
        WelcomeModel& welcome = container_.read(welcomeModelProvider);
        welcome.finish();
        co_return QJsonObject{{QStringLiteral("done"), true}};
    }
    if (name == u"endWatching") {
        // The Webcam tab's end button of a session in which another device watches this one.
        WebcamTabModel& tab = container_.read(webcamTabModelProvider);
        const bool active = tab.sessionStatus().value(QStringLiteral("active")).toBool();
        if (active)
            tab.endSession();
        co_return QJsonObject{{QStringLiteral("ended"), active}};
    }
    LiveViewModel& screen = liveScreen(command);
    if (name == u"livePhoto")
        screen.takePhoto();
    else if (name == u"liveRecord")
        requiredBool(command, "on") ? screen.startRecording() : screen.stopRecording();
    co_return liveState(screen);
}

QQuickWindow& UiCommands::window() const {
    if (!window_)
        throw std::runtime_error("the program has no window");
    return *window_;
}

// The window as it was last drawn, written as a PNG where the caller said.
QJsonObject UiCommands::screenshot(const QString& path) {
    const QFileInfo target(path);
    if (!target.isAbsolute() || !target.absoluteDir().exists())
        throw std::invalid_argument("the screenshot path is not absolute or its folder does not exist");
    const QImage picture = window().grabWindow();
    if (picture.isNull())
        throw std::runtime_error("the window could not be grabbed");
    if (!picture.save(path, "PNG"))
        throw std::runtime_error("the screenshot could not be written");
    return QJsonObject{{QStringLiteral("path"), path},
                       {QStringLiteral("width"), picture.width()},
                       {QStringLiteral("height"), picture.height()}};
}

QJsonObject UiCommands::resizeWindow(int width, int height) {
    QQuickWindow& shown = window();
    shown.resize(width, height);
    return QJsonObject{{QStringLiteral("width"), shown.width()}, {QStringLiteral("height"), shown.height()}};
}

// Where the shown item of that name is in the window: its centre and size in window coordinates, and
// whether it takes input; "shown" false when no such item shows.
QJsonObject UiCommands::itemPosition(const QString& objectName) const {
    const QQuickItem* item = shownItemNamed(window().contentItem(), objectName);
    if (!item)
        return QJsonObject{{QStringLiteral("shown"), false}};
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return QJsonObject{{QStringLiteral("shown"), true},
                       {QStringLiteral("x"), qRound(centre.x())},
                       {QStringLiteral("y"), qRound(centre.y())},
                       {QStringLiteral("width"), item->width()},
                       {QStringLiteral("height"), item->height()},
                       {QStringLiteral("enabled"), item->isEnabled()}};
}

// The tap on the card; answers once the live page is asked for, or with the message the tab showed.
// The tab stays busy while the page is open, so its page request is what ends the wait.
QCoro::Task<QJsonObject> UiCommands::openDevice(QString fingerprint) {
    WebcamTabModel& tab = container_.read(webcamTabModelProvider);
    QString error;
    bool opened = false;
    QObject watcher;
    QObject::connect(&tab, &WebcamTabModel::errorShown, &watcher, [&](const QString& text) { error = text; });
    QObject::connect(&tab, &WebcamTabModel::livePageRequested, &watcher, [&] { opened = true; });
    if (tab.busy())
        throw std::runtime_error("the Webcam tab is busy with another device");
    tab.openDevice(fingerprint);
    if (!opened && error.isEmpty() && !tab.busy())
        throw std::invalid_argument("no device card with that fingerprint");
    const auto deadline = std::chrono::steady_clock::now() + openLimit;
    while (!opened && error.isEmpty() && tab.busy()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the live page did not open");
        co_await QCoro::sleepFor(pollInterval);
    }
    co_return QJsonObject{{QStringLiteral("opened"), opened}, {QStringLiteral("message"), error}};
}

QCoro::Task<QJsonObject> UiCommands::openLocalLive() {
    WebcamTabModel& tab = container_.read(webcamTabModelProvider);
    bool opened = false;
    QObject watcher;
    QObject::connect(&tab, &WebcamTabModel::livePageRequested, &watcher, [&] { opened = true; });
    tab.openThisDevice();
    co_return QJsonObject{{QStringLiteral("opened"), opened}};
}

// As the language dialog's row: stored, then the texts switch; answers once they have.
QCoro::Task<QJsonObject> UiCommands::setLanguage(QString tag) {
    LanguageModel* languages = LanguageModel::create(nullptr, nullptr);
    if (!languages)
        throw std::runtime_error("the language screen is not running");
    QString error;
    QObject watcher;
    QObject::connect(languages, &LanguageModel::errorRaised, &watcher,
                     [&](const QString& text) { error = text; });
    languages->choose(tag);
    while (languages->busy()) {
        if (!(co_await qCoro(languages, &LanguageModel::busyChanged, languageLimit)).has_value())
            throw std::runtime_error("the language did not switch");
    }
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    if (languages->current() != tag)
        throw std::invalid_argument("not a language of the program");
    co_return QJsonObject{{QStringLiteral("language"), languages->current()}};
}

QJsonObject UiCommands::setTheme(const QString& mode) {
    if (mode != u"light" && mode != u"dark" && mode != u"system")
        throw std::invalid_argument("the theme is light, dark or system");
    SettingsScreenModel* settings = SettingsScreenModel::create(nullptr, nullptr);
    if (!settings)
        throw std::runtime_error("the settings screen is not running");
    settings->setThemeMode(mode);
    return QJsonObject{
        {QStringLiteral("theme"), enumName(container_.read(settingsProvider).state().themeMode)}};
}

// The records tab's view-mode button, pressed when the view is not the one asked for.
QJsonObject UiCommands::setRecordsView(bool grid) {
    SettingsNotifier& settings = container_.read(settingsProvider);
    if (settings.state().gridView != grid)
        container_.read(homeShellModelProvider).toggleViewMode();
    return QJsonObject{{QStringLiteral("grid"), settings.state().gridView}};
}

// The open live page's close button, confirmed; answers once the page has gone.
QCoro::Task<QJsonObject> UiCommands::closePage() {
    for (LiveViewModel* screen : std::initializer_list<LiveViewModel*>{
             &container_.read(remoteLiveModelProvider), &container_.read(localLiveModelProvider)}) {
        if (!screen->isOpen())
            continue;
        screen->close();
        // The end of a running session is confirmed first, as the user confirms it; the screen is
        // left once the page is gone, after its closing transition.
        const auto deadline = std::chrono::steady_clock::now() + closeLimit;
        while (screen->isOpen()) {
            if (!screen->confirmTitle().isEmpty())
                screen->answerConfirm(true);
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the live page did not close");
            co_await QCoro::sleepFor(pollInterval);
        }
        co_return QJsonObject{{QStringLiteral("closed"), true}};
    }
    co_return QJsonObject{{QStringLiteral("closed"), false}};
}

LiveViewModel& UiCommands::liveScreen(const QJsonObject& command) const {
    const QString screen = command.value(u"screen").toString(QStringLiteral("remote"));
    if (screen == u"remote")
        return container_.read(remoteLiveModelProvider);
    if (screen == u"local")
        return container_.read(localLiveModelProvider);
    throw std::invalid_argument("the screen is remote or local");
}

// What the page shows: the picture area, the controls and the strip's tiles.
QJsonObject UiCommands::liveState(LiveViewModel& screen) {
    LiveStripModel& strip = *screen.strip();
    const QHash<int, QByteArray> roles = strip.roleNames();
    QJsonArray tiles;
    for (int row = 0; row < strip.rowCount(); ++row) {
        QJsonObject tile;
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            tile.insert(QString::fromLatin1(role.value()),
                        QJsonValue::fromVariant(strip.data(strip.index(row), role.key())));
        tiles.append(tile);
    }
    return QJsonObject{{QStringLiteral("open"), screen.isOpen()},
                       {QStringLiteral("ended"), screen.ended()},
                       {QStringLiteral("preview"), QJsonObject::fromVariantMap(screen.preview())},
                       {QStringLiteral("controls"), QJsonObject::fromVariantMap(screen.controls())},
                       {QStringLiteral("stripShown"), screen.stripShown()},
                       {QStringLiteral("strip"), tiles}};
}
