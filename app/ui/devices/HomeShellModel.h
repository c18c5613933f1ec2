#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "ui/devices/DeviceServices.h"
#include "ui/devices/HomeTabNotifier.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// The home shell (the QML singleton HomeShell): which tab is shown, the wide or narrow layout, the
// navigation, the action button of each tab and the restart of a server that failed to start.
//
// The page tells it the window's width; a narrow window has no room for Settings and About as tabs,
// so they open as pages of their own there and the shell falls back to Webcam.
class HomeShellModel : public QObject, public QmlSingleton<HomeShellModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeShell)
    QML_SINGLETON
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool narrow READ narrow NOTIFY layoutChanged)
    Q_PROPERTY(int bottomIndex READ bottomIndex NOTIFY tabChanged)
    Q_PROPERTY(bool serverFailed READ serverFailed NOTIFY serverChanged)
    Q_PROPERTY(QString title READ title NOTIFY tabChanged)
    Q_PROPERTY(QVariantMap action READ action NOTIFY actionChanged)
    Q_PROPERTY(QVariantList destinations READ destinations NOTIFY tabChanged)

public:
    // What choosing a navigation entry asks the page to do beyond switching tabs.
    enum Navigation { Switched, OpenSettingsPage, OpenAboutPage, AskRestart };
    Q_ENUM(Navigation)

    // The window width from which the layout is wide.
    static constexpr int breakpoint = 700;

    HomeShellModel(HomeTabNotifier& homeTab, SettingsNotifier& settings, DeviceServices& services,
                   QObject* parent = nullptr);

    int tab() const { return int(tab_); }
    bool narrow() const { return narrow_; }
    int bottomIndex() const;
    bool serverFailed() const { return startupDone_ && !services_.serverRunning(); }
    QString title() const;
    // {kind: "quickOptions" | "viewMode" | "add" | "" , label, icon}
    QVariantMap action() const;
    // The five tabs: {label, icon}; labels in the shown language.
    QVariantList destinations() const;

    // The window's width; a width that is not a number counts as wide.
    Q_INVOKABLE void setWindowWidth(double width);
    Q_INVOKABLE void selectHomeTab(int index);
    // A choice in the side panel (drawer false) or the drawer (0..4 the tabs, 5 the restart entry).
    Q_INVOKABLE int navigationSelected(int index, bool drawer);
    // The tab's action button: the view mode switch of Records acts here; the others open a dialog.
    Q_INVOKABLE void toggleViewMode();
    Q_INVOKABLE void setRecordsActionHidden(bool hidden);
    // After the restart sheet was confirmed: restarts, tells the outcome and runs a quick scan.
    Q_INVOKABLE void restartServer();
    // The start-up tasks have run: from now on a missing server shows as failed.
    void markStartupDone();

    // The label of a tab in the shown language.
    static QString homeTabLabel(HomeTab tab);

Q_SIGNALS:
    void tabChanged();
    void layoutChanged();
    void serverChanged();
    void actionChanged();
    void messageShown(bool error, const QString& text);

private:
    QCoro::Task<void> restartServerTask();

    HomeTabNotifier& homeTab_;
    SettingsNotifier& settings_;
    DeviceServices& services_;
    HomeTab tab_ = HomeTab::webcam;
    bool narrow_ = false;
    bool startupDone_ = false;
    bool recordsActionHidden_ = false;
    bool restarting_ = false;
};
