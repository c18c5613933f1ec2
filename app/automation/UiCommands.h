#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

class Container;
class LiveViewModel;
class QQuickWindow;

// The automation channel's commands of the window itself, worked as the user works the screens: the
// window's size, a tab chosen, a device's card tapped (its live screen opens), this computer's card
// tapped, the welcome tour finished, the language and the brightness chosen in the settings, the records'
// view mode, the open page closed, the live screens' photo and record buttons, the end of a session in which
// another device watches this one; a picture of the window as it stands, and where an item shows in it,
// for a test that clicks there as a person does.
class UiCommands {
public:
    explicit UiCommands(Container& container);

    // The main window; without it the window commands fail.
    void setWindow(QQuickWindow* window);

    // Whether the command is one of these.
    static bool handles(const QString& name);
    // Throws std::invalid_argument for a missing or malformed argument, std::runtime_error when the
    // screens did not do what was asked.
    QCoro::Task<QJsonObject> run(QString name, QJsonObject command);

private:
    QQuickWindow& window() const;
    QJsonObject screenshot(const QString& path);
    QJsonObject resizeWindow(int width, int height);
    QJsonObject itemPosition(const QString& objectName) const;
    QCoro::Task<QJsonObject> openDevice(QString fingerprint);
    QCoro::Task<QJsonObject> openLocalLive();
    QCoro::Task<QJsonObject> setLanguage(QString tag);
    QJsonObject setTheme(const QString& mode);
    QJsonObject setRecordsView(bool grid);
    QCoro::Task<QJsonObject> closePage();
    // The live screen named by the command's "screen" ("remote", the default, or "local").
    LiveViewModel& liveScreen(const QJsonObject& command) const;
    static QJsonObject liveState(LiveViewModel& screen);

    Container& container_;
    QPointer<QQuickWindow> window_;
};
