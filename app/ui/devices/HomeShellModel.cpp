/*
 * Keeps the selected tab and derives from it the title, the action button and the navigation
 * entries. Selections pass through selectHomeTab, which updates the shell's tab and the shared
 * notifier together; a change made elsewhere comes back through the notifier into the same method.
 * The window width decides whether Settings and About can be tabs at all. Restarting the server
 * runs beside this as a coroutine, one at a time.
 */
#include "ui/devices/HomeShellModel.h"

#include "i18n/TranslationRegistry.h"
#include "i18n/Translations.h"
#include "ui/Loggers.h"

#include <QPointer>
#include <cmath>

HomeShellModel::HomeShellModel(HomeTabNotifier& homeTab, SettingsNotifier& settings, DeviceServices& services,
                               QObject* parent)
    : QObject(parent)
    , homeTab_(homeTab)
    , settings_(settings)
    , services_(services) {
    // Set before the connection below is made, so the shell does not hear its own starting value.
    homeTab_.setHomeTab(HomeTab::webcam);
    // Another screen may pick the tab: the shell follows.
    connect(&homeTab_, &NotifierBase::changed, this, [this] {
        if (homeTab_.state() != tab_)
            selectHomeTab(int(homeTab_.state()));
    });
    connect(&services_, &DeviceServices::changed, this, &HomeShellModel::serverChanged);
    // The view mode button depends on the stored grid setting, so any settings change refreshes
    // the action.
    connect(&settings_, &NotifierBase::changed, this, &HomeShellModel::actionChanged);
    // The labels are words of the shown language.
    connect(&TranslationRegistry::instance(), &TranslationRegistry::displayChanged, this, [this] {
        Q_EMIT tabChanged();
        Q_EMIT actionChanged();
    });
}

int HomeShellModel::bottomIndex() const {
    // Settings and About have no place in the bottom bar, so they give index 0 instead of one
    // beyond its entries.
    return tab_ == HomeTab::settings || tab_ == HomeTab::about ? 0 : int(tab_);
}

QString HomeShellModel::homeTabLabel(HomeTab tab) {
    switch (tab) {
    case HomeTab::webcam:
        return text(TextKey::webcamTabTitle);
    case HomeTab::records:
        return text(TextKey::recordsTitle);
    case HomeTab::devices:
        return text(TextKey::devicesTabTitle);
    case HomeTab::settings:
        return text(TextKey::settingsTitle);
    case HomeTab::about:
        return text(TextKey::aboutTitle);
    }
    return {};
}

QString HomeShellModel::title() const {
    return homeTabLabel(tab_);
}

// An empty map means that the tab has no button.
QVariantMap HomeShellModel::action() const {
    const auto button = [](const char* kind, const QString& label, const char* icon) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    switch (tab_) {
    case HomeTab::webcam:
        return button("quickOptions", text(TextKey::liveQuickOptions), "tune");
    case HomeTab::records:
        if (recordsActionHidden_)
            break;
        // The button names the view it switches to: in grid view it offers the list.
        return settings_.state().gridView
                   ? button("viewMode", text(TextKey::recordViewModeList), "view_list")
                   : button("viewMode", text(TextKey::recordViewModeGrid), "grid_view");
    case HomeTab::devices:
        return button("add", text(TextKey::devicesTabAdd), "add");
    case HomeTab::settings:
    case HomeTab::about:
        break;
    }
    return {};
}

QVariantList HomeShellModel::destinations() const {
    // The order must follow the values of HomeTab, because the same index picks both label and
    // icon.
    static const char* icons[homeTabCount] = {"videocam", "photo_library", "devices", "settings", "info"};
    QVariantList list;
    for (int index = 0; index < homeTabCount; ++index)
        list.append(QVariantMap{{QStringLiteral("label"), homeTabLabel(HomeTab(index))},
                                {QStringLiteral("icon"), QString::fromLatin1(icons[index])}});
    return list;
}

void HomeShellModel::setWindowWidth(double width) {
    // A width that is not a finite number counts as wide.
    const bool narrow = std::isfinite(width) && width < breakpoint;
    // Resizing on one side of the breakpoint changes nothing; only crossing it emits the signal.
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    Q_EMIT layoutChanged();
    // Settings and About are not tabs of the narrow layout.
    if (narrow_ && (tab_ == HomeTab::settings || tab_ == HomeTab::about))
        selectHomeTab(int(HomeTab::webcam));
}

void HomeShellModel::selectHomeTab(int index) {
    if (index < 0 || index >= homeTabCount)
        return;
    const HomeTab next = HomeTab(index);
    // Both comparisons need the old tab, so they come before the assignment. Selecting Webcam
    // while it is shown starts no scan.
    const bool toWebcam = next == HomeTab::webcam && tab_ != HomeTab::webcam;
    const bool changed = next != tab_;
    // The shell's own tab first, so that hearing the notifier's change finds nothing left to follow.
    tab_ = next;
    homeTab_.setHomeTab(next);
    if (changed) {
        Q_EMIT tabChanged();
        Q_EMIT actionChanged();
    }
    if (toWebcam)
        services_.quickScan();
}

int HomeShellModel::navigationSelected(int index, bool drawer) {
    // The entry after the last tab is the restart: the caller is told to ask, and nothing is
    // restarted here.
    if (index >= homeTabCount)
        return AskRestart;
    // In the drawer, Settings and About open as pages and the selected tab stays as it is.
    if (drawer && index == int(HomeTab::settings))
        return OpenSettingsPage;
    if (drawer && index == int(HomeTab::about))
        return OpenAboutPage;
    selectHomeTab(index);
    return Switched;
}

void HomeShellModel::toggleViewMode() {
    try {
        // No signal is emitted here: the settings' own change signal refreshes the button.
        settings_.setGridView(!settings_.state().gridView);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not store the view mode:" << error.what();
    }
}

void HomeShellModel::setRecordsActionHidden(bool hidden) {
    if (hidden == recordsActionHidden_)
        return;
    recordsActionHidden_ = hidden;
    Q_EMIT actionChanged();
}

void HomeShellModel::restartServer() {
    // A request made during a restart is dropped, not queued.
    if (!restarting_)
        restartServerTask();
}

QCoro::Task<void> HomeShellModel::restartServerTask() {
    // Set before the first wait; a QCoro task starts running at once, so the next call already
    // sees it.
    restarting_ = true;
    QPointer<HomeShellModel> self(this);
    try {
        co_await services_.restartServer();
        if (!self)
            co_return;
        Q_EMIT messageShown(false, text(TextKey::noticeServerRestarted));
        // The scan is part of the task, so a new restart is accepted only after it ends.
        co_await services_.quickScan();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logInterface) << "Server restart failed:" << error.what();
        Q_EMIT messageShown(true, text(TextKey::errorCouldNotRestartServer));
    }
    // The model may also have gone during the scan, so it is checked once more before the flag is
    // written.
    if (self)
        restarting_ = false;
}

// Goes one way: the first call emits the signal, and later calls do nothing.
void HomeShellModel::markStartupDone() {
    if (startupDone_)
        return;
    startupDone_ = true;
    Q_EMIT serverChanged();
}
